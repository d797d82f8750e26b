// The main window driven through its real widgets, searching a responder on
// 127.0.0.1 with a clock that the tests move by hand.
#include "aboutdialog.h"
#include "mainwindow.h"
#include "imagelist.h"
#include "searchanimation.h"
#include "searchdriver.h"
#include "testresponder.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <poll.h>
#include <unistd.h>

#include <memory>

using lumivex::Millis;

Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::vector<Bytes>)

// Stands in for the desktop's browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl& url) { urls << url; }
};

// Puts a pipe in place of the endpoint's socket, so that sending and
// receiving fail as a broken network would; the socket comes back after.
class BrokenSocket {
public:
    explicit BrokenSocket(int fd) : fd_(fd), saved_(::dup(fd)) {
        int ends[2];
        if (::pipe(ends) == 0) {
            ::dup2(ends[0], fd_);
            ::close(ends[0]);
            ::close(ends[1]);
        }
    }
    ~BrokenSocket() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    BrokenSocket(const BrokenSocket&) = delete;
    BrokenSocket& operator=(const BrokenSocket&) = delete;

private:
    int fd_;
    int saved_;
};

const QString NotASocket = QStringLiteral("Socket Error # 88\nSocket operation on non-socket.");

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstSearchEndsBeforeWindowIsShown();
    void layoutAndMenus_data();
    void layoutAndMenus();
    void rowsShowDevicesInArrivalOrder_data();
    void rowsShowDevicesInArrivalOrder();
    void openHandsSelectedDeviceToBrowser_data();
    void openHandsSelectedDeviceToBrowser();
    void openUrlIsAlwaysTheDottedAddress_data();
    void openUrlIsAlwaysTheDottedAddress();
    void openWithoutSelectionLeavesHintThatStays_data();
    void openWithoutSelectionLeavesHintThatStays();
    void enterOnRowOpensNothing();
    void iconSetSwitchKeepsRowsAndSelection();
    void browseIsIgnoredWhileSearching();
    void openDuringSearchUsesListedRows();
    void searchErrorIsReportedAndNextBrowseWorks_data();
    void searchErrorIsReportedAndNextBrowseWorks();
    void firstSearchErrorStillShowsWindow();
    void aboutBoxBlocksMainWindowWhileSearchGoesOn();
    void exitAndCloseBoxCloseTheWindow_data();
    void exitAndCloseBoxCloseTheWindow();

private:
    std::unique_ptr<MainWindow> makeForm();
    SearchDriver* searchDriver() const { return form_->findChild<SearchDriver*>("searchDriver"); }
    QListWidget* deviceList() const { return form_->findChild<QListWidget*>("deviceList"); }
    QAction* findAction(const char* name) const { return form_->findChild<QAction*>(name); }
    const IconSet* findIcons(const char* name) const { return form_->findChild<IconSet*>(name); }
    QStringList listedRows() const;
    int selectedRow() const;
    void waitForReplies() const;
    void finishSearch();
    void showWithDevices(std::vector<Bytes> replies);
    void activate(QWidget* window) const;
    static QMessageBox* visibleErrorBox();

    TestClock clock_;
    std::unique_ptr<TestResponder> responder_;
    std::unique_ptr<MainWindow> form_;
    UrlRecorder browser_;
};

void TestMainWindow::init() {
    clock_ = TestClock{};
    responder_ = std::make_unique<TestResponder>();
    browser_.urls.clear();
    QDesktopServices::setUrlHandler("http", &browser_, "openUrl");
}

void TestMainWindow::cleanup() {
    QDesktopServices::unsetUrlHandler("http");
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(window)) {
            delete window;
        }
    }
    form_.reset();
    responder_.reset();
}

std::unique_ptr<MainWindow> TestMainWindow::makeForm() {
    return std::make_unique<MainWindow>(responder_->destination(), clock_.function());
}

QStringList TestMainWindow::listedRows() const {
    QStringList rows;
    for (int row = 0; row < deviceList()->count(); ++row) {
        rows << deviceList()->item(row)->text();
    }
    return rows;
}

