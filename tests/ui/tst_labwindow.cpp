// SPDX-License-Identifier: MIT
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
#include "windowfixture.h"

#include "devicelistmodel.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QTreeView>
#include <QEventLoop>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int SearchTimeoutMs = 30000;

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString generatedCaption(int device) {
    return QStringLiteral("Sim-AP-%1 172.16.%2.%3")
        .arg(device, 4, 10, QLatin1Char('0'))
        .arg(device >> 8)
        .arg(device & 255);
}

}  // namespace

class TestLabWindow : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void devicesInOrderOfArrival();
    void findAndDetailsAmongThousands();
    void interfaceGoingDownEndsSearchWithWhatArrived();
    void sendRefused_data();
    void sendRefused();

private:
    void requireLans(int count);
    void searchToEnd();
    void waitForSearchEnd();
};

void TestLabWindow::initTestCase() {
    if (!insideLab()) {
        QSKIP("runs only inside tests/lab/lab.sh: it broadcasts to 255.255.255.255");
    }
}

void TestLabWindow::cleanup() {
    tearDown();
    // The lab goes with its namespaces; within it, each case starts clean.
    const QString lan1 = environment("LAB_LAN1_HOST_IF");
    if (!lan1.isEmpty()) {
        run("ip", {"link", "set", "dev", lan1, "up"});
    }
    run("nft", {"delete", "table", "inet", "lab_refuse"});
}

void TestLabWindow::requireLans(int count) {
    const int lans = (environment("LAB_LAN1_NS").isEmpty() ? 0 : 1) + (environment("LAB_LAN2_NS").isEmpty() ? 0 : 1);
    if (lans != count) {
        QSKIP(qPrintable(QStringLiteral("needs a lab with %1 LAN(s)").arg(count)));
    }
}

// The first search runs from startFirstSearch, later ones from Browse; the window is
// on screen once the first has ended.
void TestLabWindow::searchToEnd() {
    if (!window()) {
        adoptWindow(std::make_unique<MainWindow>())->startFirstSearch();
    } else {
        findAction("browseAction")->trigger();
    }
    QVERIFY(window()->searching());
    waitForSearchEnd();
    // A large search's rows come a turn of the event loop at a time.
    QTRY_COMPARE_WITH_TIMEOUT(
        deviceList()->model()->rowCount(), static_cast<int>(window()->listedDevices().count()), 10000);
}

