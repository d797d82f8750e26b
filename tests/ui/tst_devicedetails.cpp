// SPDX-License-Identifier: MIT
// What the window tells about each listed device beyond its caption: where it
// answered from and whether its page can open (tooltip, badge, Properties),
// copying its address or link, and exporting the list. Replies come from the
// 127.0.0.1 responder and arrive on "lo", so a device at 127.0.0.5 is on this
// network and one at 192.168.0.20 is on another; nothing is sent to either.
#include "deviceformats.h"
#include "devicepropertiesdialog.h"
#include "mainwindow.h"
#include "testresponder.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDate>
#include <QFileDialog>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cerrno>
#include <cstring>

namespace {

constexpr lumivex::Ipv4Address ThisNetwork{127, 0, 0, 5};
constexpr lumivex::Ipv4Address OtherNetwork{192, 168, 0, 20};

const QString LongName = QString(64, QLatin1Char('W'));
// The devices on this network in these tests are on lo, where no device may be.
const QString NotOwn = QStringLiteral("this address cannot be a device's own");
const QString NotOpenOnLo = QStringLiteral(
    "Its page may not open: 192.168.0.20 is not in the network of lo (127.0.0.0/8); "
    "this computer needs an address in the device's network, or a route to it.");

Bytes field(std::uint8_t type, std::initializer_list<std::uint8_t> value) {
    return lumivex::encodeField(type, std::vector<std::uint8_t>(value));
}

// The three devices most tests list: two that look the same in the list and
// differ only in a field of type 7, and one on another network.
std::vector<Bytes> twinsAndFarDevice() {
    return {encodeDeviceReply("Twin", ThisNetwork, field(7, {0xDE, 0xAD, 0x41, 0x00})),
            encodeDeviceReply("Twin", ThisNetwork, field(7, {0x01, 'T', 0x7F})),
            encodeDeviceReply("Far", OtherNetwork)};
}

}  // namespace

class TestDeviceDetails : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toolTipTellsWhereDeviceIs_data();
    void toolTipTellsWhereDeviceIs();
    void badgeMarksOnlyDevicesOnAnotherNetwork();
    void propertiesShowSelectedDevice_data();
    void propertiesShowSelectedDevice();
    void copyPutsAddressOrLinkOnClipboard_data();
    void copyPutsAddressOrLinkOnClipboard();
    void withoutSelectionNothingIsCopiedOrShown();
    void exportActionAsksForTheFileWithoutWaiting();
    void exportAddsTheChosenFiltersSuffix_data();
    void exportAddsTheChosenFiltersSuffix();
    void exportWritesListedDevices_data();
    void exportWritesListedDevices();
    void exportThatCannotBeWrittenWritesNothing_data();
    void exportThatCannotBeWrittenWritesNothing();

private:
    QString sender() const;
    QRect rowRect(int row) const;
    QImage drawnRow(int row) const;
    void trigger(const QString& how, QAction* action, int row);
    QList<DevicePropertiesDialog*> visibleProperties() const;

    UrlRecorder browser_;
};

void TestDeviceDetails::init() {
    // Starts each test with no recorded URLs and sends every http link to browser_, so a test can
    // check that an action opened no device page.
    browser_.urls.clear();
    QDesktopServices::setUrlHandler("http", &browser_, "openUrl");
}

// Hides any tooltip first, so the next test's QToolTip::isVisible check cannot pass on one left
// over from this test; then it restores the http handler and lets the fixture close the window.
void TestDeviceDetails::cleanup() {
    QToolTip::hideText();
    QDesktopServices::unsetUrlHandler("http");
    tearDown();
}

// Where the replies come from: the responder's socket on 127.0.0.1.
QString TestDeviceDetails::sender() const {
    return QStringLiteral("127.0.0.1:%1").arg(const_cast<TestDeviceDetails*>(this)->responder().destination().port);
}

// The row's rectangle in viewport coordinates; it is used both to aim mouse and help events and to
// grab pixels.
QRect TestDeviceDetails::rowRect(int row) const {
    return deviceList()->visualRect(rowIndex(row));
}

