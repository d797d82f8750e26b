// SPDX-License-Identifier: MIT
// The main window driven through its real widgets, searching a responder on
// 127.0.0.1 with a clock that the tests move by hand.
#include "aboutdialog.h"
#include "mainwindow.h"
#include "searchanimation.h"
#include "searchdriver.h"
#include "testresponder.h"
#include "brokensocket.h"
#include "windowfixture.h"

#include <QAction>
#include <QDesktopServices>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

using lumivex::Millis;

// Drives the main window through its widgets, keys and menus, and checks what a user would see and
// what reaches the browser. Each test builds a window with the private WindowFixture helpers and
// lets the responder answer. It then moves clock() and calls searchDriver()->wakeUp(), so a search
// ends at a chosen moment, and reads rows, selection, status text, message boxes and handed-over
// URLs. init sends every http URL that QDesktopServices is asked to open into the UrlRecorder
// member, so no browser starts; cleanup removes that route and tears the fixture down. Each _data
// function fills a table that the test of the same name reads row by row through QFETCH, and the
// last two tests run QApplication::exec themselves to see when the program's loop ends.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::vector<Bytes>)

const QString NotASocket = QStringLiteral("Socket Error # 88\nSocket operation on non-socket.");

// The fixture is inherited privately so its helpers (window(), responder(), clock(),
// searchDriver(), showWithDevices and the rest) read as members here. QtTest runs the private
// slots in declaration order and calls init before and cleanup after each one, once per data row
// in the data-driven tests.
class TestMainWindow : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstSearchEndsBeforeWindowIsShown();
    void menusReadInOrder();
    void layout();
    void listKeepsItsRowsInPlace();
    void rowsShowDevicesInArrivalOrder_data();
    void rowsShowDevicesInArrivalOrder();
    void openHandsSelectedDeviceToBrowser_data();
    void openHandsSelectedDeviceToBrowser();
    void openUrlIsAlwaysTheDottedAddress_data();
    void openUrlIsAlwaysTheDottedAddress();
    void openWithoutSelectionLeavesHintThatStays_data();
    void openWithoutSelectionLeavesHintThatStays();
    void returnOnRowOpensSelectedDevice_data();
    void returnOnRowOpensSelectedDevice();
    void iconSetSwitchKeepsRowsAndSelection();
    void browseIsIgnoredWhileSearching();
    void openDuringSearchUsesListedRows();
    void searchErrorIsReportedAndNextBrowseWorks_data();
    void searchErrorIsReportedAndNextBrowseWorks();
    void firstSearchErrorStillShowsWindow();
    void closingEndsTheRunningSearch();
    void aboutBoxBlocksMainWindowWhileSearchGoesOn();
    void exitAndCloseBoxCloseTheWindow_data();
    void exitAndCloseBoxCloseTheWindow();
    void closingABoxNeverEndsTheProgram_data();
    void closingABoxNeverEndsTheProgram();

private:
    bool rowsShowPicture(const QString& picture) const;
    void expectLinkRefused();

    // Registered as the http URL handler, so every URL the window opens lands in its urls list
    // instead of a real browser; one object serves all tests.
    UrlRecorder browser_;
};

void TestMainWindow::init() {
    // The recorder outlives each test function, so URLs from an earlier test would otherwise show
    // up in this one's comparisons.
    browser_.urls.clear();
    // QDesktopServices calls the slot named "openUrl" on the recorder with the QUrl for any http
    // link opened while this is set.
    QDesktopServices::setUrlHandler("http", &browser_, "openUrl");
}

void TestMainWindow::cleanup() {
    // The route is removed before the fixture is torn down, so nothing opened during teardown
    // reaches the recorder.
    QDesktopServices::unsetUrlHandler("http");
    tearDown();
}

// Every row draws the picture; a device on another network has the badge
// over its lower right corner, so the rest of its icon is compared.
bool TestMainWindow::rowsShowPicture(const QString& picture) const {
    // Both sides pass through drawn() and the same corner mask, so a row and the reference compare
    // on identical terms; with no rows the loop never runs and the check holds.
    const QImage expected = withoutBadgeCorner(drawn(QIcon(picture)));
    for (int row = 0; row < deviceList()->model()->rowCount(); ++row) {
        if (withoutBadgeCorner(drawn(rowIndex(row).data(Qt::DecorationRole).value<QIcon>())) != expected) {
            return false;
        }
    }
    return true;
}

