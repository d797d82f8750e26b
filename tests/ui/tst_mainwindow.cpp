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
    std::unique_ptr<MainWindow> MakeForm();
    SearchDriver* Driver() const { return form->findChild<SearchDriver*>("searchDriver"); }
    QListWidget* List() const { return form->findChild<QListWidget*>("deviceList"); }
    QAction* Action(const char* name) const { return form->findChild<QAction*>(name); }
    const IconSet* Icons(const char* name) const { return form->findChild<IconSet*>(name); }
    QStringList Rows() const;
    int SelectedRow() const;
    void WaitForReplies() const;
    void FinishSearch();
    void ShowWithDevices(std::vector<Bytes> replies);
    void Activate(QWidget* window) const;
    static QMessageBox* VisibleErrorBox();

    TestClock clock;
    std::unique_ptr<TestResponder> responder;
    std::unique_ptr<MainWindow> form;
    UrlRecorder browser;
};

void TestMainWindow::init() {
    clock = TestClock{};
    responder = std::make_unique<TestResponder>();
    browser.urls.clear();
    QDesktopServices::setUrlHandler("http", &browser, "openUrl");
}

void TestMainWindow::cleanup() {
    QDesktopServices::unsetUrlHandler("http");
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(window)) {
            delete window;
        }
    }
    form.reset();
    responder.reset();
}

std::unique_ptr<MainWindow> TestMainWindow::MakeForm() {
    return std::make_unique<MainWindow>(responder->Destination(), clock.Function());
}

QStringList TestMainWindow::Rows() const {
    QStringList rows;
    for (int row = 0; row < List()->count(); ++row) {
        rows << List()->item(row)->text();
    }
    return rows;
}