int TestMainWindow::selectedRow() const {
    const QModelIndexList selected = deviceList()->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Loopback hands a datagram over within the send; this only guards against
// a late one, and is no pause when they are there.
void TestMainWindow::waitForReplies() const {
    pollfd watch{form_->endpoint().fd(), POLLIN, 0};
    ::poll(&watch, 1, 2000);
}

// The responder answers, the pause ends, then a second of silence ends the run.
void TestMainWindow::finishSearch() {
    if (responder_->answerRequests() > 0) {
        waitForReplies();
    }
    clock_.now += lumivex::PauseAfterRequest;
    searchDriver()->wakeUp();
    clock_.now += lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    QVERIFY(!form_->searching());
}

void TestMainWindow::showWithDevices(std::vector<Bytes> replies) {
    responder_->setReplies(std::move(replies));
    form_ = makeForm();
    form_->startFirstSearch();
    finishSearch();
    QVERIFY(form_->isVisible());
}

void TestMainWindow::activate(QWidget* window) const {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

QMessageBox* TestMainWindow::visibleErrorBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

void TestMainWindow::firstSearchEndsBeforeWindowIsShown() {
    responder_->setReplies({encodeDeviceReply("Roof-AP", {192, 168, 1, 20})});
    form_ = makeForm();
    auto* animation = form_->findChild<SearchAnimation*>("searchAnimation");
    form_->startFirstSearch();

    QVERIFY(form_->searching());
    QVERIFY(!form_->isVisible());
    QVERIFY(animation->active());
    QVERIFY(!animation->isHidden());
    QVERIFY(!findAction("browseAction")->isEnabled());
    QCOMPARE(responder_->answerRequests(), 1);
    waitForReplies();
    clock_.now += lumivex::PauseAfterRequest + lumivex::ReceiveTimeout - Millis{1};
    searchDriver()->wakeUp();
    QVERIFY(!form_->isVisible());

    clock_.now += lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    QVERIFY(form_->isVisible());
    QVERIFY(!animation->active());
    QVERIFY(animation->isHidden());
    QVERIFY(findAction("browseAction")->isEnabled());
    QCOMPARE(listedRows(), QStringList{"Roof-AP 192.168.1.20"});
    QCOMPARE(selectedRow(), 0);
    QCOMPARE(form_->statusText(), QStringLiteral("Press F5 to search,Double click to config"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("LUMIVEX AP/Bridge Configure"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(form_->pos(), QPoint(std::max(0, (screen.width() - 342) / 2), std::max(0, (screen.height() - 409) / 2)));
}

void TestMainWindow::layoutAndMenus_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("browseAction") << "browseAction" << "fileMenu" << "&Browse" << QKeySequence(Qt::Key_F5);
    QTest::newRow("openAction") << "openAction" << "fileMenu" << "&Open" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("exitAction") << "exitAction" << "fileMenu" << "&Exit" << QKeySequence(Qt::CTRL | Qt::Key_X);
    QTest::newRow("largeIconsAction") << "largeIconsAction" << "viewMenu" << "Lar&ge Image" << QKeySequence(Qt::CTRL | Qt::Key_G);
    QTest::newRow("smallIconsAction") << "smallIconsAction" << "viewMenu" << "S&mall Image" << QKeySequence(Qt::CTRL | Qt::Key_M);
    QTest::newRow("aboutAction") << "aboutAction" << "menuBar" << "&About" << QKeySequence();
}

void TestMainWindow::layoutAndMenus() {
    QFETCH(QString, action);
    QFETCH(QString, menu);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    showWithDevices({});
    QAction* item = findAction(action.toLatin1().constData());
    QVERIFY(item);
    QCOMPARE(item->text(), text);
    QCOMPARE(item->shortcut(), shortcut);
    QWidget* owner = form_->findChild<QWidget*>(menu);
    QVERIFY(owner);
    QVERIFY(owner->actions().contains(item));

    const QList<QAction*> viewItems = form_->findChild<QMenu*>("viewMenu")->actions();
    QCOMPARE(viewItems.size(), 3);
    QVERIFY(viewItems.last()->isSeparator());
    QCOMPARE(form_->findChild<QMenu*>("fileMenu")->title(), QStringLiteral("&File"));
    QCOMPARE(form_->findChild<QMenu*>("viewMenu")->title(), QStringLiteral("&View"));

    const int menuHeight = form_->menuBar()->height();
    QCOMPARE(form_->size(), QSize(334, menuHeight + 363));
    QCOMPARE(form_->findChild<QWidget*>("listFrame")->geometry(), QRect(0, menuHeight, 334, 339));
    QCOMPARE(deviceList()->geometry(), QRect(1, 1, 332, 337));
    QCOMPARE(form_->findChild<QWidget*>("searchAnimation")->geometry(), QRect(187, 197, 80, 50));
    QCOMPARE(form_->findChild<QStatusBar*>("statusBar")->geometry(), QRect(0, menuHeight + 339, 334, 24));
    QCOMPARE(deviceList()->viewMode(), QListView::IconMode);
    QCOMPARE(deviceList()->iconSize(), QSize(32, 32));
    QCOMPARE(deviceList()->movement(), QListView::Static);
    QCOMPARE(deviceList()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(deviceList()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestMainWindow::rowsShowDevicesInArrivalOrder_data() {
    QTest::addColumn<std::vector<Bytes>>("replies");
    QTest::addColumn<QStringList>("rows");
    const Bytes a = encodeDeviceReply("Roof-AP", {192, 168, 1, 20});
    const Bytes b = encodeDeviceReply("Barn", {10, 0, 0, 7});
    const Bytes c = encodeDeviceReply("Gate", {172, 16, 0, 1});
    QTest::newRow("none") << std::vector<Bytes>{} << QStringList{};
    QTest::newRow("repeat dropped, order kept") << std::vector<Bytes>{a, b, a, c}
                                                 << QStringList{"Roof-AP 192.168.1.20", "Barn 10.0.0.7", "Gate 172.16.0.1"};
    QTest::newRow("not a reply ignored") << std::vector<Bytes>{{0x02, 0x00, 0x00, 0x00}, b} << QStringList{"Barn 10.0.0.7"};
    QTest::newRow("markup stays text") << std::vector<Bytes>{encodeDeviceReply("<b>AP</b><img src=x>", {1, 2, 3, 4})}
                                       << QStringList{"<b>AP</b><img src=x> 1.2.3.4"};
    QTest::newRow("UTF-8 name") << std::vector<Bytes>{encodeDeviceReply("B\xC3\xBCro", {1, 2, 3, 4})}
                                << QStringList{QString::fromUtf8("B\xC3\xBCro 1.2.3.4")};
    QTest::newRow("invalid UTF-8 as Latin-1") << std::vector<Bytes>{encodeDeviceReply("\xE9t\xE9", {1, 2, 3, 4})}
                                              << QStringList{QString::fromUtf8("\xC3\xA9t\xC3\xA9 1.2.3.4")};
    QTest::newRow("controls and overrides neutralised")
        << std::vector<Bytes>{encodeDeviceReply("a\nb\x1b[2J\xE2\x80\xAE", {1, 2, 3, 4})}
        << QStringList{QString::fromUtf8("a\xEF\xBF\xBD" "b\xEF\xBF\xBD[2J\xEF\xBF\xBD 1.2.3.4")};
    QTest::newRow("64 bytes without end") << std::vector<Bytes>{encodeDeviceReply(std::string(64, 'N'), {9, 9, 9, 9})}
                                          << QStringList{QString(64, 'N') + " 9.9.9.9"};
    QTest::newRow("longer than 64 bytes: 64 kept") << std::vector<Bytes>{encodeDeviceReply(std::string(100, 'L'), {9, 9, 9, 9})}
                                                   << QStringList{QString(64, 'L') + " 9.9.9.9"};
    QTest::newRow("64 Latin-1 bytes without end")
        << std::vector<Bytes>{encodeDeviceReply(std::string(64, '\xE9'), {9, 9, 9, 9})}
        << QStringList{QString(64, QChar(0xE9)) + " 9.9.9.9"};
    QTest::newRow("UTF-8 character cut at byte 64 reads as Latin-1")
        << std::vector<Bytes>{encodeDeviceReply(std::string(63, 'a') + "\xC3\xA9", {9, 9, 9, 9})}
        << QStringList{QString(63, 'a') + QChar(0xC3) + " 9.9.9.9"};
    QTest::newRow("zero byte ends the name") << std::vector<Bytes>{encodeDeviceReply(std::string("AB\0<i>CD", 8), {1, 2, 3, 4})}
                                             << QStringList{"AB 1.2.3.4"};
}

void TestMainWindow::rowsShowDevicesInArrivalOrder() {
    QFETCH(std::vector<Bytes>, replies);
    QFETCH(QStringList, rows);
    showWithDevices(replies);
    QCOMPARE(listedRows(), rows);
    QCOMPARE(selectedRow(), rows.isEmpty() ? -1 : 0);
    for (int row = 0; row < deviceList()->count(); ++row) {
        QCOMPARE(deviceList()->item(row)->icon().cacheKey(), findIcons("startIcons")->icon().cacheKey());
    }
}

void TestMainWindow::openHandsSelectedDeviceToBrowser_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("url");
    QTest::newRow("first row, Ctrl+O without a click") << -1 << "Ctrl+O" << "http://192.168.1.20";
    QTest::newRow("longest address, menu") << 1 << "menu" << "http://255.255.255.255";
    QTest::newRow("zero address, double-click") << 2 << "double-click" << "http://0.0.0.0";
}

void TestMainWindow::openHandsSelectedDeviceToBrowser() {
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QString, url);
    showWithDevices({encodeDeviceReply("Roof-AP", {192, 168, 1, 20}), encodeDeviceReply("All", {255, 255, 255, 255}),
                     encodeDeviceReply("Zero", {0, 0, 0, 0})});
    activate(form_.get());
    QWidget* viewport = deviceList()->viewport();
    if (row >= 0) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, deviceList()->visualItemRect(deviceList()->item(row)).center());
        QCOMPARE(selectedRow(), row);
    }
    if (how == "Ctrl+O") {
        QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    } else if (how == "menu") {
        findAction("openAction")->trigger();
    } else {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, deviceList()->visualItemRect(deviceList()->item(row)).center());
    }
    QCOMPARE(browser_.urls, QList<QUrl>{QUrl(url)});
    QCOMPARE(browser_.urls.first().toString().size(), url.size());
}

// Whatever a device puts in its name or address field, the browser gets
// "http://" and four decimal numbers taken from address bytes 6 to 9.
void TestMainWindow::openUrlIsAlwaysTheDottedAddress_data() {
    QTest::addColumn<Bytes>("reply");
    QTest::addColumn<QString>("url");
    const auto withAddressField = [](std::initializer_list<std::uint8_t> field) {
        Bytes reply{0x01, 0x00, 0x00, 0x00, lumivex::NameFieldType, 0x00, 0x02, 'A', 'P', lumivex::AddressFieldType, 0x00,
                    static_cast<std::uint8_t>(field.size())};
        reply.insert(reply.end(), field);
        reply[3] = static_cast<std::uint8_t>(reply.size() - 4);
        return reply;
    };
    QTest::newRow("URL-like name") << encodeDeviceReply("x@evil.example:80/#?", {10, 0, 0, 7}) << "http://10.0.0.7";
    QTest::newRow("markup and controls in the name") << encodeDeviceReply("<b>x</b>\r\n\x1b", {172, 16, 0, 1})
                                                     << "http://172.16.0.1";
    QTest::newRow("64-byte name") << encodeDeviceReply(std::string(64, '9'), {1, 2, 3, 4}) << "http://1.2.3.4";
    QTest::newRow("address field too short: zeros") << withAddressField({192, 168, 1, 20}) << "http://0.0.0.0";
    QTest::newRow("address field longer: bytes 6 to 9")
        << withAddressField({0, 0, 0, 0, 0, 0, 192, 168, 1, 20, 255, 255}) << "http://192.168.1.20";
    QTest::newRow("no address field") << Bytes{0x01, 0x00, 0x00, 0x05, lumivex::NameFieldType, 0x00, 0x02, 'A', 'P'}
                                      << "http://0.0.0.0";
}

void TestMainWindow::openUrlIsAlwaysTheDottedAddress() {
    QFETCH(Bytes, reply);
    QFETCH(QString, url);
    showWithDevices({reply});
    findAction("openAction")->trigger();
    QCOMPARE(browser_.urls.size(), 1);
    const QString handed = browser_.urls.first().toString();
    QCOMPARE(handed, url);
    static const QRegularExpression dotted(QStringLiteral("^http://(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])){3}$"));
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
    activate(form_.get());
    if (how == "Ctrl+O") {
        QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    } else if (how == "menu") {
        findAction("openAction")->trigger();
    } else {
        QTest::mouseDClick(deviceList()->viewport(), Qt::LeftButton, {}, QPoint(150, 200));
    }
    const QString hint = QStringLiteral("Please Double Click the items listed!");
    QCOMPARE(form_->statusText(), hint);
    QVERIFY(browser_.urls.isEmpty());

    responder_->setReplies({encodeDeviceReply("Barn", {10, 0, 0, 7})});
    QTest::keyClick(form_.get(), Qt::Key_F5);
    QVERIFY(form_->searching());
    finishSearch();
    QCOMPARE(listedRows(), QStringList{"Barn 10.0.0.7"});
    QCOMPARE(form_->statusText(), hint);
}

void TestMainWindow::enterOnRowOpensNothing() {
    showWithDevices({encodeDeviceReply("Barn", {10, 0, 0, 7})});
    activate(form_.get());
    deviceList()->setFocus();
    QTest::keyClick(deviceList(), Qt::Key_Return);
    QTest::keyClick(deviceList(), Qt::Key_Enter);
    QVERIFY(browser_.urls.isEmpty());
    QCOMPARE(form_->statusText(), QStringLiteral("Press F5 to search,Double click to config"));
}

void TestMainWindow::iconSetSwitchKeepsRowsAndSelection() {
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1}), encodeDeviceReply("B", {2, 2, 2, 2}), encodeDeviceReply("C", {3, 3, 3, 3})});
    activate(form_.get());
    deviceList()->setCurrentRow(1);
    const QStringList rows = listedRows();
    const auto picturesAre = [this](const char* set) {
        for (int row = 0; row < deviceList()->count(); ++row) {
            if (deviceList()->item(row)->icon().cacheKey() != findIcons(set)->icon().cacheKey()) {
                return false;
            }
        }
        return true;
    };
    for (const auto& [key, set] : {std::pair{Qt::Key_G, "largeIcons"}, std::pair{Qt::Key_M, "smallIcons"},
                                   std::pair{Qt::Key_M, "smallIcons"}, std::pair{Qt::Key_G, "largeIcons"}}) {
        QTest::keyClick(form_.get(), key, Qt::ControlModifier);
        QVERIFY2(picturesAre(set), set);
        QCOMPARE(listedRows(), rows);
        QCOMPARE(selectedRow(), 1);
        QCOMPARE(deviceList()->viewMode(), QListView::IconMode);
        QCOMPARE(deviceList()->iconSize(), QSize(32, 32));
    }
    findAction("browseAction")->trigger();
    finishSearch();
    QVERIFY(picturesAre("largeIcons"));
}