void TestMainWindow::firstSearchEndsBeforeWindowIsShown() {
    responder().setReplies({encodeDeviceReply("Roof-AP", {192, 168, 1, 20})});
    makeWindow();
    auto* animation = window()->findChild<SearchAnimation*>("searchAnimation");
    // The first search starts while the window is still hidden; the window appears only when that
    // search ends.
    window()->startFirstSearch();

    QVERIFY(window()->searching());
    QVERIFY(!window()->isVisible());
    QVERIFY(animation->active());
    QVERIFY(!animation->isHidden());
    QVERIFY(!findAction("browseAction")->isEnabled());
    // The responder has seen exactly one request from this search.
    QCOMPARE(responder().answerRequests(), 1);
    waitForReplies();
    // One millisecond short of the pause plus one receive timeout, so this wake-up must leave the
    // search running and the window hidden.
    clock().now += lumivex::PauseAfterRequest + lumivex::ReceiveTimeout - Millis{1};
    searchDriver()->wakeUp();
    QVERIFY(!window()->isVisible());

    // Another full receive timeout carries the clock past the limit, so this wake-up ends the
    // search and shows the window.
    clock().now += lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    QVERIFY(window()->isVisible());
    QVERIFY(!animation->active());
    QVERIFY(animation->isHidden());
    QVERIFY(findAction("browseAction")->isEnabled());
    QCOMPARE(listedRows(), QStringList{"Roof-AP 192.168.1.20"});
    QCOMPARE(selectedRow(), 0);
    QCOMPARE(window()->statusText(), QStringLiteral("Press F5 to search,Double click to config"));
    QCOMPARE(window()->windowTitle(), QStringLiteral("LUMIVEX AP/Bridge Configure"));
    // The window is centred for a 342 by 409 frame and clamped at 0; on a 1920 by 1080 screen the
    // expected position is (789, 335), and on a screen smaller than the frame the coordinates
    // become 0.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(window()->pos(),
             QPoint(std::max(0, (screen.width() - 342) / 2), std::max(0, (screen.height() - 409) / 2)));
}

// What a user reads in the menus, in order: each entry's text and the key
// it names, a separator as "-".
void TestMainWindow::menusReadInOrder() {
    showWithDevices({});
    // Shortcuts are written in portable text so the names match on any platform, and a tab joins
    // text and key as they appear in a menu entry.
    const auto entries = [](const QList<QAction*>& actions) {
        QStringList entries;
        for (const QAction* action : actions) {
            if (action->isSeparator()) {
                entries << QStringLiteral("-");
            } else if (action->shortcut().isEmpty()) {
                entries << action->text();
            } else {
                entries << action->text() + '\t' + action->shortcut().toString(QKeySequence::PortableText);
            }
        }
        return entries;
    };
    // Only the three top-level menu titles sit in the menu bar.
    QCOMPARE(entries(window()->menuBar()->actions()), (QStringList{"&File", "&View", "&About"}));
    QCOMPARE(entries(window()->findChild<QMenu*>("fileMenu")->actions()),
             (QStringList{"&Browse\tF5",
                          "&Open\tCtrl+O",
                          "&Properties...\tAlt+Return",
                          "&Copy Address\tCtrl+C",
                          "Expor&t List...",
                          "-",
                          "&Exit\tCtrl+X"}));
    QCOMPARE(entries(window()->findChild<QMenu*>("viewMenu")->actions()),
             (QStringList{"Lar&ge Image\tCtrl+G",
                          "S&mall Image\tCtrl+M",
                          "&Details",
                          "-",
                          "&Find...\tCtrl+F",
                          "&Keep Searching\tCtrl+K",
                          "&Notify Me"}));
    // The device menu repeats four entries of the File menu with the same keys, plus Copy Link,
    // which has no key.
    QCOMPARE(entries(window()->findChild<QMenu*>("deviceMenu")->actions()),
             (QStringList{"&Open\tCtrl+O", "&Copy Address\tCtrl+C", "Copy &Link", "&Properties...\tAlt+Return"}));
}

// The window is 334 by 363 pixels below its menu bar: the list fills it down
// to a status bar 24 pixels high, inside a one-pixel raised edge, and the
// search clip sits in the list's lower right part.
void TestMainWindow::layout() {
    showWithDevices({});
    const int menuHeight = window()->menuBar()->height();
    // The height is counted from the menu bar's actual height, since that varies with the style;
    // the status bar's 24 rows start at 339, giving 363.
    QCOMPARE(window()->size(), QSize(334, menuHeight + 363));
    const auto* statusBar = window()->findChild<QStatusBar*>("statusBar");
    QCOMPARE(statusBar->geometry(), QRect(0, menuHeight + 339, 334, 24));
    auto* listFrame = window()->findChild<QFrame*>("listFrame");
    // The frame takes the whole width and reaches down to the status bar's top edge, 339 pixels
    // with the numbers above.
    QCOMPARE(listFrame->geometry(), QRect(0, menuHeight, 334, statusBar->y() - menuHeight));
    // The list sits inside the frame's one-pixel edge on all four sides, so with a 334-pixel frame
    // it is 332 wide.
    QCOMPARE(deviceList()->geometry(), listFrame->rect().adjusted(1, 1, -1, -1));
    // Raised: lit along the top and left, shaded along the bottom and right.
    const QImage edge = listFrame->grab().toImage();
    const QPalette& palette = listFrame->palette();
    // The middle of each edge is sampled, away from the corners where lit and shaded lines meet.
    const int middleX = edge.width() / 2;
    const int middleY = edge.height() / 2;
    // Colours are compared by name (#rrggbb), so only the RGB values must match.
    QCOMPARE(QColor(edge.pixel(middleX, 0)).name(), palette.color(QPalette::Light).name());
    QCOMPARE(QColor(edge.pixel(0, middleY)).name(), palette.color(QPalette::Light).name());
    QCOMPARE(QColor(edge.pixel(middleX, edge.height() - 1)).name(), palette.color(QPalette::Dark).name());
    QCOMPARE(QColor(edge.pixel(edge.width() - 1, middleY)).name(), palette.color(QPalette::Dark).name());
    auto* animation = window()->findChild<QWidget*>("searchAnimation");
    QCOMPARE(animation->parentWidget(), listFrame);
    // The geometry is relative to the list frame: the clip spans x 187 to 266 and y 197 to 246 of
    // the 334 by 339 frame.
    QCOMPARE(animation->geometry(), QRect(187, 197, 80, 50));
}

