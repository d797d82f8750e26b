// SPDX-License-Identifier: MIT
// The list of devices while the window keeps searching: rows change in place
// as the watch (the core's WatchCycle, driven here as the search session
// drives it) finds, loses and updates devices, and the selection stays with
// its device. Qt's model tester checks every change the model makes.
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "modelfixture.h"
#include "networkinterfaces.h"
#include "replyformat.h"
#include "testbytes.h"
#include "watchcycle.h"
#include "watchevents.h"

#include <QDateTime>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using lumivex::Arrival;
using lumivex::DeviceTable;
using lumivex::InterfaceList;
using lumivex::Ipv4Address;
using lumivex::Reachability;
using lumivex::WatchEventKind;
using lumivex::WatchReport;

namespace {

// Replies arrive on eth9 unless a device says otherwise: "B 10.77.1.3 eth8".
using fixture::Eth8;
using fixture::Eth9;
using fixture::parseAddress;
const InterfaceList& Interfaces = fixture::TwoInterfaces;
// A search takes this long with the period after it: the watch's clock.
constexpr int SearchSeconds = 7;
const QDateTime Start(QDate(2026, 12, 13), QTime(10, 0, 0));
// A plain search, the user's F5, when a search's first entry.
const QString F5 = QStringLiteral("F5");

QString captionOf(const QString& device) {
    return device.section(' ', 0, 1);
}

QStringList rowsOf(const QAbstractItemModel& model, int role = Qt::DisplayRole) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (role == Qt::DisplayRole || model.index(row, 0).data(role).toBool()) {
            rows << model.index(row, 0).data().toString();
        }
    }
    return rows;
}

QStringList otherNetworkRows(const QAbstractItemModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(DeviceListModel::ReachabilityRole).toInt() == int(Reachability::OtherNetwork)) {
            rows << model.index(row, 0).data().toString();
        }
    }
    return rows;
}

lumivex::WatchTime watchTime(const QDateTime& time) {
    return {lumivex::Millis{Start.msecsTo(time)},
            lumivex::SystemTime{std::chrono::milliseconds{time.toMSecsSinceEpoch()}}};
}

QString reportText(const WatchReport& report) {
    return QString::fromUtf8(lumivex::watchEventName(report.kind).data()) + ' ' +
           QString::fromStdString(report.device.name + ' ' + report.device.address);
}

}  // namespace

class TestWatchedList : public QObject, private ModelFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eventsChangeRowsInPlace_data();
    void eventsChangeRowsInPlace();
    void sameNameAndAddressKeepTheirOwnRows();
    void rowAppearsTheMomentItsDeviceIsStored();
    void lostRowSaysSinceWhen();
    void rowFollowsItsSender();
    void listedTableFollowsTheRows();
    void stoppedWatchListsAsBefore();
    void manyRowsGoLostOverTurns();
    void manyNewRowsComeOverTurns();
    void stateSortPutsAnsweringRowsFirst();

private:
    // Fills the search table as a run does, telling the watch, and the model, of each new device.
    void search(const QStringList& devices, const QDateTime& now);
    void store(const lumivex::ReplyBuffer& reply, const Arrival& arrival, const QDateTime& now);
    // A search in the background, and what the watch tells of it.
    QStringList watchedSearch(const QStringList& devices, const QDateTime& now);
    std::vector<WatchReport> endSearch(const QDateTime& now);
    // The user's search: the list becomes exactly its devices.
    void usersSearch(const QStringList& devices, const QDateTime& now);

    std::optional<lumivex::WatchCycle> watch_;
    DeviceTable table_;
    std::unique_ptr<QItemSelectionModel> selection_;
};

void TestWatchedList::init() {
    makeModel();
    selection_ = std::make_unique<QItemSelectionModel>(model_.get());
    table_.clear();
    listTable(table_, Interfaces);
    lumivex::WatchSettings settings;
    settings.forgetAfter = std::nullopt;
    watch_.emplace(settings);
    fixture::restartWatch(*model_, *watch_, watchTime(Start), table_, Interfaces);
}

void TestWatchedList::cleanup() {
    selection_.reset();
    dropModel();
    watch_.reset();
}

void TestWatchedList::store(const lumivex::ReplyBuffer& reply, const Arrival& arrival, const QDateTime& now) {
    if (table_.addReply(reply, arrival)) {
        const std::optional<std::size_t> known =
            watch_->deviceAnswered(lumivex::deviceFacts(table_, table_.count() - 1, Interfaces), watchTime(now).wall);
        if (known) {
            model_->showAnswer(watch_->devices()[*known]);
        }
    }
}

