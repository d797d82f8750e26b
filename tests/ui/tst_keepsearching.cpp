// SPDX-License-Identifier: MIT
// View > Keep Searching in the window, against the 127.0.0.1 responder on
// the test clock: off until asked for, rows changing in place, F5 while
// watching, the status section; and an hour of it, a device coming and
// going all along, the memory in use flat and nothing running between
// searches but the next search's timer.
#include "devicelistmodel.h"
#include "devicenotifier.h"
#include "mainwindow.h"
#include "searchanimation.h"
#include "searchdriver.h"
#include "searchsession.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

Q_DECLARE_METATYPE(DeviceNotifier::Notice)

namespace {

constexpr int WatchSeconds = 5;
// A watched search takes 2 s on the test clock (the pause and the silence
// after it); the next one starts a period after it started.
constexpr int SearchSeconds = 2;
constexpr int SearchesPerHour = 3600 / WatchSeconds;
// Past the first searches, which grow what is kept for good (the tables'
// blocks, the rows' strings, Qt's caches).
constexpr int SettledAfter = 60;
constexpr std::size_t HeapGrowthAllowed = 64 * 1024;

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

}  // namespace

class TestKeepSearching : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void cleanup() { tearDown(); }
    void offUntilAskedFor();
    void shortcutsDoNotClash();
    void rowsChangeInPlace();
    void f5DuringBackgroundSearchListsItsDevices();
    void watchingAgainKeepsRowsAndSelection();
    void periodReachesTheTimer_data();
    void periodReachesTheTimer();
    void oneNotificationPerSearchWhileLookingElsewhere_data();
    void oneNotificationPerSearchWhileLookingElsewhere();
    void manyFoundAreCountedInTheNotice();
    void anHourOfWatching();

private:
    std::optional<std::chrono::milliseconds> nextSearchIn() const { return window()->session()->nextSearchIn(); }
};

// Nothing of today's window changes: no timer between searches, no status
// section, and F5's search lists its devices anew with the first selected.
void TestKeepSearching::offUntilAskedFor() {
    showWithDevices({encodeDeviceReply("Roof-AP", {10, 77, 1, 20})});
    QVERIFY(!window()->watching());
    QVERIFY(!findAction("keepSearchingAction")->isChecked());
    QVERIFY(findAction("notifyAction")->isChecked());
    QVERIFY(!nextSearchIn());
    QVERIFY(!window()->findChild<QLabel*>("watchStatus")->isVisible());

    findAction("keepSearchingAction")->trigger();
    QVERIFY(window()->watching());
    QVERIFY(window()->findChild<QLabel*>("watchStatus")->isVisible());
    QCOMPARE(nextSearchIn(), std::optional<std::chrono::milliseconds>(SearchSession::DefaultWatchPeriod));
    findAction("keepSearchingAction")->trigger();
    QVERIFY(!window()->watching());
    QVERIFY(!nextSearchIn());
    QVERIFY(!window()->findChild<QLabel*>("watchStatus")->isVisible());
    QCOMPARE(window()->statusText(), QStringLiteral("Press F5 to search,Double click to config"));
}