// The rows are icons over their captions; a drag moves none of them, a click
// with Ctrl selects one row only, and no key or click edits a caption.
void TestMainWindow::listKeepsItsRowsInPlace() {
    showWithDevices({encodeDeviceReply("A", {127, 0, 0, 1}), encodeDeviceReply("B", {127, 0, 0, 2})});
    activate(window());
    QWidget* viewport = deviceList()->viewport();
    const QRect first = deviceList()->visualRect(rowIndex(0));
    const QRect second = deviceList()->visualRect(rowIndex(1));
    // In icon mode the two rows stand side by side on one line, the first wholly left of the
    // second.
    QCOMPARE(first.top(), second.top());
    QVERIFY(first.right() < second.left());

    // The icon, 32 pixels square, is drawn at the top of the row, centred
    // over the caption under it.
    deviceList()->setCurrentIndex(QModelIndex());
    const QImage row = viewport->grab(first).toImage().convertToFormat(QImage::Format_RGB32);
    // The reference icon is painted over the list's Base colour so its transparent pixels match
    // what the list draws behind them.
    QImage icon(MainWindow::IconSize, QImage::Format_RGB32);
    icon.fill(deviceList()->palette().color(QPalette::Base));
    {
        QPainter painter(&icon);
        painter.drawImage(0, 0, drawn(rowIndex(0).data(Qt::DecorationRole).value<QIcon>()));
    }
    std::optional<QPoint> iconAt;
    // Only the top nine pixel rows are tried as the icon's top, each at every x where the icon
    // still fits inside the row.
    for (int y = 0; y <= 8 && !iconAt; ++y) {
        for (int x = 0; x + icon.width() <= row.width() && !iconAt; ++x) {
            if (row.copy(QRect(QPoint(x, y), icon.size())) == icon) {
                iconAt = QPoint(x, y);
            }
        }
    }
    QVERIFY2(iconAt, "the icon is not drawn at the top of the row");
    // Centred to within a pixel: in an 80-pixel row a 32-pixel icon found at x 24 gives 24 + 16 -
    // 40 = 0.
    QVERIFY(std::abs(iconAt->x() + icon.width() / 2 - row.width() / 2) <= 1);
    // Everything below the icon is the caption area, and any pixel there that differs from Base
    // counts as a drawn caption.
    const int captionTop = iconAt->y() + icon.height();
    const QImage caption = row.copy(0, captionTop, row.width(), row.height() - captionTop);
    const QRgb background = deviceList()->palette().color(QPalette::Base).rgb();
    bool captionDrawn = false;
    for (int y = 0; y < caption.height() && !captionDrawn; ++y) {
        for (int x = 0; x < caption.width() && !captionDrawn; ++x) {
            captionDrawn = caption.pixel(x, y) != background;
        }
    }
    QVERIFY2(captionDrawn, "no caption under the icon");

    // A drag of 120 by 60 pixels that starts on the first row.
    QTest::mousePress(viewport, Qt::LeftButton, {}, first.center());
    QTest::mouseMove(viewport, first.center() + QPoint(120, 60));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, first.center() + QPoint(120, 60));
    QCOMPARE(deviceList()->visualRect(rowIndex(0)), first);
    QCOMPARE(deviceList()->visualRect(rowIndex(1)), second);
    QCOMPARE(listedRows(), (QStringList{"A 127.0.0.1", "B 127.0.0.2"}));

    selectRow(0);
    // Ctrl-click on the second row, then Shift-click back on the first; the list must never hold
    // two selected rows.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, second.center());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, first.center());
    QCOMPARE(deviceList()->selectionModel()->selectedIndexes().size(), 1);

    deviceList()->setFocus();
    // F2 and then a plain letter are the usual ways to start editing a list caption; neither may
    // open a line edit or change a row's text.
    QTest::keyClick(deviceList(), Qt::Key_F2);
    QTest::keyClick(deviceList(), Qt::Key_X);
    QVERIFY(viewport->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(listedRows(), (QStringList{"A 127.0.0.1", "B 127.0.0.2"}));
}

