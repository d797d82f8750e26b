// The main window searching with its own destination, 255.255.255.255 port
// 10001, and the real clock: run only inside the network lab of
// tests/lab/lab.sh, which it checks before it sends anything.
//
//   lab.sh --lan1 '--devices 1000 --spread 5' -- tst_labwindow
//   lab.sh --lan1 '--device Roof-AP,192.168.1.20 --delay 500' --lan2 '--device Barn,10.0.0.7' -- tst_labwindow
//
// With one LAN the scale case runs, with two the fault cases; the rest skip.
#include "mainwindow.h"
#include "searchdriver.h"

#include <QAction>
#include <QEventLoop>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int SearchTimeoutMs = 30000;

QString Environment(const char* name) {
    return qEnvironmentVariable(name);
}

// True only in the lab's host namespace: the namespace that lab.sh named is
// the one this process is in.
bool InsideLab() {
    const QString name = Environment("LAB_HOST_NS");
    if (name.isEmpty() || name.contains('/')) {
        return false;
    }
    struct stat named {};
    struct stat own {};
    return ::stat(qPrintable("/run/netns/" + name), &named) == 0 && ::stat("/proc/self/ns/net", &own) == 0 &&
           named.st_dev == own.st_dev && named.st_ino == own.st_ino;
}

bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString GeneratedCaption(int device) {
    return QStringLiteral("Sim-AP-%1 172.16.%2.%3").arg(device, 4, 10, QLatin1Char('0')).arg(device >> 8).arg(device & 255);
}

}  // namespace

class TestLabWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void thousandDevicesInOrderOfArrival();
    void interfaceGoingDownEndsSearchWithWhatArrived();
    void sendRefused_data();
    void sendRefused();

private:
    void RequireLans(int count);
    void SearchToEnd();
    void WaitForSearchEnd();
    QListWidget* List() const { return form->findChild<QListWidget*>("deviceList"); }
    QStringList Rows() const;
    static QMessageBox* VisibleErrorBox();

    std::unique_ptr<MainWindow> form;
};

void TestLabWindow::initTestCase() {
    if (!InsideLab()) {
        QSKIP("runs only inside tests/lab/lab.sh: it broadcasts to 255.255.255.255");
    }
}

void TestLabWindow::cleanup() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(window)) {
            delete window;
        }
    }
    form.reset();
    // The lab goes with its namespaces; within it, each case starts clean.
    const QString lan1 = Environment("LAB_LAN1_HOST_IF");
    if (!lan1.isEmpty()) {
        Run("ip", {"link", "set", "dev", lan1, "up"});
    }
    Run("nft", {"delete", "table", "inet", "lab_refuse"});
}

void TestLabWindow::RequireLans(int count) {
    const int lans = (Environment("LAB_LAN1_NS").isEmpty() ? 0 : 1) + (Environment("LAB_LAN2_NS").isEmpty() ? 0 : 1);
    if (lans != count) {
        QSKIP(qPrintable(QStringLiteral("needs a lab with %1 LAN(s)").arg(count)));
    }
}

// The first search runs from StartFirstSearch, later ones from Browse; the window is
// on screen once the first has ended.
void TestLabWindow::SearchToEnd() {
    if (!form) {
        form = std::make_unique<MainWindow>();
        form->StartFirstSearch();
    } else {
        form->findChild<QAction*>("browseAction")->trigger();
    }
    QVERIFY(form->Searching());
    WaitForSearchEnd();
}