void TestWatchedList::search(const QStringList& devices, const QDateTime& now) {
    for (const QString& device : devices) {
        const QStringList parts = device.split(' ');
        const Ipv4Address address = parseAddress(parts.value(1));
        const int interfaceIndex = parts.value(2) == "eth8" ? Eth8 : Eth9;
        store(lumivex::testing::bufferWith(lumivex::encodeDeviceReply(parts.value(0).toStdString(), address)),
              Arrival{interfaceIndex, address, 10001, lumivex::Millis{20}},
              now);
    }
}

std::vector<WatchReport> TestWatchedList::endSearch(const QDateTime& now) {
    std::vector<WatchReport> reports = fixture::endWatchedSearch(*model_, *watch_, watchTime(now), table_, Interfaces);
    table_.clear();
    return reports;
}

QStringList TestWatchedList::watchedSearch(const QStringList& devices, const QDateTime& now) {
    watch_->searchStarted(watchTime(now));
    search(devices, now);
    QStringList reports;
    for (const WatchReport& report : endSearch(now)) {
        reports << reportText(report);
    }
    return reports;
}

void TestWatchedList::usersSearch(const QStringList& devices, const QDateTime& now) {
    watch_->searchStarted(watchTime(now));
    search(devices, now);
    fixture::restartWatch(*model_, *watch_, watchTime(now), table_, Interfaces);
    table_.clear();
}

// Each case is a run of searches, the first one watched from an empty list;
// a device is selected after the first, as a user would.
void TestWatchedList::eventsChangeRowsInPlace_data() {
    QTest::addColumn<QList<QStringList>>("searches");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lost");
    QTest::addColumn<QStringList>("otherNetwork");
    QTest::addColumn<QStringList>("lastEvents");
    QTest::addColumn<QString>("selected");
    const QString a = "A 10.77.1.2";
    const QString b = "B 10.77.1.3";
    const QString c = "C 10.77.1.4";
    const QString d = "D 10.77.1.5";
    QTest::newRow("new device added") << QList<QStringList>{{a, b}, {a, b, c}} << b << QStringList{a, b, c}
                                      << QStringList{} << QStringList{} << QStringList{"found " + c} << b;
    QTest::newRow("new devices in order of answer")
        << QList<QStringList>{{a}, {d, c, a}} << a << QStringList{a, d, c} << QStringList{} << QStringList{}
        << QStringList{"found " + d, "found " + c} << a;
    QTest::newRow("one missed search is no loss") << QList<QStringList>{{a, b}, {a}} << b << QStringList{a, b}
                                                  << QStringList{} << QStringList{} << QStringList{} << b;
    QTest::newRow("two missed searches: lost") << QList<QStringList>{{a, b}, {a}, {a}} << b << QStringList{a, b}
                                               << QStringList{b} << QStringList{} << QStringList{"lost " + b} << b;
    QTest::newRow("lost stays lost, told once")
        << QList<QStringList>{{a, b}, {a}, {a}, {a}, {a}} << a << QStringList{a, b} << QStringList{b} << QStringList{}
        << QStringList{} << a;
    QTest::newRow("lost answers again") << QList<QStringList>{{a, b}, {a}, {a}, {b, a}} << b << QStringList{a, b}
                                        << QStringList{} << QStringList{} << QStringList{"found " + b} << b;
    QTest::newRow("selection stays on a lost device as others come")
        << QList<QStringList>{{a, b}, {a}, {a, c}} << b << QStringList{a, b, c} << QStringList{b} << QStringList{}
        << QStringList{"found " + c, "lost " + b} << b;
    QTest::newRow("changed interface updated in place")
        << QList<QStringList>{{a, b}, {a, b + " eth8"}} << b << QStringList{a, b} << QStringList{} << QStringList{b}
        << QStringList{"changed " + b} << b;
    QTest::newRow("first device lost, selection follows the second")
        << QList<QStringList>{{a, b, c}, {b, c}, {c, b}} << c << QStringList{a, b, c} << QStringList{a} << QStringList{}
        << QStringList{"lost " + a} << c;
    QTest::newRow("F5 removes lost rows") << QList<QStringList>{{a, b, c}, {a, c}, {a, c}, {F5, a, c}} << c
                                          << QStringList{a, c} << QStringList{} << QStringList{} << QStringList{} << c;
    QTest::newRow("F5 lists exactly its search") << QList<QStringList>{{a, b, c}, {F5, c, d}} << c << QStringList{c, d}
                                                 << QStringList{} << QStringList{} << QStringList{} << c;
    QTest::newRow("F5 removes the selected device") << QList<QStringList>{{a, b}, {F5, a}} << b << QStringList{a}
                                                    << QStringList{} << QStringList{} << QStringList{} << QString();
    QTest::newRow("watch starts anew after F5")
        << QList<QStringList>{{a, b}, {a}, {F5, a, b}, {a}} << a << QStringList{a, b} << QStringList{} << QStringList{}
        << QStringList{} << a;
    QTest::newRow("F5 brings a lost device back")
        << QList<QStringList>{{a, b}, {a}, {a}, {F5, b, a}} << a << QStringList{a, b} << QStringList{} << QStringList{}
        << QStringList{} << a;
}