// The icon of a row as the list draws it: what differs from the background
// at the top of the row, above the caption. Rows are as wide as their
// captions, so the icon is cut out where it is.
QImage TestDeviceDetails::drawnRow(int row) const {
    const QRect rect = rowRect(row);
    // Grabs a strip from the row's top-left corner, as wide as the row and as tall as the icon
    // plus 4 pixels.
    const QImage top = deviceList()
                           ->viewport()
                           ->grab(QRect(rect.topLeft(), QSize(rect.width(), MainWindow::IconSize.height() + 4)))
                           .toImage();
    // The strip's top-left pixel is taken as the background, so the icon must not reach that
    // corner.
    const QRgb background = top.pixel(0, 0);
    QRect drawing;
    // Builds the bounding box of every pixel that differs from the background by uniting one-pixel
    // rectangles; the first union with the null rectangle gives that pixel's own rectangle.
    for (int y = 0; y < top.height(); ++y) {
        for (int x = 0; x < top.width(); ++x) {
            if (top.pixel(x, y) != background) {
                drawing |= QRect(x, y, 1, 1);
            }
        }
    }
    // If no pixel differs, drawing stays null and copy() returns the whole strip.
    return top.copy(drawing);
}

// Runs the action the way a user would: its menu item, its key, or the
// list's context menu on the row.
void TestDeviceDetails::trigger(const QString& how, QAction* action, int row) {
    // From the File menu: the test first checks that the action is in fileMenu, then triggers it
    // directly rather than clicking the menu bar.
    if (how == "File menu") {
        auto* menu = window()->findChild<QMenu*>("fileMenu");
        QVERIFY(menu->actions().contains(action));
        action->trigger();
    } else if (how == "context menu") {
        QWidget* viewport = deviceList()->viewport();
        const QPoint at = rowRect(row).center();
        // The right click selects the row under the pointer. QTest's click does not produce a
        // context-menu event by itself, so one is sent at the same point.
        QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        auto* menu = window()->findChild<QMenu*>("deviceMenu");
        // The menu has to be showing when sendEvent returns, so the window must pop it up without
        // blocking this call.
        QVERIFY(menu->isVisible());
        QVERIFY(menu->actions().contains(action));
        // Clicks the centre of the action's own geometry in the menu; choosing the item has to
        // close the menu.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QVERIFY(!menu->isVisible());
    } else {
        // Any other value of how is a key sequence such as "Alt+Return". The window is activated
        // and the list focused first so the shortcut reaches it.
        activate(window());
        deviceList()->setFocus();
        QTest::keySequence(deviceList(), QKeySequence(how));
    }
}

// Counts only visible dialogs, so a hidden DevicePropertiesDialog left among the window's children
// does not count.
QList<DevicePropertiesDialog*> TestDeviceDetails::visibleProperties() const {
    QList<DevicePropertiesDialog*> shown;
    for (auto* dialog : window()->findChildren<DevicePropertiesDialog*>()) {
        if (dialog->isVisible()) {
            shown << dialog;
        }
    }
    return shown;
}

// Columns: the reply to list; the tooltip lines other than the interface and sender lines (the
// caption first, then reachability and its note); and whether the sender line flags the sender as
// not the device's own address.
void TestDeviceDetails::toolTipTellsWhereDeviceIs_data() {
    QTest::addColumn<Bytes>("reply");
    QTest::addColumn<QStringList>("lines");  // after the sender's line
    QTest::addColumn<bool>("senderDiffers");
    QTest::newRow("this network") << encodeDeviceReply("Roof-AP", ThisNetwork)
                                  << QStringList{"Roof-AP 127.0.0.5", "Reachability: On this network", NotOwn} << true;
    QTest::newRow("answering from its own address")
        << encodeDeviceReply("Self", {127, 0, 0, 1})
        << QStringList{"Self 127.0.0.1", "Reachability: On this network", NotOwn} << false;
    QTest::newRow("another network: why and what would open it")
        << encodeDeviceReply("Far", OtherNetwork)
        << QStringList{"Far 192.168.0.20", "Reachability: On another network", NotOpenOnLo} << true;
    QTest::newRow("long name: whole caption")
        << encodeDeviceReply(LongName.toStdString(), ThisNetwork)
        << QStringList{LongName + " 127.0.0.5", "Reachability: On this network", NotOwn} << true;
    // The name holds tags, which must appear as literal characters in the caption and the tooltip.
    QTest::newRow("markup stays text") << encodeDeviceReply("<b>AP</b><img src=x>", OtherNetwork)
                                       << QStringList{"<b>AP</b><img src=x> 192.168.0.20",
                                                      "Reachability: On another network",
                                                      NotOpenOnLo}
                                       << true;
    // The newline and the override in the name each become the same substitute character the row
    // shows, so the tooltip stays one line per item.
    QTest::newRow("controls neutralised as in the row") << encodeDeviceReply("a\nb\xE2\x80\xAE", ThisNetwork)
                                                        << QStringList{QString::fromUtf8("a\xEF\xBF\xBD"
                                                                                         "b\xEF\xBF\xBD 127.0.0.5"),
                                                                       "Reachability: On this network",
                                                                       NotOwn}
                                                        << true;
}