// Ctrl+K is Keep Searching's, and no two commands share a key.
void TestKeepSearching::shortcutsDoNotClash() {
    makeWindow();
    QCOMPARE(findAction("keepSearchingAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    QVERIFY(findAction("keepSearchingAction")->isCheckable());
    QVERIFY(findAction("notifyAction")->isCheckable());
    QList<QKeySequence> seen;
    for (const QAction* action : window()->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            QVERIFY2(!seen.contains(key), qPrintable(key.toString() + " twice"));
            seen << key;
        }
    }
}

// A new device's row comes while the search still runs; a device that
// missed two searches is shown lost; the selection stays with its device.
void TestKeepSearching::rowsChangeInPlace() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const Bytes barn = encodeDeviceReply("Barn", {10, 77, 1, 21});
    const Bytes mast = encodeDeviceReply("Mast", {10, 77, 1, 22});
    showWithDevices({roof, barn});
    selectRow(1);
    findAction("keepSearchingAction")->setChecked(true);
    auto* status = window()->findChild<QLabel*>("watchStatus");
    QSignalSpy reset(deviceList()->model(), &QAbstractItemModel::modelReset);

    responder().setReplies({mast, roof, barn});
    nextWatchedSearch();
    QVERIFY(status->text().contains(QStringLiteral("searching")));
    responder().answerRequests();
    waitForReplies();
    searchDriver()->wakeUp();
    QVERIFY(window()->searching());
    QCOMPARE(listedRows(), (QStringList{"Roof-AP 10.77.1.20", "Barn 10.77.1.21", "Mast 10.77.1.22"}));
    finishSearch();
    QCOMPARE(selectedRow(), 1);

    responder().setReplies({roof, mast});
    for (int missed = 1; missed <= 2; ++missed) {
        nextWatchedSearch();
        finishSearch();
        QCOMPARE(rowIndex(1).data(DeviceListModel::LostRole).toBool(), missed == 2);
    }
    QCOMPARE(listedRows(), (QStringList{"Roof-AP 10.77.1.20", "Barn 10.77.1.21", "Mast 10.77.1.22"}));
    QCOMPARE(selectedRow(), 1);
    QVERIFY2(status->text().startsWith(QStringLiteral("3 listed, 1 lost, ")), qPrintable(status->text()));
    QCOMPARE(reset.count(), 0);
    // The status line's own text stays.
    QCOMPARE(window()->statusText(), QStringLiteral("Press F5 to search,Double click to config"));

    // F5 lists exactly the devices of its search, and watching goes on.
    selectRow(2);
    findAction("browseAction")->trigger();
    QVERIFY(window()->findChild<SearchAnimation*>("searchAnimation")->isVisible());
    finishSearch();
    QCOMPARE(listedRows(), (QStringList{"Roof-AP 10.77.1.20", "Mast 10.77.1.22"}));
    QCOMPARE(selectedRow(), 1);
    QVERIFY(window()->watching());
    QVERIFY(nextSearchIn());
    QVERIFY(!window()->findChild<SearchAnimation*>("searchAnimation")->isVisible());
}

// F5 while a search runs in the background makes that search the user's:
// the animation plays, and its end lists exactly its devices.
void TestKeepSearching::f5DuringBackgroundSearchListsItsDevices() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const Bytes barn = encodeDeviceReply("Barn", {10, 77, 1, 21});
    showWithDevices({roof, barn});
    findAction("keepSearchingAction")->setChecked(true);
    auto* animation = window()->findChild<SearchAnimation*>("searchAnimation");
    responder().setReplies({roof});
    nextWatchedSearch();
    QVERIFY(!animation->isVisible());
    QVERIFY(findAction("browseAction")->isEnabled());
    findAction("browseAction")->trigger();
    QVERIFY(animation->isVisible());
    QVERIFY(!findAction("browseAction")->isEnabled());
    finishSearch();
    QCOMPARE(listedRows(), QStringList{"Roof-AP 10.77.1.20"});
    QVERIFY(findAction("browseAction")->isEnabled());
    QVERIFY(nextSearchIn());
}

// Off and on again between searches: the rows, their order and the
// selection stay, and the watch goes on from them.
void TestKeepSearching::watchingAgainKeepsRowsAndSelection() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const Bytes barn = encodeDeviceReply("Barn", {10, 77, 1, 21});
    const Bytes mast = encodeDeviceReply("Mast", {10, 77, 1, 22});
    showWithDevices({roof});
    findAction("keepSearchingAction")->setChecked(true);
    // Devices come and go, so that the watch's ids are not the rows' places.
    responder().setReplies({mast, barn, roof});
    nextWatchedSearch();
    finishSearch();
    responder().setReplies({barn, roof});
    findAction("browseAction")->trigger();
    finishSearch();
    responder().setReplies({roof, barn, mast});
    nextWatchedSearch();
    finishSearch();
    selectRow(2);
    const QStringList rows{"Roof-AP 10.77.1.20", "Barn 10.77.1.21", "Mast 10.77.1.22"};
    QCOMPARE(listedRows(), rows);
    QSignalSpy removed(deviceList()->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(deviceList()->model(), &QAbstractItemModel::modelReset);
    for (int round = 0; round < 2; ++round) {
        findAction("keepSearchingAction")->setChecked(false);
        findAction("keepSearchingAction")->setChecked(true);
        QCOMPARE(listedRows(), rows);
        QCOMPARE(selectedRow(), 2);
    }
    responder().setReplies({roof, mast});
    nextWatchedSearch();
    finishSearch();
    QCOMPARE(listedRows(), rows);
    QCOMPARE(selectedRow(), 2);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(window()->listedDevices().deviceCaption(2), std::string("Mast 10.77.1.22"));
}

