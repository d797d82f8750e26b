// SPDX-License-Identifier: MIT
// Find and the details table in the real window, against the 127.0.0.1
// responder: Ctrl+F narrows the rows as the user types, the status bar says
// how many are shown, the keys of the field do what they say, and every
// command reads the device its row shows in either view, sorted or not.
#include "devicelistmodel.h"
#include "devicelistview.h"
#include "devicetableview.h"
#include "mainwindow.h"
#include "replyformat.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using lumivex::encodeDeviceReply;

class TestFindDetails : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typingNarrowsTheList();
    void fieldKeysMoveOpenAndClose();
    void nothingMatchingSaysSo();
    void detailsTableSortsAndCommandsFollowTheRow();
    void detailsNamesTakeTheFreeWidth();
    void exportWritesWhatIsShown();
    void screenReaderReadsFindAndTable();
    void screenReaderFindsOneItemPerDeviceInTheIconView();
    void rowGoingLostIsAnnounced();
    void watchStatusAnnouncesCountsNotTheClock();
    void selectedLostRowStillLooksLost();

private:
    void showSite();
    QLineEdit* findField() const { return window()->findChild<QLineEdit*>("findField"); }
    QLabel* shownCount() const { return window()->findChild<QLabel*>("shownCount"); }
    DeviceTableView* deviceTable() const { return window()->findChild<DeviceTableView*>("deviceTable"); }
    QStringList tableColumn(int column) const;
    void typeFind(const QString& text);

    UrlRecorder browser_;
};

void TestFindDetails::init() {
    QDesktopServices::setUrlHandler("http", &browser_, "openUrl");
}

void TestFindDetails::cleanup() {
    tearDown();
    QDesktopServices::unsetUrlHandler("http");
    browser_.urls.clear();
}

// Three devices, listed in this order; the addresses sort otherwise as text.
void TestFindDetails::showSite() {
    showWithDevices({encodeDeviceReply("Roof-AP", {10, 77, 1, 20}),
                     encodeDeviceReply("Barn", {10, 77, 2, 10}),
                     encodeDeviceReply("barn-2", {10, 77, 2, 9})});
    activate(window());
}

void TestFindDetails::typeFind(const QString& text) {
    QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(findField()->isVisible());
    QVERIFY(findField()->hasFocus());
    QTest::keyClicks(findField(), text);
}

// The name column's cells show the name alone.
QStringList TestFindDetails::tableColumn(int column) const {
    QStringList cells;
    const QAbstractItemModel* model = deviceTable()->model();
    const int role = column == DeviceListModel::NameColumn ? int(DeviceListModel::NameRole) : int(Qt::DisplayRole);
    for (int row = 0; row < model->rowCount(); ++row) {
        cells << model->index(row, column).data(role).toString();
    }
    return cells;
}

// The selection stays with its device while the rows narrow and widen.
void TestFindDetails::typingNarrowsTheList() {
    showSite();
    selectRow(2);
    QVERIFY(!shownCount()->isVisible());
    typeFind("BARN");
    QCOMPARE(listedRows(), (QStringList{"Barn 10.77.2.10", "barn-2 10.77.2.9"}));
    QCOMPARE(selectedRow(), 1);
    QVERIFY(shownCount()->isVisible());
    QCOMPARE(shownCount()->text(), QStringLiteral("2 of 3"));

    QTest::keyClicks(findField(), "-");
    QCOMPARE(listedRows(), QStringList{"barn-2 10.77.2.9"});
    QCOMPARE(selectedRow(), 0);
    QCOMPARE(shownCount()->text(), QStringLiteral("1 of 3"));
    findField()->setText("10.77.2.");
    QCOMPARE(listedRows(), (QStringList{"Barn 10.77.2.10", "barn-2 10.77.2.9"}));
    QCOMPARE(selectedRow(), 1);

    QTest::keyClick(findField(), Qt::Key_Escape);
    QVERIFY(!findField()->isVisible());
    QVERIFY(!shownCount()->isVisible());
    QCOMPARE(listedRows(), (QStringList{"Roof-AP 10.77.1.20", "Barn 10.77.2.10", "barn-2 10.77.2.9"}));
    QCOMPARE(selectedRow(), 2);
    QVERIFY(deviceList()->hasFocus());
}