void TestDeviceDetails::toolTipTellsWhereDeviceIs() {
    QFETCH(Bytes, reply);
    QFETCH(QStringList, lines);
    QFETCH(bool, senderDiffers);
    showWithDevices({reply});
    const QModelIndex item = rowIndex(0);
    // The row's display text is the caption, and the caption is the tooltip's first line.
    QCOMPARE(item.data().toString(), lines.first());
    QStringList expected{
        lines.first(),
        QStringLiteral("Interface: lo (127.0.0.0/8)"),
        QStringLiteral("Sender: ") + sender() + (senderDiffers ? " (not the device's own address)" : "")};
    expected << lines.mid(1);
    // Splitting on '\n' compares line by line, so a raw newline left in a name would add a line
    // and fail the test.
    QCOMPARE(item.data(Qt::ToolTipRole).toString().split('\n'), expected);
    // A caption this long does not fit the row's width, so the row elides it.
    if (lines.first().startsWith(LongName)) {
        // 64 'W's are wider than the grid cell, which is what makes the row elide its caption
        // while the tooltip keeps the whole caption.
        QVERIFY(deviceList()->fontMetrics().horizontalAdvance(lines.first()) > deviceList()->gridSize().width());
    }

    // What the mouse brings up reads as the same plain text, markup and all.
    const QPoint at = rowRect(0).center();
    // Sends a ToolTip help event at the row's centre, as hovering would, so the view's own tooltip
    // handling runs.
    QHelpEvent hover(QEvent::ToolTip, at, deviceList()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(deviceList()->viewport(), &hover);
    QVERIFY(QToolTip::isVisible());
    // The tooltip actually shown, turned into plain text, must equal the expected lines joined
    // with newlines.
    QCOMPARE(toolTipAsPlainText(QToolTip::text()), expected.join('\n'));
}

// The badge goes on the row's icon, in every icon set, and only on a device
// on another network.
void TestDeviceDetails::badgeMarksOnlyDevicesOnAnotherNetwork() {
    showWithDevices({encodeDeviceReply("Near", ThisNetwork),
                     encodeDeviceReply("Far", OtherNetwork),
                     encodeDeviceReply("Also", {127, 0, 0, 6})});
    activate(window());
    // Clears the selection and the current index so no row is drawn highlighted; a highlight would
    // change the pixels that drawnRow compares.
    deviceList()->clearSelection();
    deviceList()->setCurrentIndex(QModelIndex());
    // Key(0) keeps the starting icon set. Ctrl+G and then Ctrl+M switch to the large and the small
    // pictures, so each pass checks one set.
    for (const auto& [key, picture] : {std::pair{Qt::Key(0), StartPicture},
                                       std::pair{Qt::Key_G, LargePicture},
                                       std::pair{Qt::Key_M, SmallPicture}}) {
        if (key != Qt::Key(0)) {
            QTest::keyClick(window(), key, Qt::ControlModifier);
        }
        // Renders the icon the model gives for the row through the fixture's drawn(), independent
        // of how the view paints it.
        const auto icon = [this](int row) { return drawn(rowIndex(row).data(Qt::DecorationRole).value<QIcon>()); };
        const QImage plain = drawn(QIcon(picture));
        QCOMPARE(icon(0), plain);
        QCOMPARE(icon(2), plain);
        const QImage marked = icon(1);
        QVERIFY2(marked != plain, qPrintable(picture));
        // The badge covers the lower right corner only: the rest is the picture.
        QCOMPARE(withoutBadgeCorner(marked), withoutBadgeCorner(plain));

        // A non-null image ensures the comparisons below do not pass just because two empty images
        // are equal.
        QVERIFY(!drawnRow(0).isNull());
        // Rows 0 and 2 have different captions, but the strip stops above the caption, so only the
        // icon is compared.
        QCOMPARE(drawnRow(0), drawnRow(2));
        QVERIFY2(drawnRow(1) != drawnRow(0), qPrintable(picture));
    }
}

void TestDeviceDetails::propertiesShowSelectedDevice_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reachability");
    // The extra field's expected cells as the table shows them: type, byte count, hex bytes, and
    // the text with each unprintable byte as '.'.
    QTest::addColumn<QStringList>("extraField");  // type, length, hex, text; empty: none
    QTest::newRow("first twin, File menu")
        << "File menu" << 0 << "127.0.0.5"
        << "On this network\n" + NotOwn << QStringList{"7", "4", "de ad 41 00", "..A."};
    // Alt+Return and Alt+Enter must both open Properties for the selected row.
    QTest::newRow("second twin, Alt+Return")
        << "Alt+Return" << 1 << "127.0.0.5"
        << "On this network\n" + NotOwn << QStringList{"7", "3", "01 54 7f", ".T."};
    // The keypad's Enter is the same key to a user.
    QTest::newRow("first twin, Alt+Enter")
        << "Alt+Enter" << 0 << "127.0.0.5"
        << "On this network\n" + NotOwn << QStringList{"7", "4", "de ad 41 00", "..A."};
    QTest::newRow("second twin, context menu")
        << "context menu" << 1 << "127.0.0.5"
        << "On this network\n" + NotOwn << QStringList{"7", "3", "01 54 7f", ".T."};
    // Far's reply has no extra field, so its table has only the address and name fields.
    QTest::newRow("another network, context menu") << "context menu" << 2 << "192.168.0.20"
                                                   << "On another network\n" + NotOpenOnLo << QStringList{};
}

