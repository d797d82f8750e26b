// SPDX-License-Identifier: MIT
// The rows as Find narrows them and the details table orders them, over the
// list model, without a window. Qt's model tester checks every change that
// the list model and the filter make.
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "firstcolumnmodel.h"
#include "modelfixture.h"
#include "networkinterfaces.h"
#include "replyformat.h"
#include "testbytes.h"
#include "watchcycle.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>
#include <vector>

using lumivex::Arrival;
using lumivex::DeviceTable;
using lumivex::InterfaceList;
using lumivex::Ipv4Address;

namespace {

// Replies arrive on eth9 (10.77.1.0/24) unless a device says otherwise:
// "Barn 10.77.2.5 eth8"; "- " stands for an interface not known.
using fixture::Eth8;
using fixture::Eth9;
using fixture::parseAddress;
// Every listing and every known device resolves its interface against these two interfaces.
const InterfaceList& Interfaces = fixture::TwoInterfaces;

int interfaceOf(const QString& device) {
    const QString name = device.section(' ', 2, 2);
    if (name == QLatin1String("-")) {
        return 0;
    }
    return name == QLatin1String("eth8") ? Eth8 : Eth9;
}

// The name may hold any bytes: it is the device's, as the reply carries it.
void store(DeviceTable& table, const QString& device) {
    // The first word becomes the name's UTF-8 bytes, and the second word is parsed as the address
    // the reply carries.
    const QByteArray name = device.section(' ', 0, 0).toUtf8();
    const Ipv4Address address = parseAddress(device.section(' ', 1, 1));
    // The arrival records the device's own address as the sender, with port 10001 and 12 ms. A
    // failed addReply fails the test but returns only from store.
    QVERIFY(table.addReply(lumivex::testing::bufferWith(lumivex::encodeDeviceReply(name.toStdString(), address)),
                           Arrival{interfaceOf(device), address, 10001, lumivex::Millis{12}}));
}

// Reads column 0 of each row in the given role; the display role gives "name address".
QStringList rowsOf(const QAbstractItemModel& model, int role = Qt::DisplayRole) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << model.index(row, 0).data(role).toString();
    }
    return rows;
}

// A control character and a right-to-left override, which no row shows raw.
const QString Hidden = QString::fromUtf8(
    "Gate\x1b[2J\xE2\x80\xAE"
    "pa");
// How the rows show Hidden: the escape character and the override each become the same substitute
// character, while "[2J" stays.
const QString HiddenShown = QString::fromUtf8("Gate\xEF\xBF\xBD[2J\xEF\xBF\xBDpa");

// Five devices: Roof-AP on eth9, Barn and barn-2 on eth8, Hidden on eth9, and Mast on an interface
// not known.
const QStringList Site{
    "Roof-AP 10.77.1.20", "Barn 10.77.2.5 eth8", "barn-2 10.77.2.50 eth8", Hidden + " 10.77.1.3", "Mast 10.77.1.2 -"};

}  // namespace

// Each test lists devices into the fixture's model_ and reads them back through filter_, whose
// tester fails the test on any inconsistent model signal.
class TestDeviceFilterModel : public QObject, private ModelFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findKeepsMatchingRows_data();
    void findKeepsMatchingRows();
    void columnsSortAsPeopleRead_data();
    void columnsSortAsPeopleRead();
    void watchedRowsComeAndGoUnderFind();
    void lastAnswerMovesRowsSortedByIt();
    void iconRowsAreTheFirstColumnOfTheShownRows();
    void tableHasAHeaderPerColumn();

private:
    void list(const QStringList& devices);
    // Answered answeredAt seconds after a moment of 2027.
    lumivex::KnownDevice known(std::uint64_t id, const QString& device, bool lost = false, int answeredAt = 0);

    DeviceTable table_;
    // known() clears and refills this table so that each KnownDevice is built from a single stored
    // reply.
    DeviceTable watchTable_;  // where known() reads a device from
    std::unique_ptr<DeviceFilterModel> filter_;
    std::unique_ptr<QAbstractItemModelTester> filterTester_;
};