void TestMainWindow::rowsShowDevicesInArrivalOrder_data() {
    QTest::addColumn<std::vector<Bytes>>("replies");
    QTest::addColumn<QStringList>("rows");
    const Bytes a = encodeDeviceReply("Roof-AP", {192, 168, 1, 20});
    const Bytes b = encodeDeviceReply("Barn", {10, 0, 0, 7});
    const Bytes c = encodeDeviceReply("Gate", {172, 16, 0, 1});
    QTest::newRow("none") << std::vector<Bytes>{} << QStringList{};
    // The second copy of reply a is dropped and the first copy keeps its place ahead of b and c.
    QTest::newRow("repeat dropped, order kept")
        << std::vector<Bytes>{a, b, a, c} << QStringList{"Roof-AP 192.168.1.20", "Barn 10.0.0.7", "Gate 172.16.0.1"};
    // A four-byte datagram that is not a device reply is skipped, and the reply after it is still
    // listed.
    QTest::newRow("not a reply ignored") << std::vector<Bytes>{{0x02, 0x00, 0x00, 0x00}, b}
                                         << QStringList{"Barn 10.0.0.7"};
    // Tags in a name are shown as the literal characters, not rendered.
    QTest::newRow("markup stays text") << std::vector<Bytes>{encodeDeviceReply("<b>AP</b><img src=x>", {1, 2, 3, 4})}
                                       << QStringList{"<b>AP</b><img src=x> 1.2.3.4"};
    QTest::newRow("UTF-8 name") << std::vector<Bytes>{encodeDeviceReply("B\xC3\xBCro", {1, 2, 3, 4})}
                                << QStringList{QString::fromUtf8("B\xC3\xBCro 1.2.3.4")};
    // 0xE9 alone is not valid UTF-8, so the name is read as Latin-1 and each 0xE9 becomes é,
    // written in UTF-8 in the expected text.
    QTest::newRow("invalid UTF-8 as Latin-1") << std::vector<Bytes>{encodeDeviceReply("\xE9t\xE9", {1, 2, 3, 4})}
                                              << QStringList{QString::fromUtf8("\xC3\xA9t\xC3\xA9 1.2.3.4")};
    // The newline, the escape byte and the three-byte override character each become U+FFFD, while
    // the printable "[2J" stays; the expected literal is split after \xBD so the following "b" is
    // not read into that hex escape.
    QTest::newRow("controls and overrides neutralised")
        << std::vector<Bytes>{encodeDeviceReply("a\nb\x1b[2J\xE2\x80\xAE", {1, 2, 3, 4})}
        << QStringList{QString::fromUtf8("a\xEF\xBF\xBD"
                                         "b\xEF\xBF\xBD[2J\xEF\xBF\xBD 1.2.3.4")};
    // A name filling all 64 bytes with no terminating zero is kept whole.
    QTest::newRow("64 bytes without end") << std::vector<Bytes>{encodeDeviceReply(std::string(64, 'N'), {9, 9, 9, 9})}
                                          << QStringList{QString(64, 'N') + " 9.9.9.9"};
    // From a 100-byte name only the first 64 bytes are listed.
    QTest::newRow("longer than 64 bytes: 64 kept")
        << std::vector<Bytes>{encodeDeviceReply(std::string(100, 'L'), {9, 9, 9, 9})}
        << QStringList{QString(64, 'L') + " 9.9.9.9"};
    QTest::newRow("64 Latin-1 bytes without end")
        << std::vector<Bytes>{encodeDeviceReply(std::string(64, '\xE9'), {9, 9, 9, 9})}
        << QStringList{QString(64, QChar(0xE9)) + " 9.9.9.9"};
    // 63 letters plus the two bytes of é make 65 bytes; the cut at 64 leaves only the first byte
    // of é, and that lone byte is dropped rather than shown.
    QTest::newRow("UTF-8 character cut at byte 64 is dropped")
        << std::vector<Bytes>{encodeDeviceReply(std::string(63, 'a') + "\xC3\xA9", {9, 9, 9, 9})}
        << QStringList{QString(63, 'a') + " 9.9.9.9"};
    // The length 8 is given so the std::string keeps the embedded zero byte; the name ends there
    // and "<i>CD" never appears.
    QTest::newRow("zero byte ends the name")
        << std::vector<Bytes>{encodeDeviceReply(std::string("AB\0<i>CD", 8), {1, 2, 3, 4})}
        << QStringList{"AB 1.2.3.4"};
}

void TestMainWindow::rowsShowDevicesInArrivalOrder() {
    QFETCH(std::vector<Bytes>, replies);
    QFETCH(QStringList, rows);
    showWithDevices(replies);
    QCOMPARE(listedRows(), rows);
    // After a search the first row is selected; with no rows nothing is, and selectedRow() gives
    // -1.
    QCOMPARE(selectedRow(), rows.isEmpty() ? -1 : 0);
    QVERIFY(rowsShowPicture(StartPicture));
}

void TestMainWindow::openHandsSelectedDeviceToBrowser_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("url");
    // Row -1 means no click at all, so Ctrl+O must act on the first row, which a search leaves
    // selected.
    QTest::newRow("first row, Ctrl+O without a click") << -1 << "Ctrl+O"
                                                       << "http://192.168.1.20";
    // 15 characters, the longest a dotted address can be.
    QTest::newRow("longest address, menu") << 1 << "menu"
                                           << "http://223.255.255.255";
    // An address that cannot be the device's own: no browser, a message why.
    QTest::newRow("zero address, double-click") << 2 << "double-click"
                                                << "";
    QTest::newRow("broadcast address, Ctrl+O") << 3 << "Ctrl+O"
                                               << "";
    QTest::newRow("loopback address, menu") << 4 << "menu"
                                            << "";
}