// Down moves into the list, Return opens the selected device.
void TestFindDetails::fieldKeysMoveOpenAndClose() {
    showSite();
    typeFind("barn-");
    QTest::keyClick(findField(), Qt::Key_Down);
    QVERIFY(deviceList()->hasFocus());
    QCOMPARE(selectedRow(), 0);
    findField()->setFocus();
    QTest::keyClick(findField(), Qt::Key_Return);
    QCOMPARE(browser_.urls, QList<QUrl>{QUrl("http://10.77.2.9")});
}

void TestFindDetails::nothingMatchingSaysSo() {
    showSite();
    const QString noAnswer = static_cast<DeviceListView*>(deviceList())->placeholderText();
    typeFind("Tower");
    QCOMPARE(deviceList()->model()->rowCount(), 0);
    QCOMPARE(static_cast<DeviceListView*>(deviceList())->placeholderText(),
             QStringLiteral("No device matches \"Tower\"."));
    QCOMPARE(shownCount()->text(), QStringLiteral("0 of 3"));
    QTest::keyClick(findField(), Qt::Key_Escape);
    QCOMPARE(static_cast<DeviceListView*>(deviceList())->placeholderText(), noAnswer);
}

// Sorted by address, 10.77.2.9 comes before 10.77.2.10; Copy Address, Open
// and Large Image read the device the selected row shows.
void TestFindDetails::detailsTableSortsAndCommandsFollowTheRow() {
    showSite();
    selectRow(2);
    findAction("detailsAction")->trigger();
    QVERIFY(deviceTable()->isVisible());
    QVERIFY(!deviceList()->isVisible());
    QCOMPARE(tableColumn(DeviceListModel::NameColumn), (QStringList{"Roof-AP", "Barn", "barn-2"}));
    QCOMPARE(deviceTable()->model()->columnCount(), int(DeviceListModel::StateColumn));  // no State while not watching

    const QHeaderView* header = deviceTable()->header();
    const QPoint addressHeader(header->sectionViewportPosition(DeviceListModel::AddressColumn) + 5, 5);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, addressHeader);
    QCOMPARE(tableColumn(DeviceListModel::AddressColumn), (QStringList{"10.77.1.20", "10.77.2.9", "10.77.2.10"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, addressHeader);
    QCOMPARE(tableColumn(DeviceListModel::AddressColumn), (QStringList{"10.77.2.10", "10.77.2.9", "10.77.1.20"}));
    QCOMPARE(deviceTable()->selectionModel()->selectedRows().value(0).row(), 1);

    deviceTable()->setCurrentIndex(deviceTable()->model()->index(0, DeviceListModel::ReachabilityColumn));
    findAction("copyAddressAction")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("10.77.2.10"));
    findAction("openAction")->trigger();
    QCOMPARE(browser_.urls, QList<QUrl>{QUrl("http://10.77.2.10")});
    findAction("propertiesAction")->trigger();
    auto* properties = window()->findChild<QDialog*>("devicePropertiesDialog");
    QVERIFY(properties && properties->isVisible());
    QCOMPARE(properties->findChild<QLabel*>("deviceAddress")->text(), QStringLiteral("10.77.2.10"));
    properties->close();

    findAction("largeIconsAction")->trigger();
    QVERIFY(deviceList()->isVisible());
    QVERIFY(!deviceTable()->isVisible());
    QCOMPARE(listedRows(), (QStringList{"Roof-AP 10.77.1.20", "Barn 10.77.2.10", "barn-2 10.77.2.9"}));
    QCOMPARE(selectedRow(), 1);
}