void TestDeviceFilterModel::init() {
    // The filter gets its source before the tester is attached, so the tester sees every change
    // that follows; cleanup drops them in reverse order, before the model.
    makeModel();
    filter_ = std::make_unique<DeviceFilterModel>();
    filter_->setSourceModel(model_.get());
    filterTester_ = std::make_unique<QAbstractItemModelTester>(filter_.get(),
                                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestDeviceFilterModel::cleanup() {
    filterTester_.reset();
    filter_.reset();
    dropModel();
    table_.clear();
    watchTable_.clear();
}

void TestDeviceFilterModel::list(const QStringList& devices) {
    // Replaces the whole listing: clears the table, stores each device in order, then lists the
    // table into the model.
    table_.clear();
    for (const QString& device : devices) {
        store(table_, device);
    }
    listTable(table_, Interfaces);
}

lumivex::KnownDevice TestDeviceFilterModel::known(std::uint64_t id, const QString& device, bool lost, int answeredAt) {
    watchTable_.clear();
    store(watchTable_, device);
    lumivex::KnownDevice known;
    known.id = id;
    // Builds the facts from the last row of watchTable_, which is the device just stored.
    known.device = lumivex::deviceFacts(watchTable_, watchTable_.count() - 1, Interfaces);
    known.state = lost ? lumivex::DeviceState::Lost : lumivex::DeviceState::Answering;
    // For example, answeredAt 10 gives 1'800'000'010 seconds after the epoch.
    known.lastAnswered = lumivex::SystemTime{std::chrono::seconds{1'800'000'000 + answeredAt}};
    return known;
}

void TestDeviceFilterModel::findKeepsMatchingRows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("nothing typed") << "" << QStringList{"Roof-AP", "Barn", "barn-2", HiddenShown, "Mast"};
    QTest::newRow("part of a name, any case") << "ARN" << QStringList{"Barn", "barn-2"};
    QTest::newRow("a network's prefix") << "10.77.2." << QStringList{"Barn", "barn-2"};
    QTest::newRow("an address's start, not its middle") << "10.77.1.2" << QStringList{"Roof-AP", "Mast"};
    QTest::newRow("an address matches from its start only") << "77.1" << QStringList{};
    QTest::newRow("an interface") << "ETH8" << QStringList{"Barn", "barn-2"};
    QTest::newRow("an interface's middle matches nothing") << "TH8" << QStringList{};
    QTest::newRow("an interface's end matches nothing") << "h8" << QStringList{};
    // "eth" matches the rows on eth8 and eth9; Mast's unknown interface has no name to match.
    QTest::newRow("an interface not known matches no interface")
        << "eth" << QStringList{"Roof-AP", "Barn", "barn-2", HiddenShown};
    QTest::newRow("a name as shown") << "[2J" << QStringList{HiddenShown};
    // Find matches against the name as shown, where the override no longer appears.
    QTest::newRow("a character never shown raw matches nothing") << QString::fromUtf8("\xE2\x80\xAE") << QStringList{};
    QTest::newRow("nothing matches") << "Tower" << QStringList{};
}

void TestDeviceFilterModel::findKeepsMatchingRows() {
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    list(Site);
    filter_->setFindText(text);
    QCOMPARE(rowsOf(*filter_, DeviceListModel::NameRole), rows);
    // filtering() is true exactly when Find text is set.
    QCOMPARE(filter_->filtering(), !text.isEmpty());
    filter_->setFindText(QString());
    QCOMPARE(filter_->rowCount(), static_cast<int>(Site.size()));
}

void TestDeviceFilterModel::columnsSortAsPeopleRead_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("ascending");
    const QStringList addresses{"c 10.0.0.10", "a 10.0.0.9", "b 9.200.1.1", "d 10.0.0.100", "e 100.0.0.1"};
    QTest::newRow("addresses as numbers, not text")
        << int(DeviceListModel::AddressColumn) << addresses
        << QStringList{"9.200.1.1", "10.0.0.9", "10.0.0.10", "10.0.0.100", "100.0.0.1"};
    // In natural order with case ignored, AP-1 < AP-2 < ap-3 < AP-10 < Barn, which gives the
    // addresses .5, .3, .2, .1, .4.
    QTest::newRow("names in natural order, any case")
        << int(DeviceListModel::NameColumn)
        << QStringList{"AP-10 10.0.0.1", "ap-3 10.0.0.2", "AP-2 10.0.0.3", "Barn 10.0.0.4", "AP-1 10.0.0.5"}
        << QStringList{"10.0.0.5", "10.0.0.3", "10.0.0.2", "10.0.0.1", "10.0.0.4"};
    // The unknown interface ("-") sorts first, then eth8, then eth9.
    QTest::newRow("interfaces by name, the unknown first")
        << int(DeviceListModel::InterfaceColumn) << QStringList{"a 10.77.1.2", "b 10.77.2.2 eth8", "c 10.77.1.3 -"}
        << QStringList{"10.77.1.3", "10.77.2.2", "10.77.1.2"};
}

void TestDeviceFilterModel::columnsSortAsPeopleRead() {
    QFETCH(int, column);
    QFETCH(QStringList, devices);
    QFETCH(QStringList, ascending);
    list(devices);
    filter_->sort(column, Qt::AscendingOrder);
    QCOMPARE(rowsOf(*filter_, DeviceListModel::AddressRole), ascending);
    filter_->sort(column, Qt::DescendingOrder);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(rowsOf(*filter_, DeviceListModel::AddressRole), descending);
    // Unsorted again: the list's order.
    filter_->sort(-1);
    QStringList listed;
    for (const QString& device : devices) {
        listed << device.section(' ', 1, 1);
    }
    QCOMPARE(rowsOf(*filter_, DeviceListModel::AddressRole), listed);
}

// Keep Searching under Find, sorted by address: a new device that matches
// appears in its place, one that does not stays hidden, a lost one stays
// shown as lost, and one the watch forgets goes.
void TestDeviceFilterModel::watchedRowsComeAndGoUnderFind() {
    list({});
    fixture::showWatch(*model_, {known(1, "Barn 10.77.2.50 eth8"), known(2, "Mast 10.77.1.2")}, Interfaces);
    filter_->setFindText("barn");
    filter_->sort(DeviceListModel::AddressColumn);
    // Only Barn matches "barn" before the new answers arrive.
    QCOMPARE(rowsOf(*filter_), QStringList{"Barn 10.77.2.50"});

    model_->showAnswer(known(3, "Barn-2 10.77.2.7 eth8"));
    model_->showAnswer(known(4, "Roof-AP 10.77.1.20"));
    QCOMPARE(rowsOf(*filter_), (QStringList{"Barn-2 10.77.2.7", "Barn 10.77.2.50"}));
    QCOMPARE(model_->rowCount(), 4);

    fixture::showWatch(*model_,
                       {known(1, "Barn 10.77.2.50 eth8", true),
                        known(2, "Mast 10.77.1.2"),
                        known(3, "Barn-2 10.77.2.7 eth8"),
                        known(4, "Roof-AP 10.77.1.20")},
                       Interfaces);
    QCOMPARE(rowsOf(*filter_), (QStringList{"Barn-2 10.77.2.7", "Barn 10.77.2.50"}));
    // Barn is now lost but still listed, and LostRole reads as "true".
    QCOMPARE(rowsOf(*filter_, DeviceListModel::LostRole), (QStringList{"false", "true"}));

    fixture::showWatch(*model_,
                       {known(2, "Mast 10.77.1.2"), known(3, "Barn-2 10.77.2.7 eth8"), known(4, "Roof-AP 10.77.1.20")},
                       Interfaces);
    // The watch no longer knows id 1, so Barn's row is removed from the model and from the filter.
    QCOMPARE(rowsOf(*filter_), QStringList{"Barn-2 10.77.2.7"});
    filter_->setFindText(QString());
    QCOMPARE(rowsOf(*filter_), (QStringList{"Mast 10.77.1.2", "Roof-AP 10.77.1.20", "Barn-2 10.77.2.7"}));
}

// A search that only moves the last answers (the devices answer as before)
// shows the new times, and the rows sorted by them move.
void TestDeviceFilterModel::lastAnswerMovesRowsSortedByIt() {
    list({});
    fixture::showWatch(
        *model_, {known(1, "Roof-AP 10.77.1.20", false, 0), known(2, "Barn 10.77.2.5 eth8", false, 5)}, Interfaces);
    filter_->sort(DeviceListModel::LastAnswerColumn, Qt::DescendingOrder);
    // Sorted by last answer, descending: Barn answered at +5 s and comes before Roof-AP at +0 s.
    QCOMPARE(rowsOf(*filter_, DeviceListModel::NameRole), (QStringList{"Barn", "Roof-AP"}));
    // Roof-AP's time text, so the test can check below that it changed.
    const QString before = filter_->index(1, DeviceListModel::LastAnswerColumn).data().toString();

    fixture::showWatch(
        *model_, {known(1, "Roof-AP 10.77.1.20", false, 10), known(2, "Barn 10.77.2.5 eth8", false, 5)}, Interfaces);
    // Roof-AP now answered at +10 s, later than Barn's +5 s, so it moves to the top.
    QCOMPARE(rowsOf(*filter_, DeviceListModel::NameRole), (QStringList{"Roof-AP", "Barn"}));
    const QModelIndex roof = filter_->index(0, DeviceListModel::LastAnswerColumn);
    QCOMPARE(roof.data(DeviceListModel::LastAnsweredRole).toDateTime(), QDateTime::fromSecsSinceEpoch(1'800'000'010));
    QVERIFY(roof.data().toString() != before);
    // The column shows the local time of the answer as HH:mm:ss.
    QCOMPARE(roof.data().toString(),
             QLocale().toString(QDateTime::fromSecsSinceEpoch(1'800'000'010).time(), "HH:mm:ss"));
}

// The icon view's rows: one column, the rows Find leaves in the filter's
// order, told as they come, go and move; a row held (as a selection holds
// it) stays on its device.
void TestDeviceFilterModel::iconRowsAreTheFirstColumnOfTheShownRows() {
    FirstColumnModel icons;
    icons.setSourceModel(filter_.get());
    // A second tester checks every signal that FirstColumnModel forwards from the filter.
    QAbstractItemModelTester tester(&icons, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list({});
    fixture::showWatch(*model_, {known(1, "Barn 10.77.2.50 eth8"), known(2, "Mast 10.77.1.2")}, Interfaces);
    QCOMPARE(icons.columnCount(), 1);
    QCOMPARE(rowsOf(icons), (QStringList{"Barn 10.77.2.50", "Mast 10.77.1.2"}));
    // A persistent index on Mast, as a selection holds one, must follow the row through moves.
    const QPersistentModelIndex mast = icons.index(1, 0);

    filter_->sort(DeviceListModel::AddressColumn);
    QCOMPARE(rowsOf(icons), (QStringList{"Mast 10.77.1.2", "Barn 10.77.2.50"}));
    QCOMPARE(mast.row(), 0);
    model_->showAnswer(known(3, "Barn-2 10.77.2.7 eth8"));
    QCOMPARE(rowsOf(icons), (QStringList{"Mast 10.77.1.2", "Barn-2 10.77.2.7", "Barn 10.77.2.50"}));
    // Only column 0 exists in the icon model, so asking for the address column gives an invalid
    // index.
    QCOMPARE(icons.index(0, DeviceListModel::AddressColumn), QModelIndex());

    filter_->setFindText("barn");
    QCOMPARE(rowsOf(icons), (QStringList{"Barn-2 10.77.2.7", "Barn 10.77.2.50"}));
    // Find hides Mast, which invalidates the index held on it.
    QVERIFY(!mast.isValid());
    fixture::showWatch(*model_, {known(1, "Barn 10.77.2.50 eth8", true), known(2, "Mast 10.77.1.2")}, Interfaces);
    QCOMPARE(rowsOf(icons), QStringList{"Barn 10.77.2.50"});
    QCOMPARE(rowsOf(icons, DeviceListModel::LostRole), QStringList{"true"});
    filter_->setFindText(QString());
    filter_->sort(-1);
    // With Find cleared and sorting off, the rows return to the watch's order.
    QCOMPARE(rowsOf(icons), (QStringList{"Barn 10.77.2.50", "Mast 10.77.1.2"}));
}

// What the table's header shows, and what a screen reader reads of it:
// the state only while watching.
void TestDeviceFilterModel::tableHasAHeaderPerColumn() {
    // Lists each column's display header, preceded by a "read otherwise" entry when its accessible
    // text differs from the display text.
    const auto headers = [this] {
        QStringList shown;
        for (int column = 0; column < filter_->columnCount(); ++column) {
            const QVariant read = filter_->headerData(column, Qt::Horizontal, Qt::AccessibleTextRole);
            if (read != filter_->headerData(column, Qt::Horizontal)) {
                shown << "read otherwise: " + read.toString();
            }
            shown << filter_->headerData(column, Qt::Horizontal).toString();
        }
        return shown;
    };
    const QStringList always{"Name", "Address", "Interface", "Reachability", "Last Answer"};
    list(Site);
    QCOMPARE(headers(), always);
    fixture::showWatch(*model_, {known(1, "Roof-AP 10.77.1.20")}, Interfaces);
    // The State column is added only while a watch is shown, and stopWatch removes it again.
    QCOMPARE(headers(), always + QStringList{"State"});
    QCOMPARE(filter_->index(0, DeviceListModel::StateColumn).data().toString(), QStringLiteral("Answering"));
    model_->stopWatch();
    QCOMPARE(headers(), always);
}

QTEST_MAIN(TestDeviceFilterModel)
#include "tst_devicefiltermodel.moc"