// The program's own event loop, not QTest::qWait(), which sleeps between its
// passes while replies pile up in the socket.
void TestLabWindow::WaitForSearchEnd() {
    auto* driver = form->findChild<SearchDriver*>("searchDriver");
    QEventLoop loop;
    connect(driver, &SearchDriver::finished, &loop, &QEventLoop::quit);
    connect(driver, &SearchDriver::failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(SearchTimeoutMs, &loop, &QEventLoop::quit);
    if (form->Searching()) {
        loop.exec();
    }
    QVERIFY2(!form->Searching(), "the search did not end");
}

QStringList TestLabWindow::Rows() const {
    QStringList rows;
    for (int row = 0; row < List()->count(); ++row) {
        rows << List()->item(row)->text();
    }
    return rows;
}

QMessageBox* TestLabWindow::VisibleErrorBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

void TestLabWindow::thousandDevicesInOrderOfArrival() {
    RequireLans(1);
    SearchToEnd();
    QVERIFY(form->isVisible());
    QStringList expected;
    for (int device = 1; device <= 1000; ++device) {
        expected << GeneratedCaption(device);
    }
    const QStringList rows = Rows();
    std::printf("listed %lld of 1000 devices\n", static_cast<long long>(rows.size()));
    QCOMPARE(rows.size(), expected.size());
    QCOMPARE(rows, expected);
    QCOMPARE(List()->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(List()->selectionModel()->selectedIndexes().first().row(), 0);
    QVERIFY(!VisibleErrorBox());
}

// LAN1 answers late; its link goes down while the window pauses. To a socket
// bound to any address that is silence, as a pulled cable is.
void TestLabWindow::interfaceGoingDownEndsSearchWithWhatArrived() {
    RequireLans(2);
    form = std::make_unique<MainWindow>();
    form->StartFirstSearch();
    QVERIFY(form->Searching());
    QVERIFY(Run("ip", {"link", "set", "dev", Environment("LAB_LAN1_HOST_IF"), "down"}));
    WaitForSearchEnd();
    QVERIFY(!VisibleErrorBox());
    QVERIFY(form->isVisible());
    QCOMPARE(Rows(), QStringList{"Barn 10.0.0.7"});

    QVERIFY(Run("ip", {"link", "set", "dev", Environment("LAB_LAN1_HOST_IF"), "up"}));
    SearchToEnd();
    QCOMPARE(Rows(), (QStringList{"Barn 10.0.0.7", "Roof-AP 192.168.1.20"}));
    QVERIFY(!VisibleErrorBox());
}

// The host's firewall drops what goes out of a LAN's interface: sendmsg()
// fails there with EPERM. The request goes out of every interface, and only
// a refusal on all of them is an error.
void TestLabWindow::sendRefused_data() {
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("error");
    QTest::newRow("one of two interfaces") << QStringList{"LAB_LAN2_HOST_IF"} << QStringList{"Roof-AP 192.168.1.20"}
                                           << QString();
    QTest::newRow("every interface") << QStringList{"LAB_LAN1_HOST_IF", "LAB_LAN2_HOST_IF"} << QStringList{}
                                     << QStringLiteral("Socket Error # 1\nOperation not permitted.");
}

void TestLabWindow::sendRefused() {
    QFETCH(QStringList, refused);
    QFETCH(QStringList, rows);
    QFETCH(QString, error);
    RequireLans(2);
    if (!Run("nft", {"--version"})) {
        QSKIP("nft is missing (package nftables)");
    }
    QVERIFY(Run("nft", {"add", "table", "inet", "lab_refuse"}));
    QVERIFY(Run("nft", {"add", "chain", "inet", "lab_refuse", "out", "{ type filter hook output priority 0; }"}));
    for (const QString& variable : refused) {
        QVERIFY(Run("nft", {"add", "rule", "inet", "lab_refuse", "out", "oifname", Environment(qPrintable(variable)), "drop"}));
    }

    form = std::make_unique<MainWindow>();
    form->StartFirstSearch();
    WaitForSearchEnd();
    QMessageBox* box = VisibleErrorBox();
    if (error.isEmpty()) {
        QVERIFY2(!box, box ? qPrintable(box->text()) : "");
        QVERIFY(form->isVisible());
        QCOMPARE(Rows(), rows);
        return;
    }
    QVERIFY(box);
    QCOMPARE(box->text(), error);
    QCOMPARE(box->windowTitle(), QStringLiteral("LUMIVEX AP/BRIDGE "));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(Rows(), rows);
    box->button(QMessageBox::Ok)->click();
    QVERIFY(form->isVisible());

    QVERIFY(Run("nft", {"delete", "table", "inet", "lab_refuse"}));
    SearchToEnd();
    QVERIFY(!VisibleErrorBox());
    QStringList found = Rows();
    found.sort();
    QCOMPARE(found, (QStringList{"Barn 10.0.0.7", "Roof-AP 192.168.1.20"}));
}

QTEST_MAIN(TestLabWindow)
#include "tst_labwindow.moc"