void TestWatchedList::eventsChangeRowsInPlace() {
    QFETCH(QList<QStringList>, searches);
    QFETCH(QString, select);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lost);
    QFETCH(QStringList, otherNetwork);
    QFETCH(QStringList, lastEvents);
    QFETCH(QString, selected);
    QDateTime now = Start;
    QStringList events;
    for (qsizetype n = 0; n < searches.size(); ++n) {
        QStringList devices = searches[n];
        if (devices.value(0) == F5) {
            devices.removeFirst();
            usersSearch(devices, now);
            events.clear();
        } else {
            events = watchedSearch(devices, now);
        }
        if (n == 0) {
            const int row = int(rowsOf(*model_).indexOf(select));
            QVERIFY(row >= 0);
            selection_->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
        }
        // Row n reads device n of the listed facts, which hold the rows' devices and no more.
        QCOMPARE(model_->listedFacts().size(), std::size_t(model_->rowCount()));
        for (int row = 0; row < model_->rowCount(); ++row) {
            QCOMPARE(model_->device(model_->index(row)), std::optional<std::size_t>(row));
        }
        now = now.addSecs(SearchSeconds);
    }
    QStringList rowCaptions;
    for (const QString& row : rows) {
        rowCaptions << captionOf(row);
    }
    QCOMPARE(rowsOf(*model_), rowCaptions);
    QCOMPARE(rowsOf(*model_, DeviceListModel::LostRole), lost);
    QCOMPARE(model_->lostCount(), int(lost.size()));
    QCOMPARE(otherNetworkRows(*model_), otherNetwork);
    QCOMPARE(events, lastEvents);
    const QModelIndexList chosen = selection_->selectedIndexes();
    QCOMPARE(chosen.isEmpty() ? QString() : chosen.first().data().toString(), selected);
    if (!selected.isEmpty()) {
        QCOMPARE(selection_->currentIndex().data().toString(), selected);
    }
}

// Two devices that share a name and an address, told apart by the rest of
// their replies, answer in one order and then in the other: each keeps its
// row and its own facts, and neither is lost.
void TestWatchedList::sameNameAndAddressKeepTheirOwnRows() {
    const auto twin = [](std::uint8_t mark) {
        return lumivex::testing::bufferWith(lumivex::testing::reply(
            lumivex::testing::concat({lumivex::testing::field(12, lumivex::testing::text("Twin")),
                                      lumivex::testing::field(2, lumivex::testing::addressValue(10, 77, 1, 9)),
                                      lumivex::testing::field(7, {mark})})));
    };
    const Arrival onEth9{Eth9, {10, 77, 1, 9}, 10001, {}};
    const Arrival onEth8{Eth8, {10, 77, 1, 9}, 10001, {}};
    QDateTime now = Start;
    int search = 0;
    for (const bool swapped : {false, true, false, true}) {
        watch_->searchStarted(watchTime(now));
        if (swapped) {
            store(twin(2), onEth8, now);
            store(twin(1), onEth9, now);
        } else {
            store(twin(1), onEth9, now);
            store(twin(2), onEth8, now);
        }
        // Found by the first search; nothing to tell after it.
        QCOMPARE(endSearch(now).size(), std::size_t(search++ == 0 ? 2 : 0));
        QCOMPARE(rowsOf(*model_), (QStringList{"Twin 10.77.1.9", "Twin 10.77.1.9"}));
        QCOMPARE(rowsOf(*model_, DeviceListModel::LostRole), QStringList{});
        QCOMPARE(model_->index(0).data(DeviceListModel::ReachabilityRole).toInt(), int(Reachability::ThisNetwork));
        QCOMPARE(model_->index(1).data(DeviceListModel::ReachabilityRole).toInt(), int(Reachability::OtherNetwork));
        for (int row = 0; row < 2; ++row) {
            const std::size_t device = *model_->device(model_->index(row));
            QCOMPARE(model_->listedFacts()[device].record.field(7)->value[0], std::uint8_t(row + 1));
            QCOMPARE(model_->listedFacts()[device].arrival.interfaceIndex, row == 0 ? Eth9 : Eth8);
        }
        now = now.addSecs(SearchSeconds);
    }
}