// --watch SECONDS as the program sets it: while the first search runs. Each
// search comes SECONDS after the last one started, or after it ended when
// it took longer; a search takes 2 s on the test clock.
void TestKeepSearching::periodReachesTheTimer_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("waitAfterSearch");
    QTest::newRow("1 s") << 1 << 1000;
    QTest::newRow("7 s") << 7 << 5000;
    QTest::newRow("30 s") << 30 << 28000;
}

void TestKeepSearching::periodReachesTheTimer() {
    QFETCH(int, period);
    QFETCH(int, waitAfterSearch);
    responder().setReplies({encodeDeviceReply("Roof-AP", {10, 77, 1, 20})});
    makeWindow()->startFirstSearch();
    window()->setWatchPeriod(period);
    window()->setKeepSearching(true);
    finishSearch();
    const std::optional<std::chrono::milliseconds> expected{waitAfterSearch};
    QCOMPARE(nextSearchIn(), expected);
    for (int search = 0; search < 2; ++search) {
        nextWatchedSearch();
        finishSearch();
        QCOMPARE(nextSearchIn(), expected);
    }
}

// While the user looks at another window, a search that finds devices
// makes one notification, whatever their number; none while the window is
// the active one, or with Notify Me off. The page a found device's
// notification opens is that device's.
void TestKeepSearching::oneNotificationPerSearchWhileLookingElsewhere_data() {
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("notices");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("openUrl");
    QTest::newRow("elsewhere, one found") << true << true << 1 << 1 << "Device found"
                                          << "http://10.77.1.22";
    QTest::newRow("elsewhere, two found") << true << true << 2 << 1 << "2 devices found"
                                          << "";
    QTest::newRow("window active") << false << true << 2 << 0 << ""
                                   << "";
    QTest::newRow("Notify Me off") << true << false << 2 << 0 << ""
                                   << "";
}

void TestKeepSearching::oneNotificationPerSearchWhileLookingElsewhere() {
    QFETCH(bool, elsewhere);
    QFETCH(bool, notify);
    QFETCH(int, found);
    QFETCH(int, notices);
    QFETCH(QString, summary);
    QFETCH(QString, openUrl);
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const Bytes mast = encodeDeviceReply("Mast", {10, 77, 1, 22});
    const Bytes gate = encodeDeviceReply("Gate", {10, 77, 1, 23});
    showWithDevices({roof});
    findAction("notifyAction")->setChecked(notify);
    findAction("keepSearchingAction")->setChecked(true);
    QWidget other;
    other.resize(100, 100);
    other.show();
    activate(elsewhere ? &other : window());
    QVERIFY(window()->isActiveWindow() != elsewhere);
    QSignalSpy notified(window()->notifier(), &DeviceNotifier::notifying);
    responder().setReplies(found == 1 ? std::vector<Bytes>{roof, mast} : std::vector<Bytes>{roof, mast, gate});
    nextWatchedSearch();
    finishSearch();
    // The next search, with nothing new, tells nothing.
    nextWatchedSearch();
    finishSearch();
    QCOMPARE(notified.count(), notices);
    if (notices > 0) {
        const auto notice = notified.first().first().value<DeviceNotifier::Notice>();
        QCOMPARE(notice.summary, summary);
        QCOMPARE(notice.openUrl, openUrl);
        QCOMPARE(notice.body.count('\n') + 1, found);
    }
}