void TestMainWindow::openHandsSelectedDeviceToBrowser() {
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QString, url);
    showWithDevices({encodeDeviceReply("Roof-AP", {192, 168, 1, 20}),
                     encodeDeviceReply("Top", {223, 255, 255, 255}),
                     encodeDeviceReply("Zero", {0, 0, 0, 0}),
                     encodeDeviceReply("All", {255, 255, 255, 255}),
                     encodeDeviceReply("Here", {127, 0, 0, 1})});
    activate(window());
    QWidget* viewport = deviceList()->viewport();
    // Only rows 0 and up are clicked; the test then checks the click made that row the selected
    // one.
    if (row >= 0) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, deviceList()->visualRect(rowIndex(row)).center());
        QCOMPARE(selectedRow(), row);
    }
    if (how == "Ctrl+O") {
        QTest::keyClick(window(), Qt::Key_O, Qt::ControlModifier);
    } else if (how == "menu") {
        findAction("openAction")->trigger();
    } else {
        // The double-click lands on the same row that was just clicked.
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, deviceList()->visualRect(rowIndex(row)).center());
    }
    if (url.isEmpty()) {
        expectLinkRefused();
        return;
    }
    QCOMPARE(browser_.urls, QList<QUrl>{QUrl(url)});
    // The URL's text form must be exactly as long as the expected string, so nothing is appended
    // to what the browser receives.
    QCOMPARE(browser_.urls.first().toString().size(), url.size());
}

// No browser is started, and a message says why, in words.
void TestMainWindow::expectLinkRefused() {
    QVERIFY(browser_.urls.isEmpty());
    // The refusal box is looked up by object name among the window's children.
    auto* box = window()->findChild<QMessageBox*>("linkMessage");
    QVERIFY(box != nullptr);
    QCOMPARE(box->text(), QStringLiteral("this address cannot be a device's own"));
    // Closed here so the box does not stay open into the rest of the test.
    box->close();
}

// Whatever a device puts in its name or address field, the browser gets
// "http://" and four decimal numbers taken from address bytes 6 to 9.
void TestMainWindow::openUrlIsAlwaysTheDottedAddress_data() {
    QTest::addColumn<Bytes>("reply");
    QTest::addColumn<QString>("url");
    // Builds a reply by hand, with a two-letter name and an address field of any length; the
    // fourth byte is set to the count of bytes after the first four.
    const auto withAddressField = [](std::initializer_list<std::uint8_t> field) {
        Bytes reply{0x01,
                    0x00,
                    0x00,
                    0x00,
                    lumivex::NameFieldType,
                    0x00,
                    0x02,
                    'A',
                    'P',
                    lumivex::AddressFieldType,
                    0x00,
                    static_cast<std::uint8_t>(field.size())};
        reply.insert(reply.end(), field);
        // With a 4-byte field the reply is 16 bytes and byte 3 becomes 12; with the 12-byte field
        // it is 24 bytes and byte 3 becomes 20.
        reply[3] = static_cast<std::uint8_t>(reply.size() - 4);
        return reply;
    };
    // Characters that would change a URL's host, port or path stay in the name and never reach the
    // handed URL.
    QTest::newRow("URL-like name") << encodeDeviceReply("x@evil.example:80/#?", {10, 0, 0, 7}) << "http://10.0.0.7";
    QTest::newRow("markup and controls in the name")
        << encodeDeviceReply("<b>x</b>\r\n\x1b", {172, 16, 0, 1}) << "http://172.16.0.1";
    QTest::newRow("64-byte name") << encodeDeviceReply(std::string(64, '9'), {1, 2, 3, 4}) << "http://1.2.3.4";
    // A 4-byte field does not reach bytes 6 to 9, so the address reads as zeros and Open is
    // refused.
    QTest::newRow("address field too short: zeros, no link") << withAddressField({192, 168, 1, 20}) << "";
    // Bytes 6 to 9 of this 12-byte field are 192, 168, 1, 20; the leading zeros and trailing 255s
    // are ignored.
    QTest::newRow("address field longer: bytes 6 to 9")
        << withAddressField({0, 0, 0, 0, 0, 0, 192, 168, 1, 20, 255, 255}) << "http://192.168.1.20";
    // Only a name field: byte 3 is 5, the nine bytes less the first four, and with no address
    // there is nothing to open.
    QTest::newRow("no address field") << Bytes{0x01, 0x00, 0x00, 0x05, lumivex::NameFieldType, 0x00, 0x02, 'A', 'P'}
                                      << "";
}

void TestMainWindow::openUrlIsAlwaysTheDottedAddress() {
    QFETCH(Bytes, reply);
    QFETCH(QString, url);
    showWithDevices({reply});
    findAction("openAction")->trigger();
    if (url.isEmpty()) {
        expectLinkRefused();
        return;
    }
    QCOMPARE(browser_.urls.size(), 1);
    const QString handed = browser_.urls.first().toString();
    QCOMPARE(handed, url);
    static const QRegularExpression dotted(
        QStringLiteral("^http://(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])){3}$"));
    QVERIFY2(dotted.match(handed).hasMatch(), qPrintable(handed));
}

void TestMainWindow::openWithoutSelectionLeavesHintThatStays_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+O") << "Ctrl+O";
    QTest::newRow("menu") << "menu";
    QTest::newRow("double-click on empty list") << "double-click";
}