void TestDeviceDetails::propertiesShowSelectedDevice() {
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(QString, address);
    QFETCH(QString, reachability);
    QFETCH(QStringList, extraField);
    showWithDevices(twinsAndFarDevice());
    // The twins' list rows are identical, so only the selection decides which device the dialog
    // shows.
    QCOMPARE(listedRows().value(0), listedRows().value(1));
    selectRow(row);
    trigger(how, findAction("propertiesAction"), row);
    // Opening Properties must not open the device's page.
    QVERIFY(browser_.urls.isEmpty());

    const QList<DevicePropertiesDialog*> shown = visibleProperties();
    // Exactly one dialog is visible: the action opens one for the selected device and no other.
    QCOMPARE(shown.size(), 1);
    DevicePropertiesDialog* dialog = shown.first();
    // The dialog is not modal, so the window stays usable while it is open.
    QVERIFY(!dialog->isModal());
    // A missing label reads "(none)", so the comparison fails with a readable value instead of
    // dereferencing null.
    const auto label = [dialog](const char* name) {
        auto* label = dialog->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("(none)");
    };
    const QString name = row < 2 ? QStringLiteral("Twin") : QStringLiteral("Far");
    QCOMPARE(dialog->windowTitle(), "Properties of " + name + " " + address);
    QCOMPARE(label("deviceName"), name);
    QCOMPARE(label("deviceAddress"), address);
    // The test's devices on this network are on lo: no link leads there.
    QCOMPARE(label("deviceLink"), address.startsWith("127.") ? NotOwn : "http://" + address);
    QCOMPARE(label("deviceInterface"), QStringLiteral("lo (127.0.0.0/8)"));
    QCOMPARE(label("deviceSender"), sender() + " (not the device's own address)");
    QCOMPARE(label("deviceReachability"), reachability);
    // The responder answers at once; the window reads the reply when the test
    // clock has moved past the pause after the request.
    QCOMPARE(label("deviceAnswered"), QString::number(lumivex::PauseAfterRequest.count()) + " ms after the request");

    auto* table = dialog->findChild<QTableWidget*>("fieldTable");
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 4);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column) {
        headers << table->horizontalHeaderItem(column)->text();
    }
    QCOMPARE(headers, (QStringList{"Type", "Length", "Hex", "Text"}));
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            cells << table->item(r, column)->text();
        }
        rows << cells;
    }
    // The address field: six bytes that are never read, then the address;
    // none of its bytes is printable.
    const QString addressHex = address == "127.0.0.5" ? QStringLiteral("7f 00 00 05") : QStringLiteral("c0 a8 00 14");
    QList<QStringList> expected{{"2", "10", "00 00 00 00 00 00 " + addressHex, ".........."}};
    if (!extraField.isEmpty()) {
        expected << extraField;
    }
    // The rows follow the reply's field order: the address field, then the extra field if any,
    // then the name field of type 12 ("Twin" is 4 bytes, "Far" is 3).
    expected << (row < 2 ? QStringList{"12", "4", "54 77 69 6e", "Twin"} : QStringList{"12", "3", "46 61 72", "Far"});
    QCOMPARE(rows, expected);

    // It reads the device once: a search that lists other devices leaves it as it was.
    responder().setReplies({encodeDeviceReply("Other", {127, 0, 0, 9})});
    findAction("browseAction")->trigger();
    finishSearch();
    QCOMPARE(label("deviceAddress"), address);
    QCOMPARE(table->rowCount(), expected.size());
}

