// SPDX-License-Identifier: MIT
// The list of devices while the window keeps searching: rows change in place
// as the watch finds, loses and updates devices, and the selection stays
// with its device. Qt's model tester checks every change the model makes.
#include "devicelistmodel.h"
#include "networkinterfaces.h"
#include "replyformat.h"
#include "testbytes.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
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
constexpr int Eth9 = 7;
constexpr int Eth8 = 8;
const InterfaceList Interfaces{{Eth9, "eth9", {{{10, 77, 1, 1}, {255, 255, 255, 0}}}},
                               {Eth8, "eth8", {{{10, 77, 2, 1}, {255, 255, 255, 0}}}}};
// A search takes this long with the period after it: the watch's clock.
constexpr int SearchSeconds = 7;
const QDateTime Start(QDate(2026, 12, 13), QTime(10, 0, 0));
// A plain search, the user's F5, when a search's first entry.
const QString F5 = QStringLiteral("F5");

Ipv4Address parseAddress(const QString& dotted) {
    const QStringList parts = dotted.split('.');
    return {static_cast<std::uint8_t>(parts.value(0).toInt()),
            static_cast<std::uint8_t>(parts.value(1).toInt()),
            static_cast<std::uint8_t>(parts.value(2).toInt()),
            static_cast<std::uint8_t>(parts.value(3).toInt())};
}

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

QString reportText(const WatchReport& report) {
    return QString::fromUtf8(lumivex::watchEventName(report.kind).data()) + ' ' +
           QString::fromStdString(report.device.name + ' ' + report.device.address);
}

}  // namespace

class TestWatchedList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eventsChangeRowsInPlace_data();
    void eventsChangeRowsInPlace();
    void rowAppearsTheMomentItsDeviceIsStored();
    void lostRowSaysSinceWhen();
    void listedTableFollowsTheRows();
    void stoppedWatchListsAsBefore();

private:
    // Fills the search table as a run does, telling the model of each new device.
    void search(const QStringList& devices, const QDateTime& now);
    QStringList watchedSearch(const QStringList& devices, const QDateTime& now);

    std::unique_ptr<DeviceListModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    std::unique_ptr<QItemSelectionModel> selection_;
};

void TestWatchedList::init() {
    model_ = std::make_unique<DeviceListModel>();
    tester_ = std::make_unique<QAbstractItemModelTester>(model_.get(),
                                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    selection_ = std::make_unique<QItemSelectionModel>(model_.get());
    model_->setIcon(QIcon(QStringLiteral(":/icons/accesspoint.svg")));
    model_->listSearchResult(Interfaces);
    model_->startWatching(lumivex::DefaultLostAfter);
}

void TestWatchedList::cleanup() {
    selection_.reset();
    tester_.reset();
    model_.reset();
}

void TestWatchedList::search(const QStringList& devices, const QDateTime& now) {
    DeviceTable& table = model_->searchTable();
    table.clear();
    for (const QString& device : devices) {
        const QStringList parts = device.split(' ');
        const Ipv4Address address = parseAddress(parts.value(1));
        const int interfaceIndex = parts.value(2) == "eth8" ? Eth8 : Eth9;
        if (table.addReply(
                lumivex::testing::bufferWith(lumivex::encodeDeviceReply(parts.value(0).toStdString(), address)),
                Arrival{interfaceIndex, address, 10001, lumivex::Millis{20}})) {
            model_->deviceStored(table.count() - 1, now);
        }
    }
}

QStringList TestWatchedList::watchedSearch(const QStringList& devices, const QDateTime& now) {
    search(devices, now);
    QStringList reports;
    for (const WatchReport& report : model_->watchedSearchEnded(Interfaces, now)) {
        reports << reportText(report);
    }
    return reports;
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
            search(devices, now);
            model_->plainSearchEnded(Interfaces, now);
            events.clear();
        } else {
            events = watchedSearch(devices, now);
        }
        if (n == 0) {
            const int row = int(rowsOf(*model_).indexOf(select));
            QVERIFY(row >= 0);
            selection_->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
        }
        // Row n reads device n of the listed table, which holds the rows' devices and no more.
        QCOMPARE(model_->listedDevices().count(), std::size_t(model_->rowCount()));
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

// A new device's row comes with its first reply, not at the end of the
// search; a lost device shows as answering with its first reply too.
void TestWatchedList::rowAppearsTheMomentItsDeviceIsStored() {
    watchedSearch({"A 10.77.1.2", "B 10.77.1.3"}, Start);
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(7));
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(14));
    QCOMPARE(rowsOf(*model_, DeviceListModel::LostRole), QStringList{"B 10.77.1.3"});

    QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
    model_->searchTable().clear();
    search({"C 10.77.1.4"}, Start.addSecs(21));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(rowsOf(*model_), (QStringList{"A 10.77.1.2", "B 10.77.1.3", "C 10.77.1.4"}));
    search({"C 10.77.1.4", "B 10.77.1.3"}, Start.addSecs(21));
    QCOMPARE(inserted.count(), 1);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(changed.last().at(0).toModelIndex(), model_->index(1));
    QCOMPARE(rowsOf(*model_, DeviceListModel::LostRole), QStringList{});
    QCOMPARE(model_->watchedSearchEnded(Interfaces, Start.addSecs(21)).size(), std::size_t(2));
    QCOMPARE(inserted.count(), 1);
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
        DeviceTable& table = model_->searchTable();
        table.clear();
        const auto counter = static_cast<std::uint8_t>(n);
        const lumivex::testing::Bytes changing = lumivex::testing::reply(
            lumivex::testing::concat({lumivex::testing::field(12, lumivex::testing::text("B")),
                                      lumivex::testing::field(2, lumivex::testing::addressValue(10, 77, 1, 3)),
                                      lumivex::testing::field(7, {counter})}));
        for (const auto& reply : {lumivex::encodeDeviceReply("A", {10, 77, 1, 2}), changing}) {
            if (table.addReply(lumivex::testing::bufferWith(reply), Arrival{Eth9, {10, 77, 1, 2}, 10001, {}})) {
                model_->deviceStored(table.count() - 1, Start);
            }
        }
        const std::vector<WatchReport> reports = model_->watchedSearchEnded(Interfaces, Start.addSecs(n));
        QCOMPARE(reports.size(), std::size_t(n == 0 ? 2 : 1));
        QCOMPARE(model_->rowCount(), 2);
        QCOMPARE(model_->listedDevices().count(), std::size_t(2));
        QCOMPARE(model_->listedDevices().device(1).field(7)->value[0], counter);
    }
    QCOMPARE(inserted.count(), 2);
}

// Off again, a search is listed as it always was: one reset, its devices alone.
void TestWatchedList::stoppedWatchListsAsBefore() {
    watchedSearch({"A 10.77.1.2", "B 10.77.1.3"}, Start);
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(7));
    watchedSearch({"A 10.77.1.2"}, Start.addSecs(14));
    model_->stopWatching();
    QVERIFY(!model_->watching());
    QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
    search({"C 10.77.1.4"}, Start.addSecs(21));
    QCOMPARE(inserted.count(), 0);
    model_->listSearchResult(Interfaces);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(rowsOf(*model_), QStringList{"C 10.77.1.4"});
    QCOMPARE(model_->lostCount(), 0);
}

QTEST_MAIN(TestWatchedList)
#include "tst_watchedlist.moc"