// A new device's row comes with its first reply, not at the end of the
// search; a lost device shows as answering with its first reply too.
void TestWatchedList::rowAppearsTheMomentItsDeviceIsStored() {
    watchedSearch({"A 10.77.1.2", "B 10.77.1.3"}, Start);
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(7));
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(14));
    QCOMPARE(rowsOf(*model_, DeviceListModel::LostRole), QStringList{"B 10.77.1.3"});

    QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
    watch_->searchStarted(watchTime(Start.addSecs(21)));
    search({"C 10.77.1.4"}, Start.addSecs(21));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(rowsOf(*model_), (QStringList{"A 10.77.1.2", "B 10.77.1.3", "C 10.77.1.4"}));
    search({"C 10.77.1.4", "B 10.77.1.3"}, Start.addSecs(21));
    QCOMPARE(inserted.count(), 1);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(changed.last().at(0).toModelIndex(), model_->index(1));
    QCOMPARE(rowsOf(*model_, DeviceListModel::LostRole), QStringList{});
    QCOMPARE(endSearch(Start.addSecs(21)).size(), std::size_t(2));
    QCOMPARE(inserted.count(), 1);
}

// The same reply from another sender: the row is told changed, and its
// tooltip names the sender it came from last.
void TestWatchedList::rowFollowsItsSender() {
    const lumivex::ReplyBuffer z = lumivex::testing::bufferWith(lumivex::encodeDeviceReply("Z", {10, 77, 1, 8}));
    const lumivex::ReplyBuffer reply = lumivex::testing::bufferWith(lumivex::encodeDeviceReply("A", {10, 77, 1, 2}));
    const auto searchWith = [&](const QDateTime& now, Ipv4Address sender) {
        watch_->searchStarted(watchTime(now));
        store(z, Arrival{Eth9, {10, 77, 1, 8}, 10001, lumivex::Millis{20}}, now);
        store(reply, Arrival{Eth9, sender, 10001, lumivex::Millis{20}}, now);
        endSearch(now);
    };
    searchWith(Start, {10, 77, 1, 2});
    const QModelIndex a = model_->index(1, 0);
    QVERIFY(a.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Sender: 10.77.1.2:10001\n")));
    QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
    searchWith(Start.addSecs(5), {10, 77, 1, 9});
    QVERIFY(std::any_of(changed.begin(), changed.end(), [](const QList<QVariant>& arguments) {
        return arguments.at(0).toModelIndex().row() <= 1 && arguments.at(1).toModelIndex().row() >= 1 &&
               arguments.at(1).toModelIndex().column() > 0;
    }));
    QVERIFY2(a.data(Qt::ToolTipRole)
                 .toString()
                 .contains(QStringLiteral("Sender: 10.77.1.9:10001 (not the device's own address)")),
             qPrintable(a.data(Qt::ToolTipRole).toString()));
    QVERIFY(model_->index(0, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Sender: 10.77.1.8:10001\n")));
}

// The tooltip and what a screen reader reads say since when a lost device
// has not answered: the end of the last search it answered.
void TestWatchedList::lostRowSaysSinceWhen() {
    watchedSearch({"A 10.77.1.2", "B 10.77.1.3"}, Start);
    watchedSearch({"A 10.77.1.2", "B 10.77.1.3"}, Start.addSecs(7));
    const QModelIndex b = model_->index(1);
    QVERIFY(!b.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Not answering")));
    QCOMPARE(b.data(DeviceListModel::LastAnsweredRole).toDateTime(), Start.addSecs(7));
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(14));
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(21));
    QVERIFY(b.data(DeviceListModel::LostRole).toBool());
    const QStringList tip = b.data(Qt::ToolTipRole).toString().split('\n');
    QCOMPARE(tip.value(0), QStringLiteral("B 10.77.1.3"));
    QCOMPARE(tip.value(1), QStringLiteral("Not answering since 10:00:07"));
    QVERIFY(
        b.data(Qt::AccessibleDescriptionRole).toString().startsWith(QStringLiteral("Not answering since 10:00:07")));
    QCOMPARE(b.data(DeviceListModel::LastAnsweredRole).toDateTime(), Start.addSecs(7));
}

// A device whose facts change at every search is updated in its row; the
// listed table is made anew from the rows, so it never grows with the changes.
void TestWatchedList::listedTableFollowsTheRows() {
    QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
    for (int n = 0; n < 200; ++n) {
        watch_->searchStarted(watchTime(Start.addSecs(n)));
        const auto counter = static_cast<std::uint8_t>(n);
        const lumivex::testing::Bytes changing = lumivex::testing::reply(
            lumivex::testing::concat({lumivex::testing::field(12, lumivex::testing::text("B")),
                                      lumivex::testing::field(2, lumivex::testing::addressValue(10, 77, 1, 3)),
                                      lumivex::testing::field(7, {counter})}));
        for (const auto& reply : {lumivex::encodeDeviceReply("A", {10, 77, 1, 2}), changing}) {
            store(lumivex::testing::bufferWith(reply), Arrival{Eth9, {10, 77, 1, 2}, 10001, {}}, Start.addSecs(n));
        }
        const std::vector<WatchReport> reports = endSearch(Start.addSecs(n));
        QCOMPARE(reports.size(), std::size_t(n == 0 ? 2 : 1));
        QCOMPARE(model_->rowCount(), 2);
        QCOMPARE(model_->listedFacts().size(), std::size_t(2));
        QCOMPARE(model_->listedFacts()[1].record.field(7)->value[0], counter);
    }
    QCOMPARE(inserted.count(), 2);
}

// Off again, a search is listed as it always was: one reset, its devices alone.
void TestWatchedList::stoppedWatchListsAsBefore() {
    watchedSearch({"A 10.77.1.2", "B 10.77.1.3"}, Start);
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(7));
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(14));
    watch_.reset();
    QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
    QVERIFY(table_.addReply(lumivex::testing::bufferWith(lumivex::encodeDeviceReply("C", {10, 77, 1, 4})),
                            Arrival{Eth9, {10, 77, 1, 4}, 10001, {}}));
    QCOMPARE(inserted.count(), 0);
    listTable(table_, Interfaces);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(rowsOf(*model_), QStringList{"C 10.77.1.4"});
    QCOMPARE(model_->lostCount(), 0);
}