void TestDeviceDetails::copyPutsAddressOrLinkOnClipboard_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("copied");
    // Ctrl+C copies the address; row 2 is Far, so the clipboard gets 192.168.0.20.
    QTest::newRow("Ctrl+C") << "Ctrl+C"
                            << "copyAddressAction" << 2 << "192.168.0.20";
    QTest::newRow("File menu, Copy Address") << "File menu"
                                             << "copyAddressAction" << 0 << "127.0.0.5";
    QTest::newRow("context menu, Copy Address") << "context menu"
                                                << "copyAddressAction" << 2 << "192.168.0.20";
    // Only Far has a link; Copy Link puts the http URL of its address on the clipboard.
    QTest::newRow("context menu, Copy Link") << "context menu"
                                             << "copyLinkAction" << 2 << "http://192.168.0.20";
}

void TestDeviceDetails::copyPutsAddressOrLinkOnClipboard() {
    QFETCH(QString, how);
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(QString, copied);
    showWithDevices(twinsAndFarDevice());
    // Seeds the clipboard so that a copy that did nothing leaves "before" and fails the
    // comparison.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    selectRow(row);
    // findAction takes the object name as a char pointer, so the column's QString is converted to
    // Latin-1 here.
    trigger(how, findAction(action.toLatin1().constData()), row);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    QVERIFY(browser_.urls.isEmpty());
    // Copying must neither open a page nor show Properties.
    QVERIFY(visibleProperties().isEmpty());
}

void TestDeviceDetails::withoutSelectionNothingIsCopiedOrShown() {
    showWithDevices(twinsAndFarDevice());
    deviceList()->clearSelection();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Keeps the status text so the test can check that the actions posted no message.
    const QString status = window()->statusText();
    // Triggers each action directly, bypassing its menu, with no row selected.
    for (const char* name : {"copyAddressAction", "copyLinkAction", "propertiesAction"}) {
        findAction(name)->trigger();
    }
    activate(window());
    deviceList()->setFocus();
    // The same actions reached through their keys must also do nothing without a selection.
    QTest::keySequence(deviceList(), QKeySequence(Qt::CTRL | Qt::Key_C));
    QTest::keySequence(deviceList(), QKeySequence(Qt::ALT | Qt::Key_Return));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(visibleProperties().isEmpty());
    QVERIFY(browser_.urls.isEmpty());
    QCOMPARE(window()->statusText(), status);
}