// Widened, the table gives the free width to the names: no name is cut
// while room is left, and every address shows whole at any width.
void TestFindDetails::detailsNamesTakeTheFreeWidth() {
    showWithDevices({encodeDeviceReply("Warehouse-North-Sim-AP-4", {10, 77, 1, 20}),
                     encodeDeviceReply("Barn", {10, 177, 200, 254})});
    findAction("detailsAction")->trigger();
    const QHeaderView* header = deviceTable()->header();
    const QAbstractItemView* table = deviceTable();  // where the content's width is public
    const auto cut = [&](int column) { return header->sectionSize(column) < table->sizeHintForColumn(column); };
    QVERIFY(!cut(DeviceListModel::AddressColumn));

    window()->resize(1000, window()->height());
    QTRY_VERIFY(deviceTable()->viewport()->width() > 900);
    int content = 0;
    for (int column = 0; column < header->count(); ++column) {
        content += table->sizeHintForColumn(column);
    }
    QVERIFY(content < deviceTable()->viewport()->width());
    QVERIFY(!cut(DeviceListModel::NameColumn));
    QVERIFY(!cut(DeviceListModel::AddressColumn));
    // The last column ends at the right edge: the names took the room.
    QCOMPARE(header->length(), deviceTable()->viewport()->width());
}

// Only the rows Find leaves, in the table's order; the status says how many.
void TestFindDetails::exportWritesWhatIsShown() {
    showSite();
    findAction("detailsAction")->trigger();
    deviceTable()->sortByColumn(DeviceListModel::AddressColumn, Qt::AscendingOrder);
    typeFind("barn");
    QTemporaryDir directory;
    const QString path = directory.filePath("shown.csv");
    QVERIFY(window()->exportList(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4);  // the header, two devices and the end
    QVERIFY(lines[1].startsWith("barn-2,10.77.2.9,"));
    QVERIFY(lines[2].startsWith("Barn,10.77.2.10,"));
    QCOMPARE(window()->statusText(), QStringLiteral("Exported 2 of 3 devices: Find hides the others."));
}

// The field has a name, the table's headers are read, and the count of
// rows shown is what the status section says.
void TestFindDetails::screenReaderReadsFindAndTable() {
    showSite();
    typeFind("barn");
    QCOMPARE(QAccessible::queryAccessibleInterface(findField())->text(QAccessible::Name), QStringLiteral("Find"));
    QCOMPARE(QAccessible::queryAccessibleInterface(shownCount())->text(QAccessible::Name), QStringLiteral("2 of 3"));

    findAction("detailsAction")->trigger();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(deviceTable());
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Devices"));
    QStringList headers;
    QStringList cells;
    for (int n = 0; n < table->childCount(); ++n) {
        QAccessibleInterface* child = table->child(n);
        if (child->role() == QAccessible::ColumnHeader) {
            headers << child->text(QAccessible::Name);
        }
    }
    // The state's column follows, hidden while not watching.
    QCOMPARE(headers.mid(0, 5), (QStringList{"Name", "Address", "Interface", "Reachability", "Last Answer"}));
    QAccessibleInterface* address = table->tableInterface()->cellAt(1, DeviceListModel::AddressColumn);
    QVERIFY(address);
    QCOMPARE(address->text(QAccessible::Name), QStringLiteral("10.77.2.9"));
}

// The icon view is a list of devices: a screen reader finds one item per
// device there, however many columns the details table shows of it.
void TestFindDetails::screenReaderFindsOneItemPerDeviceInTheIconView() {
    showSite();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(deviceList());
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->tableInterface()->columnCount(), 1);
    QCOMPARE(list->childCount(), 3);
    QCOMPARE(list->child(2)->text(QAccessible::Name), QStringLiteral("barn-2 10.77.2.9"));
    typeFind("barn");
    QCOMPARE(list->childCount(), 2);

    findAction("detailsAction")->trigger();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(deviceTable());
    QCOMPARE(table->tableInterface()->columnCount(), int(DeviceListModel::StateColumn));
    QCOMPARE(table->tableInterface()->rowCount(), 2);
}