void TestMainWindow::openWithoutSelectionLeavesHintThatStays() {
    QFETCH(QString, how);
    showWithDevices({});
    activate(window());
    if (how == "Ctrl+O") {
        QTest::keyClick(window(), Qt::Key_O, Qt::ControlModifier);
    } else if (how == "menu") {
        findAction("openAction")->trigger();
    } else {
        // This point lies in empty list space, since the list has no rows.
        QTest::mouseDClick(deviceList()->viewport(), Qt::LeftButton, {}, QPoint(150, 200));
    }
    const QString hint = QStringLiteral("Please Double Click the items listed!");
    QCOMPARE(window()->statusText(), hint);
    QVERIFY(browser_.urls.isEmpty());

    // A later search that fills the list must not replace the hint in the status bar.
    responder().setReplies({encodeDeviceReply("Barn", {10, 0, 0, 7})});
    QTest::keyClick(window(), Qt::Key_F5);
    QVERIFY(window()->searching());
    finishSearch();
    QCOMPARE(listedRows(), QStringList{"Barn 10.0.0.7"});
    QCOMPARE(window()->statusText(), hint);
}

// Return (or Enter) on the list opens the selected row's device, once.
void TestMainWindow::returnOnRowOpensSelectedDevice_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("url");
    QTest::newRow("Return on the first row") << Qt::Key_Return << 0 << "http://10.0.0.7";
    QTest::newRow("Return on a row picked with the arrow key") << Qt::Key_Return << 1 << "http://172.16.0.1";
    QTest::newRow("Enter on a row picked with the arrow key") << Qt::Key_Enter << 1 << "http://172.16.0.1";
}

void TestMainWindow::returnOnRowOpensSelectedDevice() {
    QFETCH(Qt::Key, key);
    QFETCH(int, row);
    QFETCH(QString, url);
    showWithDevices({encodeDeviceReply("Barn", {10, 0, 0, 7}), encodeDeviceReply("Gate", {172, 16, 0, 1})});
    activate(window());
    deviceList()->setFocus();
    // In icon mode the rows stand side by side, so the Right arrow moves the selection from row to
    // row.
    for (int step = 0; step < row; ++step) {
        QTest::keyClick(deviceList(), Qt::Key_Right);
    }
    QCOMPARE(selectedRow(), row);
    QTest::keyClick(deviceList(), key);
    QCOMPARE(browser_.urls, QList<QUrl>{QUrl(url)});
    // The status bar keeps its normal text; opening a selected row leaves no hint behind.
    QCOMPARE(window()->statusText(), QStringLiteral("Press F5 to search,Double click to config"));
}

void TestMainWindow::iconSetSwitchKeepsRowsAndSelection() {
    // The check below tells the sets apart only while their pictures differ.
    QVERIFY(drawn(QIcon(StartPicture)) != drawn(QIcon(LargePicture)));
    QVERIFY(drawn(QIcon(LargePicture)) != drawn(QIcon(SmallPicture)));
    QVERIFY(drawn(QIcon(SmallPicture)) != drawn(QIcon(StartPicture)));
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1}),
                     encodeDeviceReply("B", {2, 2, 2, 2}),
                     encodeDeviceReply("C", {3, 3, 3, 3})});
    activate(window());
    selectRow(1);
    const QStringList rows = listedRows();
    QVERIFY(rowsShowPicture(StartPicture));
    // Pressing Ctrl+M twice shows that choosing the set already shown changes nothing; each step
    // must keep rows, selection, icon mode and 32-pixel icons.
    for (const auto& [key, picture] : {std::pair{Qt::Key_G, LargePicture},
                                       std::pair{Qt::Key_M, SmallPicture},
                                       std::pair{Qt::Key_M, SmallPicture},
                                       std::pair{Qt::Key_G, LargePicture}}) {
        QTest::keyClick(window(), key, Qt::ControlModifier);
        QVERIFY2(rowsShowPicture(picture), qPrintable(picture));
        QCOMPARE(listedRows(), rows);
        QCOMPARE(selectedRow(), 1);
        QCOMPARE(deviceList()->viewMode(), QListView::IconMode);
        QCOMPARE(deviceList()->iconSize(), QSize(32, 32));
    }
    // A new search keeps the set chosen last rather than going back to the start picture.
    findAction("browseAction")->trigger();
    finishSearch();
    QVERIFY(rowsShowPicture(LargePicture));
}

void TestMainWindow::browseIsIgnoredWhileSearching() {
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1})});
    activate(window());
    QTest::keyClick(window(), Qt::Key_F5);
    QVERIFY(window()->searching());
    // A second F5 and a direct browse() call while the search runs must send no further request,
    // so the responder still counts one.
    QTest::keyClick(window(), Qt::Key_F5);
    window()->browse();
    QCOMPARE(responder().answerRequests(), 1);
    waitForReplies();
    finishSearch();
    QCOMPARE(listedRows(), QStringList{"A 1.1.1.1"});
}

// While a search refills its table, the rows and Open still belong to the last one.
void TestMainWindow::openDuringSearchUsesListedRows() {
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1}), encodeDeviceReply("B", {2, 2, 2, 2})});
    responder().setReplies({encodeDeviceReply("C", {3, 3, 3, 3})});
    findAction("browseAction")->trigger();
    responder().answerRequests();
    waitForReplies();
    // Past the pause but within the receive time, so the search is still collecting replies when
    // Open is used.
    clock().now += lumivex::PauseAfterRequest;
    searchDriver()->wakeUp();
    QVERIFY(window()->searching());
    selectRow(1);
    // Open still uses the rows listed before the search, so row 1 opens B's address and not the
    // new device's.
    findAction("openAction")->trigger();
    QCOMPARE(browser_.urls, QList<QUrl>{QUrl("http://2.2.2.2")});

    // Once the receive time passes, the search ends and its one device replaces the listed rows.
    clock().now += lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    QCOMPARE(listedRows(), QStringList{"C 3.3.3.3"});
    findAction("openAction")->trigger();
    QCOMPARE(browser_.urls.last(), QUrl("http://3.3.3.3"));
}