// The dialog is left open when the action returns; the list is written once
// a file is chosen in it.
void TestDeviceDetails::exportActionAsksForTheFileWithoutWaiting() {
    showWithDevices(twinsAndFarDevice());
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // The dates before and after the trigger bracket the call, so a run that crosses midnight
    // accepts either day in the proposed name.
    const QDate before = QDate::currentDate();
    findAction("exportAction")->trigger();
    const QDate after = QDate::currentDate();
    auto* dialog = window()->findChild<QFileDialog*>("exportDialog");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // A window-modal dialog lets trigger() return while the dialog is still visible, which these
    // checks rely on.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Export List"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    // CSV comes first among the filters, which makes it the choice when the user picks none.
    QCOMPARE(dialog->nameFilters(), (QStringList{"CSV files (*.csv)", "JSON files (*.json)"}));
    // It proposes a name with today's date: the day the action was triggered
    // on, which midnight may have ended while it ran.
    const QString proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    const QStringList days{QStringLiteral("devices-%1.csv").arg(before.toString(Qt::ISODate)),
                           QStringLiteral("devices-%1.csv").arg(after.toString(Qt::ISODate))};
    QVERIFY2(days.contains(proposed), qPrintable(proposed));
    const QString path = directory.filePath(QStringLiteral("devices.csv"));
    // Chooses a path inside the temporary directory, then accepts as the Save button would.
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // as Save does; QFileDialog keeps accept() protected
    QVERIFY(!visibleErrorBox());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file must hold exactly the CSV that deviceTableCsv produces for the window's listed
    // devices and interfaces.
    QCOMPARE(
        written.readAll(),
        QByteArray::fromStdString(lumivex::deviceTableCsv(window()->listedDevices(), window()->listedInterfaces())));
    // QTRY_VERIFY polls, because the dialog may be deleted only later, from the event loop.
    QTRY_VERIFY(!window()->findChild<QFileDialog*>("exportDialog"));
}

// A name typed without a suffix takes the chosen filter's (CSV's when none
// was chosen), and the list is written in that format.
void TestDeviceDetails::exportAddsTheChosenFiltersSuffix_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    // An empty filter means the test selects none, so the default CSV filter applies.
    QTest::newRow("the default filter") << QString() << "site.csv";
    QTest::newRow("JSON chosen") << "JSON files (*.json)"
                                 << "site.json";
    QTest::newRow("JSON, then CSV again") << "CSV files (*.csv)"
                                          << "site.csv";
}

void TestDeviceDetails::exportAddsTheChosenFiltersSuffix() {
    QFETCH(QString, filter);
    QFETCH(QString, written);
    showWithDevices(twinsAndFarDevice());
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    findAction("exportAction")->trigger();
    auto* dialog = window()->findChild<QFileDialog*>("exportDialog");
    QVERIFY(dialog);
    if (!filter.isEmpty()) {
        // Selects JSON first, then the row's filter. The last row therefore switches from JSON
        // back to CSV, and the JSON row picks JSON twice.
        for (const QString& chosen : {QStringLiteral("JSON files (*.json)"), filter}) {
            dialog->selectNameFilter(chosen);
            // The signal is emitted by hand, as the user's choice does.
            emit dialog->filterSelected(chosen);  // as the user's choice does
        }
    }
    dialog->selectFile(directory.filePath(QStringLiteral("site")));
    static_cast<QDialog*>(dialog)->accept();
    QVERIFY(!visibleErrorBox());
    // The directory holds exactly one file, with the suffix added; no file named plain "site" is
    // written.
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files), QStringList{written});
    QFile file(directory.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Picks the expected format from the suffix the export added.
    const std::string expected = written.endsWith(QLatin1String(".json"))
                                     ? lumivex::deviceTableJson(window()->listedDevices(), window()->listedInterfaces())
                                     : lumivex::deviceTableCsv(window()->listedDevices(), window()->listedInterfaces());
    QCOMPARE(file.readAll(), QByteArray::fromStdString(expected));
}

void TestDeviceDetails::exportWritesListedDevices_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("CSV") << "devices.csv";
    QTest::newRow("JSON") << "devices.json";
    // "DEVICES.CSV" checks that the extension is recognised in capitals and written as CSV.
    QTest::newRow("extension in capitals") << "DEVICES.CSV";
}