// Keep Searching: the row of a device that missed two searches tells the
// window, which tells a screen reader, once as it goes lost and once as it
// answers again; what the row says changes with it.
void TestFindDetails::rowGoingLostIsAnnounced() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const Bytes barn = encodeDeviceReply("Barn", {10, 77, 1, 21});
    showWithDevices({roof, barn});
    findAction("keepSearchingAction")->setChecked(true);
    auto* model = window()->findChild<DeviceListModel*>();
    QVERIFY(model);
    QSignalSpy changes(model, &DeviceListModel::lostChanged);

    responder().setReplies({roof});
    nextWatchedSearch();
    finishSearch();
    QCOMPARE(changes.count(), 0);  // missed one: not lost yet
    nextWatchedSearch();
    finishSearch();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last(), (QList<QVariant>{1, true}));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(deviceList());
    QVERIFY(list->tableInterface()->cellAt(1, 0)->text(QAccessible::Description).startsWith("Not answering since"));
    nextWatchedSearch();
    finishSearch();
    QCOMPARE(changes.count(), 1);

    responder().setReplies({roof, barn});
    nextWatchedSearch();
    finishSearch();
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.last(), (QList<QVariant>{1, false}));
}

// Searches that change nothing but the time leave the section's name, what
// a screen reader reads anew as it changes, as it is.
void TestFindDetails::watchStatusAnnouncesCountsNotTheClock() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    showWithDevices({roof});
    findAction("keepSearchingAction")->setChecked(true);
    auto* status = window()->findChild<QLabel*>("watchStatus");
    QAccessibleInterface* section = QAccessible::queryAccessibleInterface(status);
    QCOMPARE(section->text(QAccessible::Name), QStringLiteral("1 listed, 0 lost"));
    QStringList shown;
    for (int search = 0; search < 3; ++search) {
        nextWatchedSearch();
        shown << status->text();
        QCOMPARE(section->text(QAccessible::Name), QStringLiteral("1 listed, 0 lost"));
        finishSearch();
        shown << status->text();
        QCOMPARE(section->text(QAccessible::Name), QStringLiteral("1 listed, 0 lost"));
    }
    QVERIFY(shown.contains(QStringLiteral("1 listed, 0 lost, searching...")));

    responder().setReplies({roof, encodeDeviceReply("Barn", {10, 77, 1, 21})});
    nextWatchedSearch();
    finishSearch();
    QCOMPARE(section->text(QAccessible::Name), QStringLiteral("2 listed, 0 lost"));
}

// Selected, a lost row is drawn otherwise than a selected row that answers,
// even where the desktop's palette highlights what is disabled as it
// highlights the rest.
void TestFindDetails::selectedLostRowStillLooksLost() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const Bytes barn = encodeDeviceReply("Barn", {10, 77, 1, 21});
    showWithDevices({roof, barn});
    QPalette palette = window()->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    }
    window()->setPalette(palette);
    findAction("keepSearchingAction")->setChecked(true);
    selectRow(1);
    const QRect cell = deviceList()->visualRect(rowIndex(1));
    const auto drawnRow = [&] { return deviceList()->viewport()->grab(cell).toImage(); };
    const QImage answering = drawnRow();
    watchedSearchesWith({roof}, lumivex::DefaultLostAfter);
    QVERIFY(rowIndex(1).data(DeviceListModel::LostRole).toBool());
    QCOMPARE(selectedRow(), 1);
    QVERIFY2(drawnRow() != answering, "a selected lost row is drawn like a selected one that answers");
}

QTEST_MAIN(TestFindDetails)
#include "tst_finddetails.moc"