void TestMainWindow::browseIsIgnoredWhileSearching() {
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1})});
    activate(form_.get());
    QTest::keyClick(form_.get(), Qt::Key_F5);
    QVERIFY(form_->searching());
    QTest::keyClick(form_.get(), Qt::Key_F5);
    form_->browse();
    QCOMPARE(responder_->answerRequests(), 1);
    waitForReplies();
    clock_.now += lumivex::PauseAfterRequest;
    searchDriver()->wakeUp();
    clock_.now += lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    QVERIFY(!form_->searching());
    QCOMPARE(listedRows(), QStringList{"A 1.1.1.1"});
}

// While a search refills its table, the rows and Open still belong to the last one.
void TestMainWindow::openDuringSearchUsesListedRows() {
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1}), encodeDeviceReply("B", {2, 2, 2, 2})});
    responder_->setReplies({encodeDeviceReply("C", {3, 3, 3, 3})});
    findAction("browseAction")->trigger();
    responder_->answerRequests();
    waitForReplies();
    clock_.now += lumivex::PauseAfterRequest;
    searchDriver()->wakeUp();
    QVERIFY(form_->searching());
    deviceList()->setCurrentRow(1);
    findAction("openAction")->trigger();
    QCOMPARE(browser_.urls, QList<QUrl>{QUrl("http://2.2.2.2")});

    clock_.now += lumivex::ReceiveTimeout;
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
    const std::uint16_t localPort = form_->endpoint().localPort();
    responder_->setReplies({encodeDeviceReply("B", {2, 2, 2, 2})});
    {
        std::unique_ptr<BrokenSocket> broken;
        if (failSend) {
            broken = std::make_unique<BrokenSocket>(form_->endpoint().fd());
            findAction("browseAction")->trigger();
        } else {
            findAction("browseAction")->trigger();
            responder_->answerRequests();
            waitForReplies();
            clock_.now += lumivex::PauseAfterRequest;
            searchDriver()->wakeUp();
            broken = std::make_unique<BrokenSocket>(form_->endpoint().fd());
            clock_.now += Millis{500};
            searchDriver()->wakeUp();
        }
        QVERIFY(!form_->searching());
    }
    QMessageBox* box = visibleErrorBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("LUMIVEX AP/BRIDGE "));
    QCOMPARE(box->text(), NotASocket);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    QVERIFY(form_->findChild<QWidget*>("searchAnimation")->isHidden());
    // The list shows what the failed search had stored, and Open reads the same.
    QCOMPARE(listedRows(), failSend ? QStringList{} : QStringList{"B 2.2.2.2"});
    box->button(QMessageBox::Ok)->click();

    responder_->setReplies({encodeDeviceReply("C", {3, 3, 3, 3})});
    findAction("browseAction")->trigger();
    finishSearch();
    QCOMPARE(listedRows(), QStringList{"C 3.3.3.3"});
    QCOMPARE(responder_->lastSenderPort(), localPort);
    QVERIFY(!visibleErrorBox());
}