void TestDeviceDetails::exportWritesListedDevices() {
    QFETCH(QString, file);
    showWithDevices(twinsAndFarDevice());
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(file);
    {
        // Whatever was there is replaced.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older list that is much longer than the new one will be ..........................\n");
    }
    // Calls exportList directly, without the file dialog; it must report success and show no error
    // box.
    QVERIFY(window()->exportList(path));
    QVERIFY(!visibleErrorBox());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray contents = written.readAll();
    // The same text as the command-line tool writes for the listed devices.
    const std::string tool = file.endsWith(".json", Qt::CaseInsensitive)
                                 ? lumivex::deviceTableJson(window()->listedDevices(), window()->listedInterfaces())
                                 : lumivex::deviceTableCsv(window()->listedDevices(), window()->listedInterfaces());
    QCOMPARE(contents, QByteArray::fromStdString(tool));
    const QString senderPort = sender();

    // This check is case-sensitive, so "DEVICES.CSV" goes to the CSV branch along with
    // "devices.csv".
    if (file.endsWith(".json")) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(contents, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray devices = document.array();
        QCOMPARE(devices.size(), 3);
        // The expected members in alphabetical order, compared with the sorted keys of each device
        // object.
        const QStringList members{
            "address", "answeredMs", "fields", "interface", "name", "reachability", "sender", "url"};
        for (const QJsonValue& device : devices) {
            QStringList keys = device.toObject().keys();
            keys.sort();
            QCOMPARE(keys, members);
            QCOMPARE(device["interface"].toString(), QStringLiteral("lo"));
            QCOMPARE(device["sender"].toString(), senderPort);
        }
        QCOMPARE(devices[0]["name"].toString(), QStringLiteral("Twin"));
        // fields maps a field type, written as a string, to that field's bytes as lowercase hex
        // without spaces.
        QCOMPARE(devices[0]["fields"]["7"].toString(), QStringLiteral("dead4100"));
        QCOMPARE(devices[1]["fields"]["7"].toString(), QStringLiteral("01547f"));
        QCOMPARE(devices[1]["reachability"].toString(), QStringLiteral("this-network"));
        QCOMPARE(devices[2]["address"].toString(), QStringLiteral("192.168.0.20"));
        QCOMPARE(devices[2]["url"].toString(), QStringLiteral("http://192.168.0.20"));
        QCOMPARE(devices[2]["reachability"].toString(), QStringLiteral("other-network"));
    } else {
        // CSV lines end in CRLF.
        const QStringList lines = QString::fromUtf8(contents).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 5);  // header, three devices, the empty end after the last line end
        QCOMPARE(lines[0], QStringLiteral("name,address,url,interface,sender,reachability,answered_ms"));
        // The url column is empty for a device on this network. answered_ms comes last and is left
        // out of the comparison by startsWith.
        QVERIFY2(lines[1].startsWith("Twin,127.0.0.5,,lo," + senderPort + ",this-network,"), qPrintable(lines[1]));
        // The twins differ only in field 7, which the CSV does not carry, so their lines are
        // identical.
        QCOMPARE(lines[2], lines[1]);
        QVERIFY2(lines[3].startsWith("Far,192.168.0.20,http://192.168.0.20,lo," + senderPort + ",other-network,"),
                 qPrintable(lines[3]));
        QCOMPARE(lines[4], QString());
    }
}

void TestDeviceDetails::exportThatCannotBeWrittenWritesNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("icon");
    // In text, %1 is replaced with the full path passed to exportList.
    QTest::addColumn<QString>("text");  // %1: the path
    QTest::newRow("unknown extension") << "devices.txt" << int(QMessageBox::Warning)
                                       << "The list was not exported: the name of %1 ends in neither .csv nor .json. "
                                          "Choose a name ending in .csv for CSV or in .json for JSON.";
    QTest::newRow("no extension") << "devices" << int(QMessageBox::Warning)
                                  << "The list was not exported: the name of %1 ends in neither .csv nor .json. "
                                     "Choose a name ending in .csv for CSV or in .json for JSON.";
    // The parent directory is missing, so the write fails. The box is Critical and shows
    // strerror(ENOENT) decoded from the local 8-bit encoding.
    QTest::newRow("directory that does not exist")
        << "missing/devices.csv" << int(QMessageBox::Critical)
        << "The list could not be written to %1:\n" + QString::fromLocal8Bit(std::strerror(ENOENT));
}

void TestDeviceDetails::exportThatCannotBeWrittenWritesNothing() {
    QFETCH(QString, file);
    QFETCH(int, icon);
    QFETCH(QString, text);
    showWithDevices(twinsAndFarDevice());
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(file);
    QVERIFY(!window()->exportList(path));
    QMessageBox* box = visibleErrorBox();
    QVERIFY(box);
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(box->text(), text.arg(path));
    // The box shows plain text, so a path containing markup is shown literally.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // The directory must stay empty, hidden entries included, so a failed export leaves no partial
    // or temporary file.
    QCOMPARE(QDir(directory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

QTEST_MAIN(TestDeviceDetails)
#include "tst_devicedetails.moc"