// More rows going lost at once than a turn tells: each row reads lost at
// once, and is told so (its data changed, its lost state) over the next
// turns, each once. A row that answers before the turns are over has what
// is left told first.
void TestWatchedList::manyRowsGoLostOverTurns() {
    dropTester();
    const int devices = 2 * int(DeviceListModel::RowsPerTurn) + 10;
    QStringList all;
    for (int n = 0; n < devices; ++n) {
        all << QStringLiteral("AP-%1 10.77.%2.%3").arg(n).arg(n >> 8).arg(n & 255);
    }
    QDateTime now = Start.addSecs(5);
    watchedSearch(all, now);
    QCOMPARE(model_->rowCount(), devices);
    // For each row, what it was told in order: 'L' lost, 'A' answering, '*' its data changed.
    std::vector<std::string> told(static_cast<std::size_t>(devices));
    connect(model_.get(), &DeviceListModel::lostChanged, this, [&](int row, bool lost) {
        told[static_cast<std::size_t>(row)] += lost ? 'L' : 'A';
    });
    connect(
        model_.get(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& first, const QModelIndex& last) {
            for (int row = first.row(); row <= last.row() && first.column() == 0; ++row) {
                told[static_cast<std::size_t>(row)] += '*';
            }
        });
    const auto rowsTold = [&](const std::string& what) { return std::count(told.begin(), told.end(), what); };
    const auto loseAll = [&] {
        for (int search = 0; search < 2; ++search) {
            now = now.addSecs(5);
            watchedSearch({}, now);
        }
    };

    loseAll();
    QCOMPARE(model_->lostCount(), devices);
    QCOMPARE(rowsTold("*L"), std::ptrdiff_t(DeviceListModel::RowsPerTurn));
    QTRY_COMPARE(rowsTold("*L"), std::ptrdiff_t(devices));
    QCOMPARE(model_->lostCount(), devices);

    for (std::string& row : told) {
        row.clear();
    }
    now = now.addSecs(5);
    watchedSearch(all, now);  // answering again, each told at once
    loseAll();
    now = now.addSecs(5);
    watch_->searchStarted(watchTime(now));
    search({all.last()}, now);
    QCOMPARE(rowsTold("*A*L*A"), std::ptrdiff_t(1));
    QCOMPARE(rowsTold("*A*L"), std::ptrdiff_t(devices - 1));
}