// More devices than a search's end lists in full: the notice names two and
// counts every other one.
void TestKeepSearching::manyFoundAreCountedInTheNotice() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    showWithDevices({roof});
    findAction("notifyAction")->setChecked(true);
    findAction("keepSearchingAction")->setChecked(true);
    QWidget other;
    other.resize(100, 100);
    other.show();
    activate(&other);
    QSignalSpy notified(window()->notifier(), &DeviceNotifier::notifying);
    constexpr int Found = 3 * static_cast<int>(SearchSession::ListedChanges);
    std::vector<Bytes> replies{roof};
    for (int n = 0; n < Found; ++n) {
        replies.push_back(encodeDeviceReply("Mast-" + std::to_string(n), {10, 77, 2, static_cast<std::uint8_t>(n)}));
    }
    responder().setReplies(replies);
    nextWatchedSearch();
    finishSearch();
    QCOMPARE(notified.count(), 1);
    const auto notice = notified.first().first().value<DeviceNotifier::Notice>();
    QCOMPARE(notice.summary, QStringLiteral("%1 devices found").arg(Found));
    QCOMPARE(notice.body, QStringLiteral("Mast-0, Mast-1 and %1 more").arg(Found - 2));
}

void TestKeepSearching::anHourOfWatching() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const Bytes barn = encodeDeviceReply("Barn", {10, 77, 1, 21});
    const Bytes mast = encodeDeviceReply("Mast", {10, 77, 1, 22});
    showWithDevices({roof, barn});
    MainWindow* window = this->window();
    window->setWatchPeriod(WatchSeconds);
    selectRow(1);
    findAction("keepSearchingAction")->setChecked(true);
    QVERIFY(window->watching());
    auto* animation = window->findChild<SearchAnimation*>("searchAnimation");
    std::size_t settled = 0;
    int lostSeen = 0;
    for (int search = 0; search < SearchesPerHour; ++search) {
        // Between searches: the next search's timer alone, and no socket
        // watched. The first search comes a period after watching started,
        // each next one a period after the last one started.
        QVERIFY(!window->searching());
        const int wait = (search == 0 ? WatchSeconds : WatchSeconds - SearchSeconds) * 1000;
        QCOMPARE(nextSearchIn(), std::optional<std::chrono::milliseconds>(wait));
        const QList<QTimer*> timers = window->findChildren<QTimer*>();
        QCOMPARE(std::count_if(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); }), 1);
        for (const QSocketNotifier* notifier : window->findChildren<QSocketNotifier*>()) {
            QVERIFY(!notifier->isEnabled());
        }
        // Mast answers ten searches in a row, then misses ten.
        responder().setReplies(search % 20 < 10 ? std::vector<Bytes>{roof, barn, mast}
                                                : std::vector<Bytes>{roof, barn});
        nextWatchedSearch();
        QVERIFY2(!animation->isVisible(), "a watched search plays no animation over the list");
        finishSearch();
        lostSeen +=
            window->findChild<QListView*>("deviceList")->model()->index(2, 0).data(DeviceListModel::LostRole).toBool();
        QCOMPARE(window->listedDevices().count(), std::size_t(3));
        QCOMPARE(selectedRow(), 1);
        if (search == SettledAfter) {
            settled = heapInUse();
        }
    }
    const std::size_t end = heapInUse();
    std::printf(
        "heap in use after %d searches: %zu bytes, after %d: %zu bytes\n", SettledAfter, settled, SearchesPerHour, end);
    QVERIFY2(end <= settled + HeapGrowthAllowed, qPrintable(QStringLiteral("%1 -> %2").arg(settled).arg(end)));
    // Mast was lost, and found again, all along the hour.
    QVERIFY(lostSeen > SearchesPerHour / 4);
    QVERIFY(!window->findChild<QLabel*>("watchStatus")->text().isEmpty());
}

QTEST_MAIN(TestKeepSearching)
#include "tst_keepsearching.moc"