void TestMainWindow::firstSearchErrorStillShowsWindow() {
    form_ = makeForm();
    {
        BrokenSocket broken(form_->endpoint().fd());
        form_->startFirstSearch();
    }
    QVERIFY(!form_->searching());
    QMessageBox* box = visibleErrorBox();
    QVERIFY(box);
    QCOMPARE(box->text(), NotASocket);
    QVERIFY(!form_->isVisible());
    box->button(QMessageBox::Ok)->click();
    QVERIFY(form_->isVisible());
    QCOMPARE(listedRows(), QStringList{});
}

void TestMainWindow::aboutBoxBlocksMainWindowWhileSearchGoesOn() {
    showWithDevices({encodeDeviceReply("A", {1, 1, 1, 1})});
    AboutDialog aboutBox(form_.get());
    form_->setAboutDialog(&aboutBox);
    activate(form_.get());
    responder_->setReplies({encodeDeviceReply("B", {2, 2, 2, 2})});
    QTest::keyClick(form_.get(), Qt::Key_F5);
    findAction("aboutAction")->trigger();
    QVERIFY(aboutBox.isVisible());
    QVERIFY(aboutBox.isModal());
    activate(&aboutBox);
    deviceList()->setCurrentRow(0);
    for (QWidget* target : {static_cast<QWidget*>(&aboutBox), static_cast<QWidget*>(form_.get())}) {
        QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_F5);
    }
    QVERIFY(browser_.urls.isEmpty());
    QVERIFY(form_->isVisible());
    QCOMPARE(deviceList()->item(0)->icon().cacheKey(), findIcons("startIcons")->icon().cacheKey());

    // The search goes on behind the box and its list appears when it ends.
    finishSearch();
    QCOMPARE(listedRows(), QStringList{"B 2.2.2.2"});
    QCOMPARE(responder_->requestsSeen(), 2);
    QVERIFY(aboutBox.isVisible());
    QTest::keyClick(&aboutBox, Qt::Key_Return);
    QVERIFY(!aboutBox.isVisible());
}

void TestMainWindow::exitAndCloseBoxCloseTheWindow_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("searching");
    QTest::newRow("Ctrl+X") << "Ctrl+X" << false;
    QTest::newRow("close box") << "close box" << false;
    QTest::newRow("Ctrl+X during a search") << "Ctrl+X" << true;
}

void TestMainWindow::exitAndCloseBoxCloseTheWindow() {
    QFETCH(QString, how);
    QFETCH(bool, searching);
    showWithDevices({});
    activate(form_.get());
    if (searching) {
        findAction("browseAction")->trigger();
    }
    QSignalSpy closed(form_.get(), &MainWindow::closed);
    if (how == "Ctrl+X") {
        QTest::keyClick(form_.get(), Qt::Key_X, Qt::ControlModifier);
    } else {
        form_->windowHandle()->close();
    }
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form_->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