void TestMainWindow::searchErrorIsReportedAndNextBrowseWorks_data() {
    QTest::addColumn<bool>("failSend");
    QTest::newRow("send fails") << true;
    QTest::newRow("receive fails after a reply") << false;
}

void TestMainWindow::searchErrorIsReportedAndNextBrowseWorks() {
    QFETCH(bool, failSend);
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1})});
    // Saved to check later that the next search sends from the same local port after the error.
    const std::uint16_t localPort = window()->endpoint().localPort();
    responder().setReplies({encodeDeviceReply("B", {2, 2, 2, 2})});
    {
        // The BrokenSocket lives only inside this block, so the Browse after the box is closed
        // runs without it.
        std::unique_ptr<BrokenSocket> broken;
        if (failSend) {
            broken = std::make_unique<BrokenSocket>(window()->endpoint().fd());
            findAction("browseAction")->trigger();
        } else {
            // The reply from B arrives and the pause passes before the socket is broken, so the
            // failure comes on a later receive.
            findAction("browseAction")->trigger();
            responder().answerRequests();
            waitForReplies();
            clock().now += lumivex::PauseAfterRequest;
            searchDriver()->wakeUp();
            broken = std::make_unique<BrokenSocket>(window()->endpoint().fd());
            clock().now += Millis{500};
            searchDriver()->wakeUp();
        }
        // Either failure ends the search at once.
        QVERIFY(!window()->searching());
    }
    QMessageBox* box = visibleErrorBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("LUMIVEX AP/BRIDGE "));
    QCOMPARE(box->text(), NotASocket);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    QVERIFY(window()->findChild<QWidget*>("searchAnimation")->isHidden());
    // The list shows what the failed search had stored, and Open reads the same.
    QCOMPARE(listedRows(), failSend ? QStringList{} : QStringList{"B 2.2.2.2"});
    box->button(QMessageBox::Ok)->click();

    responder().setReplies({encodeDeviceReply("C", {3, 3, 3, 3})});
    findAction("browseAction")->trigger();
    finishSearch();
    QCOMPARE(listedRows(), QStringList{"C 3.3.3.3"});
    // The responder saw the last request come from the port saved before the failure.
    QCOMPARE(responder().lastSenderPort(), localPort);
    QVERIFY(!visibleErrorBox());
}

// Closing the window ends the search it runs at once: the program ends with
// its window, not when the search would have.
void TestMainWindow::closingEndsTheRunningSearch() {
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1})});
    responder().setReplies({encodeDeviceReply("B", {2, 2, 2, 2})});
    findAction("browseAction")->trigger();
    QVERIFY(window()->searching());
    // close() returns true, so the window accepted the close while searching.
    QVERIFY(window()->close());
    QVERIFY(!window()->searching());
    // Nothing of it comes after.
    responder().answerRequests();
    waitForReplies();
    // Time runs past the whole search, and the reply from B has arrived, yet the list stays as it
    // was before Browse.
    clock().now += lumivex::PauseAfterRequest + lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    QCOMPARE(listedRows(), QStringList{"A 1.1.1.1"});
}

void TestMainWindow::firstSearchErrorStillShowsWindow() {
    makeWindow();
    {
        // The descriptor is broken only while the first search starts.
        BrokenSocket broken(window()->endpoint().fd());
        window()->startFirstSearch();
    }
    QVERIFY(!window()->searching());
    QMessageBox* box = visibleErrorBox();
    QVERIFY(box);
    QCOMPARE(box->text(), NotASocket);
    // While the error box is up the window stays hidden; clicking OK shows it, with an empty list.
    QVERIFY(!window()->isVisible());
    box->button(QMessageBox::Ok)->click();
    QVERIFY(window()->isVisible());
    QCOMPARE(listedRows(), QStringList{});
}

void TestMainWindow::aboutBoxBlocksMainWindowWhileSearchGoesOn() {
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1})});
    // The box is a child of the window and is handed to it as the dialog that the About action
    // shows.
    AboutDialog aboutBox(window());
    window()->setAboutDialog(&aboutBox);
    activate(window());
    responder().setReplies({encodeDeviceReply("B", {2, 2, 2, 2})});
    // The search starts before the About box opens, so it runs on behind the box.
    QTest::keyClick(window(), Qt::Key_F5);
    findAction("aboutAction")->trigger();
    QVERIFY(aboutBox.isVisible());
    QVERIFY(aboutBox.isModal());
    activate(&aboutBox);
    selectRow(0);
    // Each key is sent to the box and to the window. None may act: no URL is opened (Ctrl+O), the
    // window stays open (Ctrl+X), the rows keep the start picture (Ctrl+G), and F5 adds no
    // request.
    for (QWidget* target : {static_cast<QWidget*>(&aboutBox), static_cast<QWidget*>(window())}) {
        QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_F5);
    }
    QVERIFY(browser_.urls.isEmpty());
    QVERIFY(window()->isVisible());
    QVERIFY(rowsShowPicture(StartPicture));

    // The search goes on behind the box and its list appears when it ends.
    finishSearch();
    QCOMPARE(listedRows(), QStringList{"B 2.2.2.2"});
    // Two requests in all are seen by the responder, so the F5 presses made under the box sent
    // none.
    QCOMPARE(responder().requestsSeen(), 2);
    QVERIFY(aboutBox.isVisible());
    // Return closes the About box.
    QTest::keyClick(&aboutBox, Qt::Key_Return);
    QVERIFY(!aboutBox.isVisible());
}