// The program's own event loop, not QTest::qWait(), which sleeps between its
// passes while replies pile up in the socket.
void TestLabWindow::waitForSearchEnd() {
    SearchDriver* driver = searchDriver();
    QEventLoop loop;
    connect(driver, &SearchDriver::finished, &loop, &QEventLoop::quit);
    connect(driver, &SearchDriver::failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(SearchTimeoutMs, &loop, &QEventLoop::quit);
    if (window()->searching()) {
        loop.exec();
    }
    QVERIFY2(!window()->searching(), "the search did not end");
}

// As many devices as LAB_DEVICES says the lab's simulator stands for (1000
// unless told otherwise).
void TestLabWindow::devicesInOrderOfArrival() {
    requireLans(1);
    const int devices = qEnvironmentVariableIsSet("LAB_DEVICES") ? qEnvironmentVariableIntValue("LAB_DEVICES") : 1000;
    searchToEnd();
    QVERIFY(window()->isVisible());
    QStringList expected;
    for (int device = 1; device <= devices; ++device) {
        expected << generatedCaption(device);
    }
    const QStringList rows = listedRows();
    std::printf("listed %lld of %d devices\n", static_cast<long long>(rows.size()), devices);
    QCOMPARE(rows.size(), expected.size());
    QCOMPARE(rows, expected);
    QCOMPARE(deviceList()->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(deviceList()->selectionModel()->selectedIndexes().first().row(), 0);
    QVERIFY(!visibleErrorBox());
}

// Ctrl+F and part of one device's name leave exactly that device; Details
// sorted by address lists the first address first and 172.16.0.2 before
// 172.16.0.10, and a screen reader finds the table's headers.
void TestLabWindow::findAndDetailsAmongThousands() {
    requireLans(1);
    const int devices = qEnvironmentVariableIsSet("LAB_DEVICES") ? qEnvironmentVariableIntValue("LAB_DEVICES") : 1000;
    searchToEnd();
    QVERIFY(window()->isVisible());
    QTRY_COMPARE(listedRows().size(), devices);
    activate(window());

    const int sought = devices * 7 / 8;
    QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
    auto* field = window()->findChild<QLineEdit*>("findField");
    QVERIFY(field && field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("sim-ap-%1").arg(sought, 4, 10, QLatin1Char('0')));
    QCOMPARE(listedRows(), QStringList{generatedCaption(sought)});
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(listedRows().size(), devices);

    findAction("detailsAction")->trigger();
    auto* table = window()->findChild<QTreeView*>("deviceTable");
    QVERIFY(table && table->isVisible());
    table->sortByColumn(DeviceListModel::AddressColumn, Qt::AscendingOrder);
    const QAbstractItemModel* rows = table->model();
    QCOMPARE(rows->rowCount(), devices);
    const auto address = [rows](int row) { return rows->index(row, DeviceListModel::AddressColumn).data().toString(); };
    QCOMPARE(address(0), generatedCaption(1).section(' ', 1));
    QCOMPARE(address(1), generatedCaption(2).section(' ', 1));
    QCOMPARE(address(devices - 1), generatedCaption(devices).section(' ', 1));

    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(table);
    QStringList headers;
    for (int n = 0; n < reader->childCount(); ++n) {
        if (reader->child(n)->role() == QAccessible::ColumnHeader) {
            headers << reader->child(n)->text(QAccessible::Name);
        }
    }
    QCOMPARE(headers.mid(0, 5), (QStringList{"Name", "Address", "Interface", "Reachability", "Last Answer"}));
    QVERIFY(!visibleErrorBox());
}

// LAN1 answers late; its link goes down while the window pauses. To a socket
// bound to any address that is silence, as a pulled cable is.
void TestLabWindow::interfaceGoingDownEndsSearchWithWhatArrived() {
    requireLans(2);
    adoptWindow(std::make_unique<MainWindow>())->startFirstSearch();
    QVERIFY(window()->searching());
    QVERIFY(run("ip", {"link", "set", "dev", environment("LAB_LAN1_HOST_IF"), "down"}));
    waitForSearchEnd();
    QVERIFY(!visibleErrorBox());
    QVERIFY(window()->isVisible());
    QCOMPARE(listedRows(), QStringList{"Barn 10.0.0.7"});

    QVERIFY(run("ip", {"link", "set", "dev", environment("LAB_LAN1_HOST_IF"), "up"}));
    searchToEnd();
    QCOMPARE(listedRows(), (QStringList{"Barn 10.0.0.7", "Roof-AP 192.168.1.20"}));
    QVERIFY(!visibleErrorBox());
}

// The host's firewall drops what goes out of a LAN's interface: sendmsg()
// fails there with EPERM. The request goes out of every interface, and only
// a refusal on all of them is an error.
void TestLabWindow::sendRefused_data() {
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("error");
    QTest::newRow("one of two interfaces")
        << QStringList{"LAB_LAN2_HOST_IF"} << QStringList{"Roof-AP 192.168.1.20"} << QString();
    QTest::newRow("every interface") << QStringList{"LAB_LAN1_HOST_IF", "LAB_LAN2_HOST_IF"} << QStringList{}
                                     << QStringLiteral("Socket Error # 1\nOperation not permitted.");
}

void TestLabWindow::sendRefused() {
    QFETCH(QStringList, refused);
    QFETCH(QStringList, rows);
    QFETCH(QString, error);
    requireLans(2);
    if (!run("nft", {"--version"})) {
        QSKIP("nft is missing (package nftables)");
    }
    QVERIFY(run("nft", {"add", "table", "inet", "lab_refuse"}));
    QVERIFY(run("nft", {"add", "chain", "inet", "lab_refuse", "out", "{ type filter hook output priority 0; }"}));
    for (const QString& variable : refused) {
        QVERIFY(run(
            "nft", {"add", "rule", "inet", "lab_refuse", "out", "oifname", environment(qPrintable(variable)), "drop"}));
    }

    adoptWindow(std::make_unique<MainWindow>())->startFirstSearch();
    waitForSearchEnd();
    QMessageBox* box = visibleErrorBox();
    if (error.isEmpty()) {
        QVERIFY2(!box, box ? qPrintable(box->text()) : "");
        QVERIFY(window()->isVisible());
        QCOMPARE(listedRows(), rows);
        return;
    }
    QVERIFY(box);
    QCOMPARE(box->text(), error);
    QCOMPARE(box->windowTitle(), QStringLiteral("LUMIVEX AP/BRIDGE "));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(listedRows(), rows);
    box->button(QMessageBox::Ok)->click();
    QVERIFY(window()->isVisible());

    QVERIFY(run("nft", {"delete", "table", "inet", "lab_refuse"}));
    searchToEnd();
    QVERIFY(!visibleErrorBox());
    QStringList found = listedRows();
    found.sort();
    QCOMPARE(found, (QStringList{"Barn 10.0.0.7", "Roof-AP 192.168.1.20"}));
}

QTEST_MAIN(TestLabWindow)
#include "tst_labwindow.moc"