// More new devices at a search's end than a turn lists: their rows come
// over the next turns, in the watch's order, each once, also when one of
// them answers before the turns are over.
void TestWatchedList::manyNewRowsComeOverTurns() {
    dropTester();
    const int devices = 2 * int(DeviceListModel::RowsPerTurn) + 10;
    for (int n = 0; n < devices; ++n) {
        table_.addReply(
            lumivex::testing::bufferWith(lumivex::encodeDeviceReply(
                "AP-" + std::to_string(n), {10, 77, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)})),
            Arrival{Eth9, {10, 77, 1, 2}, 10001, lumivex::Millis{20}});
    }
    const QDateTime now = Start.addSecs(5);
    watch_->searchStarted(watchTime(now));
    fixture::endWatchedSearch(*model_, *watch_, watchTime(now), table_, Interfaces);
    table_.clear();
    QCOMPARE(model_->rowCount(), 0);
    QTRY_VERIFY(model_->rowCount() > 0 && model_->rowCount() < devices);
    const QDateTime answeredBefore = model_->index(7).data(DeviceListModel::LastAnsweredRole).toDateTime();
    watch_->searchStarted(watchTime(now.addSecs(5)));
    store(lumivex::testing::bufferWith(lumivex::encodeDeviceReply("AP-7", {10, 77, 0, 7})),
          Arrival{Eth9, {10, 77, 1, 2}, 10001, lumivex::Millis{20}},
          now.addSecs(5));
    QCOMPARE(model_->rowCount(), devices);
    QCOMPARE(model_->index(7).data(DeviceListModel::LastAnsweredRole).toDateTime(), answeredBefore.addSecs(5));
    for (const int row : {0, int(DeviceListModel::RowsPerTurn), devices - 1}) {
        QCOMPARE(model_->index(row).data(DeviceListModel::NameRole).toString(), QStringLiteral("AP-%1").arg(row));
    }
    QCoreApplication::processEvents();
    QCOMPARE(model_->rowCount(), devices);
}

// Details sorted by State, ascending: the answering rows first, then the
// lost ones, the longest lost last; rows that go lost or answer again move
// to their place while the table stays sorted.
void TestWatchedList::stateSortPutsAnsweringRowsFirst() {
    DeviceFilterModel sorted;
    sorted.setSourceModel(model_.get());
    QAbstractItemModelTester sortedTester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList all{"A 10.77.1.2", "B 10.77.1.3", "C 10.77.1.4", "D 10.77.1.5"};
    QDateTime now = Start;
    watchedSearch(all, now);
    sorted.sort(DeviceListModel::StateColumn, Qt::AscendingOrder);
    QCOMPARE(rowsOf(sorted), (QStringList{"A 10.77.1.2", "B 10.77.1.3", "C 10.77.1.4", "D 10.77.1.5"}));

    // A and C miss two searches and are lost; the rows move in place.
    for (int n = 0; n < 2; ++n) {
        now = now.addSecs(SearchSeconds);
        watchedSearch({"B 10.77.1.3", "D 10.77.1.5"}, now);
    }
    QCOMPARE(rowsOf(sorted, DeviceListModel::LostRole), (QStringList{"A 10.77.1.2", "C 10.77.1.4"}));
    QCOMPARE(rowsOf(sorted), (QStringList{"B 10.77.1.3", "D 10.77.1.5", "A 10.77.1.2", "C 10.77.1.4"}));

    // C answers again and D goes lost, after A: D has answered more lately.
    const QDateTime cBack = now.addSecs(SearchSeconds);
    for (now = cBack; now < cBack.addSecs(3 * SearchSeconds); now = now.addSecs(SearchSeconds)) {
        watchedSearch({"B 10.77.1.3", "C 10.77.1.4"}, now);
    }
    QCOMPARE(rowsOf(sorted, DeviceListModel::LostRole), (QStringList{"D 10.77.1.5", "A 10.77.1.2"}));
    QCOMPARE(rowsOf(sorted), (QStringList{"B 10.77.1.3", "C 10.77.1.4", "D 10.77.1.5", "A 10.77.1.2"}));
}

QTEST_MAIN(TestWatchedList)
#include "tst_watchedlist.moc"