int TestMainWindow::SelectedRow() const {
    const QModelIndexList selected = List()->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Loopback hands a datagram over within the send; this only guards against
// a late one, and is no pause when they are there.
void TestMainWindow::WaitForReplies() const {
    pollfd watch{form->Endpoint().Fd(), POLLIN, 0};
    ::poll(&watch, 1, 2000);
}

// The responder answers, the pause ends, then a second of silence ends the run.
void TestMainWindow::FinishSearch() {
    if (responder->AnswerRequests() > 0) {
        WaitForReplies();
    }
    clock.now += lumivex::PauseAfterRequest;
    Driver()->WakeUp();
    clock.now += lumivex::ReceiveTimeout;
    Driver()->WakeUp();
    QVERIFY(!form->Searching());
}

void TestMainWindow::ShowWithDevices(std::vector<Bytes> replies) {
    responder->SetReplies(std::move(replies));
    form = MakeForm();
    form->StartFirstSearch();
    FinishSearch();
    QVERIFY(form->isVisible());
}

void TestMainWindow::Activate(QWidget* window) const {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

QMessageBox* TestMainWindow::VisibleErrorBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

void TestMainWindow::firstSearchEndsBeforeWindowIsShown() {
    responder->SetReplies({EncodeDeviceReply("Roof-AP", {192, 168, 1, 20})});
    form = MakeForm();
    auto* animation = form->findChild<SearchAnimation*>("searchAnimation");
    form->StartFirstSearch();

    QVERIFY(form->Searching());
    QVERIFY(!form->isVisible());
    QVERIFY(animation->Active());
    QVERIFY(!animation->isHidden());
    QVERIFY(!Action("browseAction")->isEnabled());
    QCOMPARE(responder->AnswerRequests(), 1);
    WaitForReplies();
    clock.now += lumivex::PauseAfterRequest + lumivex::ReceiveTimeout - Millis{1};
    Driver()->WakeUp();
    QVERIFY(!form->isVisible());

    clock.now += lumivex::ReceiveTimeout;
    Driver()->WakeUp();
    QVERIFY(form->isVisible());
    QVERIFY(!animation->Active());
    QVERIFY(animation->isHidden());
    QVERIFY(Action("browseAction")->isEnabled());
    QCOMPARE(Rows(), QStringList{"Roof-AP 192.168.1.20"});
    QCOMPARE(SelectedRow(), 0);
    QCOMPARE(form->StatusText(), QStringLiteral("Press F5 to search,Double click to config"));
    QCOMPARE(form->windowTitle(), QStringLiteral("LUMIVEX AP/Bridge Configure"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(form->pos(), QPoint(std::max(0, (screen.width() - 342) / 2), std::max(0, (screen.height() - 409) / 2)));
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
    ShowWithDevices({});
    QAction* item = Action(action.toLatin1().constData());
    QVERIFY(item);
    QCOMPARE(item->text(), text);
    QCOMPARE(item->shortcut(), shortcut);
    QWidget* owner = form->findChild<QWidget*>(menu);
    QVERIFY(owner);
    QVERIFY(owner->actions().contains(item));

    const QList<QAction*> viewItems = form->findChild<QMenu*>("viewMenu")->actions();
    QCOMPARE(viewItems.size(), 3);
    QVERIFY(viewItems.last()->isSeparator());
    QCOMPARE(form->findChild<QMenu*>("fileMenu")->title(), QStringLiteral("&File"));
    QCOMPARE(form->findChild<QMenu*>("viewMenu")->title(), QStringLiteral("&View"));

    const int menuHeight = form->menuBar()->height();
    QCOMPARE(form->size(), QSize(334, menuHeight + 363));
    QCOMPARE(form->findChild<QWidget*>("listFrame")->geometry(), QRect(0, menuHeight, 334, 339));
    QCOMPARE(List()->geometry(), QRect(1, 1, 332, 337));
    QCOMPARE(form->findChild<QWidget*>("searchAnimation")->geometry(), QRect(187, 197, 80, 50));
    QCOMPARE(form->findChild<QStatusBar*>("statusBar")->geometry(), QRect(0, menuHeight + 339, 334, 24));
    QCOMPARE(List()->viewMode(), QListView::IconMode);
    QCOMPARE(List()->iconSize(), QSize(32, 32));
    QCOMPARE(List()->movement(), QListView::Static);
    QCOMPARE(List()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(List()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestMainWindow::rowsShowDevicesInArrivalOrder_data() {
    QTest::addColumn<std::vector<Bytes>>("replies");
    QTest::addColumn<QStringList>("rows");
    const Bytes a = EncodeDeviceReply("Roof-AP", {192, 168, 1, 20});
    const Bytes b = EncodeDeviceReply("Barn", {10, 0, 0, 7});
    const Bytes c = EncodeDeviceReply("Gate", {172, 16, 0, 1});
    QTest::newRow("none") << std::vector<Bytes>{} << QStringList{};
    QTest::newRow("repeat dropped, order kept") << std::vector<Bytes>{a, b, a, c}
                                                 << QStringList{"Roof-AP 192.168.1.20", "Barn 10.0.0.7", "Gate 172.16.0.1"};
    QTest::newRow("not a reply ignored") << std::vector<Bytes>{{0x02, 0x00, 0x00, 0x00}, b} << QStringList{"Barn 10.0.0.7"};
    QTest::newRow("markup stays text") << std::vector<Bytes>{EncodeDeviceReply("<b>AP</b><img src=x>", {1, 2, 3, 4})}
                                       << QStringList{"<b>AP</b><img src=x> 1.2.3.4"};
    QTest::newRow("UTF-8 name") << std::vector<Bytes>{EncodeDeviceReply("B\xC3\xBCro", {1, 2, 3, 4})}
                                << QStringList{QString::fromUtf8("B\xC3\xBCro 1.2.3.4")};
    QTest::newRow("invalid UTF-8 as Latin-1") << std::vector<Bytes>{EncodeDeviceReply("\xE9t\xE9", {1, 2, 3, 4})}
                                              << QStringList{QString::fromUtf8("\xC3\xA9t\xC3\xA9 1.2.3.4")};
    QTest::newRow("controls and overrides neutralised")
        << std::vector<Bytes>{EncodeDeviceReply("a\nb\x1b[2J\xE2\x80\xAE", {1, 2, 3, 4})}
        << QStringList{QString::fromUtf8("a\xEF\xBF\xBD" "b\xEF\xBF\xBD[2J\xEF\xBF\xBD 1.2.3.4")};
    QTest::newRow("64 bytes without end") << std::vector<Bytes>{EncodeDeviceReply(std::string(64, 'N'), {9, 9, 9, 9})}
                                          << QStringList{QString(64, 'N') + " 9.9.9.9"};
    QTest::newRow("longer than 64 bytes: 64 kept") << std::vector<Bytes>{EncodeDeviceReply(std::string(100, 'L'), {9, 9, 9, 9})}
                                                   << QStringList{QString(64, 'L') + " 9.9.9.9"};
    QTest::newRow("64 Latin-1 bytes without end")
        << std::vector<Bytes>{EncodeDeviceReply(std::string(64, '\xE9'), {9, 9, 9, 9})}
        << QStringList{QString(64, QChar(0xE9)) + " 9.9.9.9"};
    QTest::newRow("UTF-8 character cut at byte 64 reads as Latin-1")
        << std::vector<Bytes>{EncodeDeviceReply(std::string(63, 'a') + "\xC3\xA9", {9, 9, 9, 9})}
        << QStringList{QString(63, 'a') + QChar(0xC3) + " 9.9.9.9"};
    QTest::newRow("zero byte ends the name") << std::vector<Bytes>{EncodeDeviceReply(std::string("AB\0<i>CD", 8), {1, 2, 3, 4})}
                                             << QStringList{"AB 1.2.3.4"};
}

void TestMainWindow::rowsShowDevicesInArrivalOrder() {
    QFETCH(std::vector<Bytes>, replies);
    QFETCH(QStringList, rows);
    ShowWithDevices(replies);
    QCOMPARE(Rows(), rows);
    QCOMPARE(SelectedRow(), rows.isEmpty() ? -1 : 0);
    for (int row = 0; row < List()->count(); ++row) {
        QCOMPARE(List()->item(row)->icon().cacheKey(), Icons("startIcons")->icon().cacheKey());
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
    ShowWithDevices({EncodeDeviceReply("Roof-AP", {192, 168, 1, 20}), EncodeDeviceReply("All", {255, 255, 255, 255}),
                     EncodeDeviceReply("Zero", {0, 0, 0, 0})});
    Activate(form.get());
    QWidget* viewport = List()->viewport();
    if (row >= 0) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, List()->visualItemRect(List()->item(row)).center());
        QCOMPARE(SelectedRow(), row);
    }
    if (how == "Ctrl+O") {
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    } else if (how == "menu") {
        Action("openAction")->trigger();
    } else {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, List()->visualItemRect(List()->item(row)).center());
    }
    QCOMPARE(browser.urls, QList<QUrl>{QUrl(url)});
    QCOMPARE(browser.urls.first().toString().size(), url.size());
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
    QTest::newRow("URL-like name") << EncodeDeviceReply("x@evil.example:80/#?", {10, 0, 0, 7}) << "http://10.0.0.7";
    QTest::newRow("markup and controls in the name") << EncodeDeviceReply("<b>x</b>\r\n\x1b", {172, 16, 0, 1})
                                                     << "http://172.16.0.1";
    QTest::newRow("64-byte name") << EncodeDeviceReply(std::string(64, '9'), {1, 2, 3, 4}) << "http://1.2.3.4";
    QTest::newRow("address field too short: zeros") << withAddressField({192, 168, 1, 20}) << "http://0.0.0.0";
    QTest::newRow("address field longer: bytes 6 to 9")
        << withAddressField({0, 0, 0, 0, 0, 0, 192, 168, 1, 20, 255, 255}) << "http://192.168.1.20";
    QTest::newRow("no address field") << Bytes{0x01, 0x00, 0x00, 0x05, lumivex::NameFieldType, 0x00, 0x02, 'A', 'P'}
                                      << "http://0.0.0.0";
}

void TestMainWindow::openUrlIsAlwaysTheDottedAddress() {
    QFETCH(Bytes, reply);
    QFETCH(QString, url);
    ShowWithDevices({reply});
    Action("openAction")->trigger();
    QCOMPARE(browser.urls.size(), 1);
    const QString handed = browser.urls.first().toString();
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
    ShowWithDevices({});
    Activate(form.get());
    if (how == "Ctrl+O") {
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    } else if (how == "menu") {
        Action("openAction")->trigger();
    } else {
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, QPoint(150, 200));
    }
    const QString hint = QStringLiteral("Please Double Click the items listed!");
    QCOMPARE(form->StatusText(), hint);
    QVERIFY(browser.urls.isEmpty());

    responder->SetReplies({EncodeDeviceReply("Barn", {10, 0, 0, 7})});
    QTest::keyClick(form.get(), Qt::Key_F5);
    QVERIFY(form->Searching());
    FinishSearch();
    QCOMPARE(Rows(), QStringList{"Barn 10.0.0.7"});
    QCOMPARE(form->StatusText(), hint);
}

void TestMainWindow::enterOnRowOpensNothing() {
    ShowWithDevices({EncodeDeviceReply("Barn", {10, 0, 0, 7})});
    Activate(form.get());
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Return);
    QTest::keyClick(List(), Qt::Key_Enter);
    QVERIFY(browser.urls.isEmpty());
    QCOMPARE(form->StatusText(), QStringLiteral("Press F5 to search,Double click to config"));
}

void TestMainWindow::iconSetSwitchKeepsRowsAndSelection() {
    ShowWithDevices({EncodeDeviceReply("A", {1, 1, 1, 1}), EncodeDeviceReply("B", {2, 2, 2, 2}), EncodeDeviceReply("C", {3, 3, 3, 3})});
    Activate(form.get());
    List()->setCurrentRow(1);
    const QStringList rows = Rows();
    const auto picturesAre = [this](const char* set) {
        for (int row = 0; row < List()->count(); ++row) {
            if (List()->item(row)->icon().cacheKey() != Icons(set)->icon().cacheKey()) {
                return false;
            }
        }
        return true;
    };
    for (const auto& [key, set] : {std::pair{Qt::Key_G, "largeIcons"}, std::pair{Qt::Key_M, "smallIcons"},
                                   std::pair{Qt::Key_M, "smallIcons"}, std::pair{Qt::Key_G, "largeIcons"}}) {
        QTest::keyClick(form.get(), key, Qt::ControlModifier);
        QVERIFY2(picturesAre(set), set);
        QCOMPARE(Rows(), rows);
        QCOMPARE(SelectedRow(), 1);
        QCOMPARE(List()->viewMode(), QListView::IconMode);
        QCOMPARE(List()->iconSize(), QSize(32, 32));
    }
    Action("browseAction")->trigger();
    FinishSearch();
    QVERIFY(picturesAre("largeIcons"));
}

void TestMainWindow::browseIsIgnoredWhileSearching() {
    ShowWithDevices({EncodeDeviceReply("A", {1, 1, 1, 1})});
    Activate(form.get());
    QTest::keyClick(form.get(), Qt::Key_F5);
    QVERIFY(form->Searching());
    QTest::keyClick(form.get(), Qt::Key_F5);
    form->browse();
    QCOMPARE(responder->AnswerRequests(), 1);
    WaitForReplies();
    clock.now += lumivex::PauseAfterRequest;
    Driver()->WakeUp();
    clock.now += lumivex::ReceiveTimeout;
    Driver()->WakeUp();
    QVERIFY(!form->Searching());
    QCOMPARE(Rows(), QStringList{"A 1.1.1.1"});
}

// While a search refills its table, the rows and Open still belong to the last one.
void TestMainWindow::openDuringSearchUsesListedRows() {
    ShowWithDevices({EncodeDeviceReply("A", {1, 1, 1, 1}), EncodeDeviceReply("B", {2, 2, 2, 2})});
    responder->SetReplies({EncodeDeviceReply("C", {3, 3, 3, 3})});
    Action("browseAction")->trigger();
    responder->AnswerRequests();
    WaitForReplies();
    clock.now += lumivex::PauseAfterRequest;
    Driver()->WakeUp();
    QVERIFY(form->Searching());
    List()->setCurrentRow(1);
    Action("openAction")->trigger();
    QCOMPARE(browser.urls, QList<QUrl>{QUrl("http://2.2.2.2")});

    clock.now += lumivex::ReceiveTimeout;
    Driver()->WakeUp();
    QCOMPARE(Rows(), QStringList{"C 3.3.3.3"});
    Action("openAction")->trigger();
    QCOMPARE(browser.urls.last(), QUrl("http://3.3.3.3"));
}

void TestMainWindow::searchErrorIsReportedAndNextBrowseWorks_data() {
    QTest::addColumn<bool>("failSend");
    QTest::newRow("send fails") << true;
    QTest::newRow("receive fails after a reply") << false;
}

void TestMainWindow::searchErrorIsReportedAndNextBrowseWorks() {
    QFETCH(bool, failSend);
    ShowWithDevices({EncodeDeviceReply("A", {1, 1, 1, 1})});
    const std::uint16_t localPort = form->Endpoint().LocalPort();
    responder->SetReplies({EncodeDeviceReply("B", {2, 2, 2, 2})});
    {
        std::unique_ptr<BrokenSocket> broken;
        if (failSend) {
            broken = std::make_unique<BrokenSocket>(form->Endpoint().Fd());
            Action("browseAction")->trigger();
        } else {
            Action("browseAction")->trigger();
            responder->AnswerRequests();
            WaitForReplies();
            clock.now += lumivex::PauseAfterRequest;
            Driver()->WakeUp();
            broken = std::make_unique<BrokenSocket>(form->Endpoint().Fd());
            clock.now += Millis{500};
            Driver()->WakeUp();
        }
        QVERIFY(!form->Searching());
    }
    QMessageBox* box = VisibleErrorBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("LUMIVEX AP/BRIDGE "));
    QCOMPARE(box->text(), NotASocket);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    QVERIFY(form->findChild<QWidget*>("searchAnimation")->isHidden());
    // The list shows what the failed search had stored, and Open reads the same.
    QCOMPARE(Rows(), failSend ? QStringList{} : QStringList{"B 2.2.2.2"});
    box->button(QMessageBox::Ok)->click();

    responder->SetReplies({EncodeDeviceReply("C", {3, 3, 3, 3})});
    Action("browseAction")->trigger();
    FinishSearch();
    QCOMPARE(Rows(), QStringList{"C 3.3.3.3"});
    QCOMPARE(responder->LastSenderPort(), localPort);
    QVERIFY(!VisibleErrorBox());
}

void TestMainWindow::firstSearchErrorStillShowsWindow() {
    form = MakeForm();
    {
        BrokenSocket broken(form->Endpoint().Fd());
        form->StartFirstSearch();
    }
    QVERIFY(!form->Searching());
    QMessageBox* box = VisibleErrorBox();
    QVERIFY(box);
    QCOMPARE(box->text(), NotASocket);
    QVERIFY(!form->isVisible());
    box->button(QMessageBox::Ok)->click();
    QVERIFY(form->isVisible());
    QCOMPARE(Rows(), QStringList{});
}

void TestMainWindow::aboutBoxBlocksMainWindowWhileSearchGoesOn() {
    ShowWithDevices({EncodeDeviceReply("A", {1, 1, 1, 1})});
    AboutDialog aboutBox(form.get());
    form->SetAboutDialog(&aboutBox);
    Activate(form.get());
    responder->SetReplies({EncodeDeviceReply("B", {2, 2, 2, 2})});
    QTest::keyClick(form.get(), Qt::Key_F5);
    Action("aboutAction")->trigger();
    QVERIFY(aboutBox.isVisible());
    QVERIFY(aboutBox.isModal());
    Activate(&aboutBox);
    List()->setCurrentRow(0);
    for (QWidget* target : {static_cast<QWidget*>(&aboutBox), static_cast<QWidget*>(form.get())}) {
        QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_F5);
    }
    QVERIFY(browser.urls.isEmpty());
    QVERIFY(form->isVisible());
    QCOMPARE(List()->item(0)->icon().cacheKey(), Icons("startIcons")->icon().cacheKey());

    // The search goes on behind the box and its list appears when it ends.
    FinishSearch();
    QCOMPARE(Rows(), QStringList{"B 2.2.2.2"});
    QCOMPARE(responder->RequestsSeen(), 2);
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
    ShowWithDevices({});
    Activate(form.get());
    if (searching) {
        Action("browseAction")->trigger();
    }
    QSignalSpy closed(form.get(), &MainWindow::Closed);
    if (how == "Ctrl+X") {
        QTest::keyClick(form.get(), Qt::Key_X, Qt::ControlModifier);
    } else {
        form->windowHandle()->close();
    }
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