void TestMainWindow::exitAndCloseBoxCloseTheWindow_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("searching");
    QTest::newRow("Ctrl+X") << "Ctrl+X" << false;
    QTest::newRow("close box") << "close box" << false;
    // Ctrl+X must also close the window while a search is running.
    QTest::newRow("Ctrl+X during a search") << "Ctrl+X" << true;
}

// The application's own loop runs, as in main(); the window closes from it,
// and the loop ends with 0 because that was the last window that counts.
void TestMainWindow::exitAndCloseBoxCloseTheWindow() {
    QFETCH(QString, how);
    QFETCH(bool, searching);
    showWithDevices({});
    activate(window());
    if (searching) {
        findAction("browseAction")->trigger();
    }
    // Records the signal QGuiApplication emits when its last counted window closes.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // A zero-delay timer fires only once exec() below has started the loop, so the window is
    // closed from inside the running loop.
    QTimer::singleShot(0, window(), [&] {
        if (how == "Ctrl+X") {
            QTest::keyClick(window(), Qt::Key_X, Qt::ControlModifier);
        } else {
            // Closing through the window handle goes the way a click on the title bar's close box
            // would.
            window()->windowHandle()->close();
        }
        if (lastClosed.isEmpty()) {
            // Without this, a close that never happened would leave exec() running and the test
            // hanging; the exit code 1 then fails the comparison below.
            QCoreApplication::exit(1);  // nothing would end the loop
        }
    });
    // The loop ends with 0 when the last counted window closes.
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(lastClosed.count(), 1);
    QVERIFY(!window()->isVisible());
}

void TestMainWindow::closingABoxNeverEndsTheProgram_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("how");
    QTest::newRow("About, OK") << "about"
                               << "OK";
    QTest::newRow("About, close box") << "about"
                                      << "close box";
    QTest::newRow("error after Browse, OK") << "error"
                                            << "OK";
    QTest::newRow("error after Browse, close box") << "error"
                                                   << "close box";
    QTest::newRow("error before the window is shown, OK") << "first error"
                                                          << "OK";
    QTest::newRow("error before the window is shown, close box") << "first error"
                                                                 << "close box";
}

// The box closes from the application's own loop; on the loop's next pass
// the program must still run, with the window on screen, until the window
// itself closes.
void TestMainWindow::closingABoxNeverEndsTheProgram() {
    QFETCH(QString, box);
    QFETCH(QString, how);
    // Made without a parent; the About rows give it the window as parent later, and the error rows
    // never use it.
    AboutDialog aboutBox;
    QWidget* shown = nullptr;
    if (box == "first error") {
        makeWindow();
        BrokenSocket broken(window()->endpoint().fd());
        window()->startFirstSearch();
        // The descriptor stays broken until the end of this block, after the box has been picked
        // up.
        shown = visibleErrorBox();
        QVERIFY(!window()->isVisible());
    } else {
        showWithDevices({});
        if (box == "about") {
            // Passing the box's own flags keeps it a separate dialog window while it becomes the
            // main window's child.
            aboutBox.setParent(window(), aboutBox.windowFlags());
            window()->setAboutDialog(&aboutBox);
            findAction("aboutAction")->trigger();
            shown = &aboutBox;
        } else {
            BrokenSocket broken(window()->endpoint().fd());
            findAction("browseAction")->trigger();
            shown = visibleErrorBox();
        }
    }
    QVERIFY(shown && shown->isVisible());

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool runningAfterBox = false;
    // The outer timer closes the box from inside the loop; the inner one runs on the loop's next
    // pass and records whether the program is still running with the window shown.
    QTimer::singleShot(0, window(), [&] {
        if (how == "OK") {
            QTest::keyClick(shown, Qt::Key_Return);
        } else {
            shown->windowHandle()->close();
        }
        QTimer::singleShot(0, window(), [&] {
            runningAfterBox = lastClosed.isEmpty() && window()->isVisible();
            // The window is then closed on purpose, which is what should end the loop with 0.
            window()->close();
            if (lastClosed.isEmpty()) {
                QCoreApplication::exit(1);  // nothing would end the loop
            }
        });
    });
    // 0 means the loop ended through lastWindowClosed and not through the fallback exit(1).
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(runningAfterBox);
    QCOMPARE(lastClosed.count(), 1);
    // Afterwards neither an error box nor the About box is still on screen.
    QVERIFY(!visibleErrorBox());
    QVERIFY(!aboutBox.isVisible());
}

// Creates the QApplication that the exec() tests and the widgets need and runs every test slot;
// the moc include that follows supplies the code for this file's Q_OBJECT class.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
