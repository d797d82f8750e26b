// SPDX-License-Identifier: MIT
// The window's searches without a window: the search session against a
// responder on 127.0.0.1, on a clock that the test moves by hand. What it
// tells is read with signal spies; the next background search is started
// as its timer would start it, through searchIfDue().
#include "brokensocket.h"
#include "loopback.h"
#include "searchdriver.h"
#include "searchsession.h"
#include "testresponder.h"
#include "watchevents.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using lumivex::KnownDevice;
using lumivex::Millis;
using lumivex::WatchReport;
using std::chrono::milliseconds;
using std::chrono::seconds;

Q_DECLARE_METATYPE(std::vector<lumivex::KnownDevice>)
Q_DECLARE_METATYPE(std::vector<lumivex::WatchReport>)
Q_DECLARE_METATYPE(lumivex::KnownDevice)
Q_DECLARE_METATYPE(lumivex::SocketError)
Q_DECLARE_METATYPE(lumivex::InterfaceList)
Q_DECLARE_METATYPE(WatchChanges)

namespace {

const Bytes Roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
const Bytes Barn = encodeDeviceReply("Barn", {10, 77, 1, 21});
const Bytes Mast = encodeDeviceReply("Mast", {10, 77, 1, 22});

// On the test clock a search takes the pause after its request and the
// second of silence that ends it.
constexpr Millis SearchTime = lumivex::PauseAfterRequest + lumivex::ReceiveTimeout;

QStringList captions(const std::vector<KnownDevice>& devices) {
    QStringList shown;
    for (const KnownDevice& known : devices) {
        shown << QString::fromStdString(known.device.name + ' ' + known.device.address);
    }
    return shown;
}

QStringList captions(const std::vector<RowFacts>& devices) {
    QStringList shown;
    for (const RowFacts& device : devices) {
        shown << QString::fromStdString(device.record.deviceCaption());
    }
    return shown;
}

QStringList captions(const lumivex::DeviceTable& devices) {
    QStringList shown;
    for (std::size_t n = 0; n < devices.count(); ++n) {
        shown << QString::fromStdString(devices.deviceCaption(n));
    }
    return shown;
}

QStringList reportTexts(const std::vector<WatchReport>& reports) {
    QStringList texts;
    for (const WatchReport& report : reports) {
        texts << QString::fromUtf8(lumivex::watchEventName(report.kind).data()) + ' ' +
                     QString::fromStdString(report.device.name);
    }
    return texts;
}

}  // namespace

class TestSearchSession : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listedTableIsNeverTheOneFilled();
    void periodReachesTheTimer_data();
    void periodReachesTheTimer();
    void earlyTimerWaitsForTheRest();
    void backgroundSearchTellsChanges();
    void failedBackgroundSearchKeepsDevices();
    void f5DuringBackgroundSearchMakesItTheUsers();
    void f5WhileWatchingListsExactlyItsDevices();
    void stoppingWatchingListsTheRunningSearch();
    void stopEndsRunningSearchAtOnce();
    void largeSearchIsPairedOverTurns_data();
    void largeSearchIsPairedOverTurns();

private:
    // Starts the user's search and ends it, the responder answering.
    void usersSearch(const std::vector<Bytes>& replies);
    // Moves the clock to the next background search and starts it as its timer would.
    void nextSearch();
    void finishSearch();
    std::vector<KnownDevice> watched() const { return session_->watch()->devices(); }

    TestClock clock_;
    std::unique_ptr<TestResponder> responder_;
    std::unique_ptr<lumivex::UdpEndpoint> endpoint_;
    std::unique_ptr<SearchSession> session_;
    std::vector<QStringList> listed_;
    std::vector<QStringList> usersEnded_;
};

void TestSearchSession::init() {
    clock_ = TestClock{};
    responder_ = std::make_unique<TestResponder>();
    endpoint_ = std::make_unique<lumivex::UdpEndpoint>(responder_->destination());
    session_ = std::make_unique<SearchSession>(*endpoint_, clock_.watchClock());
    listed_.clear();
    usersEnded_.clear();
    // What the list is handed is read when it is told.
    connect(session_.get(), &SearchSession::listed, this, [this](const std::vector<RowFacts>& devices) {
        listed_.push_back(captions(devices));
    });
    connect(session_.get(), &SearchSession::usersSearchEnded, this, [this](const lumivex::DeviceTable& devices) {
        usersEnded_.push_back(captions(devices));
    });
}

void TestSearchSession::cleanup() {
    session_.reset();
    endpoint_.reset();
    responder_.reset();
}

void TestSearchSession::finishSearch() {
    if (responder_->answerRequests() > 0) {
        waitForReplies(*endpoint_);
    }
    clock_.now += lumivex::PauseAfterRequest;
    session_->driver()->wakeUp();
    clock_.now += lumivex::ReceiveTimeout;
    session_->driver()->wakeUp();
    QVERIFY(!session_->searching());
}

void TestSearchSession::usersSearch(const std::vector<Bytes>& replies) {
    responder_->setReplies(replies);
    session_->browse();
    QVERIFY(session_->usersSearch());
    finishSearch();
}

void TestSearchSession::nextSearch() {
    const std::optional<milliseconds> wait = session_->nextSearchIn();
    QVERIFY(wait);
    clock_.now += *wait;
    session_->searchIfDue();
    QVERIFY(session_->searching());
    QVERIFY(!session_->usersSearch());
}

// The rows read the listed table while the next search fills the other.
void TestSearchSession::listedTableIsNeverTheOneFilled() {
    usersSearch({Roof, Barn});
    const lumivex::DeviceTable* first = &session_->listedDevices();
    usersSearch({Mast});
    QVERIFY(&session_->listedDevices() != first);
    QCOMPARE(listed_, (std::vector<QStringList>{{"Roof-AP 10.77.1.20", "Barn 10.77.1.21"}, {"Mast 10.77.1.22"}}));
    QCOMPARE(usersEnded_, listed_);
    responder_->setReplies({Roof});
    session_->browse();
    QCOMPARE(captions(session_->listedDevices()), QStringList{"Mast 10.77.1.22"});
    finishSearch();
    QVERIFY(&session_->listedDevices() == first);
}

// The period runs from a search's start to the next one's; after a search
// longer than the period, from its end. A search here takes 2 s.
void TestSearchSession::periodReachesTheTimer_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("waitAfterSearch");
    QTest::newRow("shorter than a search") << 1 << 1000;
    QTest::newRow("as long as a search") << 2 << 2000;
    QTest::newRow("the default") << 5 << 3000;
    QTest::newRow("seven seconds") << 7 << 5000;
    QTest::newRow("an hour") << 3600 << 3598000;
}

void TestSearchSession::periodReachesTheTimer() {
    QFETCH(int, period);
    QFETCH(int, waitAfterSearch);
    usersSearch({Roof});
    session_->setWatchPeriod(seconds(period));
    session_->setWatching(true);
    // The listed devices count as a search ending now.
    QCOMPARE(session_->nextSearchIn(), std::optional<milliseconds>(seconds(period)));
    for (int search = 0; search < 3; ++search) {
        nextSearch();
        QVERIFY(!session_->nextSearchIn());
        finishSearch();
        QCOMPARE(session_->nextSearchIn(), std::optional<milliseconds>(waitAfterSearch));
    }
    // The user's search counts from its start too.
    session_->browse();
    finishSearch();
    QCOMPARE(session_->nextSearchIn(), std::optional<milliseconds>(waitAfterSearch));
}

// A timer that comes before the search is due starts nothing and waits the rest.
void TestSearchSession::earlyTimerWaitsForTheRest() {
    usersSearch({Roof});
    session_->setWatching(true);
    clock_.now += milliseconds(4900);
    session_->searchIfDue();
    QVERIFY(!session_->searching());
    QCOMPARE(session_->nextSearchIn(), std::optional<milliseconds>(100));
    clock_.now += milliseconds(100);
    session_->searchIfDue();
    QVERIFY(session_->searching());
}

// A new device is told the moment it answers, and found at the search's
// end; one that missed two searches is lost. Only the watch's devices are
// told: the list is not listed anew.
void TestSearchSession::backgroundSearchTellsChanges() {
    usersSearch({Roof, Barn});
    session_->setWatching(true);
    QSignalSpy answered(session_.get(), &SearchSession::deviceAnswered);
    QSignalSpy changes(session_.get(), &SearchSession::changesFound);
    QSignalSpy updated(session_.get(), &SearchSession::watchChanged);
    QVERIFY(answered.isValid() && changes.isValid() && updated.isValid());
    const std::vector<KnownDevice> before = watched();

    responder_->setReplies({Mast, Roof});
    nextSearch();
    responder_->answerRequests();
    waitForReplies(*endpoint_);
    session_->driver()->wakeUp();
    QVERIFY(session_->searching());
    QCOMPARE(answered.count(), 2);
    QCOMPARE(answered.first().first().value<KnownDevice>().device.name, std::string("Mast"));
    finishSearch();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(reportTexts(changes.takeFirst().first().value<std::vector<WatchReport>>()), QStringList{"found Mast"});
    QCOMPARE(captions(watched()), (QStringList{"Roof-AP 10.77.1.20", "Barn 10.77.1.21", "Mast 10.77.1.22"}));
    QCOMPARE(watched()[0].id, before[0].id);
    QCOMPARE(watched()[1].id, before[1].id);

    nextSearch();
    finishSearch();
    QCOMPARE(reportTexts(changes.takeFirst().first().value<std::vector<WatchReport>>()), QStringList{"lost Barn"});
    QCOMPARE(watched()[1].state, lumivex::DeviceState::Lost);
    QCOMPARE(session_->watch()->status().lost, std::size_t(1));
    QCOMPARE(listed_.size(), std::size_t(1));
    QCOMPARE(usersEnded_.size(), std::size_t(1));
    QCOMPARE(updated.count(), 2);
}

// A background search that fails loses no device, tells nothing and says
// why; the next one comes a period after it started.
void TestSearchSession::failedBackgroundSearchKeepsDevices() {
    usersSearch({Roof, Barn});
    session_->setWatching(true);
    QSignalSpy changes(session_.get(), &SearchSession::changesFound);
    QSignalSpy failed(session_.get(), &SearchSession::usersSearchFailed);
    for (int search = 0; search < 3; ++search) {
        const BrokenSocket broken(endpoint_->fd());
        const std::optional<milliseconds> wait = session_->nextSearchIn();
        QVERIFY(wait);
        clock_.now += *wait;
        session_->searchIfDue();
        QVERIFY(!session_->searching());
        QVERIFY(session_->lastFailure());
        QCOMPARE(session_->nextSearchIn(), std::optional<milliseconds>(SearchSession::DefaultWatchPeriod));
    }
    QCOMPARE(changes.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(captions(watched()), (QStringList{"Roof-AP 10.77.1.20", "Barn 10.77.1.21"}));
    QCOMPARE(session_->watch()->status().lost, std::size_t(0));
    QCOMPARE(session_->watch()->status().failedSearches, std::uint64_t(3));

    responder_->setReplies({Roof, Barn});
    nextSearch();
    finishSearch();
    QVERIFY(!session_->lastFailure());
    QVERIFY(session_->lastSearchEnd());
}

// F5 while a search runs in the background makes that search the user's:
// it is shown, nothing of it is told as news, and it lists exactly its devices.
void TestSearchSession::f5DuringBackgroundSearchMakesItTheUsers() {
    usersSearch({Roof, Barn});
    session_->setWatching(true);
    QSignalSpy changes(session_.get(), &SearchSession::changesFound);
    QSignalSpy state(session_.get(), &SearchSession::stateChanged);
    responder_->setReplies({Roof, Mast});
    nextSearch();
    state.clear();
    session_->browse();
    QVERIFY(session_->usersSearch());
    QCOMPARE(state.count(), 1);
    finishSearch();
    QCOMPARE(changes.count(), 0);
    QCOMPARE(usersEnded_.size(), std::size_t(2));
    QCOMPARE(usersEnded_.back(), (QStringList{"Roof-AP 10.77.1.20", "Mast 10.77.1.22"}));
    QCOMPARE(captions(watched()), (QStringList{"Roof-AP 10.77.1.20", "Mast 10.77.1.22"}));
    QVERIFY(session_->watching());
    QCOMPARE(session_->nextSearchIn(), std::optional<milliseconds>(SearchSession::DefaultWatchPeriod - SearchTime));
}

// F5 while watching lists exactly its devices, a lost one too; the devices
// that stay keep their ids.
void TestSearchSession::f5WhileWatchingListsExactlyItsDevices() {
    usersSearch({Roof, Barn, Mast});
    session_->setWatching(true);
    QSignalSpy updated(session_.get(), &SearchSession::watchChanged);
    const std::uint64_t roofId = watched()[0].id;
    const std::uint64_t barnId = watched()[1].id;
    const std::uint64_t mastId = watched()[2].id;
    responder_->setReplies({Roof});
    nextSearch();
    finishSearch();
    nextSearch();
    finishSearch();
    QCOMPARE(session_->watch()->status().lost, std::size_t(2));

    responder_->setReplies({Mast, Roof});
    session_->browse();
    finishSearch();
    QCOMPARE(captions(watched()), (QStringList{"Roof-AP 10.77.1.20", "Mast 10.77.1.22"}));
    QCOMPARE(watched()[0].id, roofId);
    QCOMPARE(session_->watch()->status().lost, std::size_t(0));
    // The list is told what changed, by the watch's ids: Mast answers again, Barn goes.
    const auto told = updated.last().first().value<WatchChanges>();
    QVERIFY(told.answered.empty());
    QCOMPARE(told.returned.size(), std::size_t(1));
    QCOMPARE(told.returned[0].id, mastId);
    QCOMPARE(told.forgotten, std::vector<std::uint64_t>{barnId});
    QVERIFY(told.lost.empty());
    QCOMPARE(listed_.size(), std::size_t(1));
}

// Off again: no timer; a search running in the background becomes the
// user's and lists its devices, as every search did before watching.
void TestSearchSession::stoppingWatchingListsTheRunningSearch() {
    usersSearch({Roof, Barn});
    session_->setWatching(true);
    responder_->setReplies({Mast});
    nextSearch();
    session_->setWatching(false);
    QVERIFY(!session_->watching());
    QVERIFY(session_->watch() == nullptr);
    QVERIFY(session_->usersSearch());
    finishSearch();
    QVERIFY(!session_->nextSearchIn());
    QCOMPARE(listed_.back(), QStringList{"Mast 10.77.1.22"});
    session_->searchIfDue();
    QVERIFY(!session_->searching());

    // Watching again starts from what was listed.
    session_->setWatching(true);
    QCOMPARE(captions(watched()), QStringList{"Mast 10.77.1.22"});
}

// Closing the window ends the running search at once, and nothing of it is told.
void TestSearchSession::stopEndsRunningSearchAtOnce() {
    usersSearch({Roof});
    session_->setWatching(true);
    QSignalSpy changes(session_.get(), &SearchSession::changesFound);
    nextSearch();
    session_->stop();
    QVERIFY(!session_->searching());
    QVERIFY(!session_->nextSearchIn());
    clock_.now += SearchTime;
    session_->driver()->wakeUp();
    QCOMPARE(changes.count(), 0);
    QCOMPARE(usersEnded_.size(), std::size_t(1));
}

// A watched search of more devices than a turn pairs ends over turns of
// the event loop: the watch takes the search once its pairing is done, and
// tells it in the turn after. What needs the watch or the searches' table
// meanwhile, while pairing or before telling, finishes it first; closing
// drops it, told to nobody.
void TestSearchSession::largeSearchIsPairedOverTurns_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("taken");  // the watch has taken the search, not yet told
    QTest::addColumn<int>("told");
    QTest::newRow("nothing: the turns finish it") << "nothing" << false << 1;
    for (const bool taken : {false, true}) {
        const char* when = taken ? "before telling" : "while pairing";
        QTest::addRow("F5 %s", when) << "browse" << taken << 1;
        QTest::addRow("Keep Searching off %s", when) << "stop watching" << taken << 1;
        QTest::addRow("another device limit %s", when) << "limit" << taken << 1;
        QTest::addRow("the window closes %s", when) << "close" << taken << 0;
    }
}

void TestSearchSession::largeSearchIsPairedOverTurns() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, taken);
    QFETCH(int, told);
    constexpr int Devices = 10000;
    static_assert(Devices > SearchSession::PairingStepsPerTurn);
    usersSearch({Roof, Barn});
    session_->setWatching(true);
    QSignalSpy changes(session_.get(), &SearchSession::changesFound);
    QSignalSpy updated(session_.get(), &SearchSession::watchChanged);
    responder_->setReplies({});
    nextSearch();
    QCOMPARE(responder_->answerRequests(), 0);
    // Each batch is read before the next is sent, in one read of the driver's.
    const lumivex::testing::LoopbackSocket source = lumivex::testing::bindLoopback();
    for (int device = 0; device < Devices;) {
        for (const int end = device + 64; device < end && device < Devices; ++device) {
            const Bytes reply =
                encodeDeviceReply("Flood-" + std::to_string(device),
                                  {10, 1, static_cast<std::uint8_t>(device >> 8), static_cast<std::uint8_t>(device)});
            QVERIFY(lumivex::testing::sendToLoopback(
                source.socket, responder_->lastSenderPort(), reply.data(), reply.size()));
        }
        waitForReplies(*endpoint_);
        session_->driver()->wakeUp();
    }
    QCOMPARE(watched().size(), std::size_t(Devices + 2));
    const std::uint64_t searches = session_->watch()->status().searches;
    finishSearch();
    QCOMPARE(session_->watch()->status().searches, searches);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(updated.count(), 0);
    if (taken) {
        // A turn at a time, until the watch has taken the search.
        for (int turn = 0; turn < 10 && session_->watch()->status().searches == searches; ++turn) {
            QCoreApplication::processEvents();
        }
        QCOMPARE(session_->watch()->status().searches, searches + 1);
        QCOMPARE(updated.count(), 0);
    }

    if (meanwhile == "browse") {
        session_->browse();
        QVERIFY(session_->usersSearch());
    } else if (meanwhile == "stop watching") {
        session_->setWatching(false);
        QCOMPARE(listed_.size(), std::size_t(1));
    } else if (meanwhile == "limit") {
        session_->setDeviceLimit(100);
    } else if (meanwhile == "close") {
        session_->stop();
    }
    if (meanwhile == "nothing") {
        QTRY_COMPARE(changes.count(), 1);
    } else {
        QCOMPARE(changes.count(), told);
        // The turns that would have paired more find nothing to do.
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), told);
    }
    QCOMPARE(updated.count(), told);
    if (told > 0) {
        // The first few found in full, and how many in all.
        const QList<QVariant> arguments = changes.first();
        const auto reports = arguments.at(0).value<std::vector<WatchReport>>();
        QCOMPARE(reports.size(), SearchSession::ListedChanges);
        QCOMPARE(reportTexts({reports.begin(), reports.begin() + 2}), (QStringList{"found Flood-0", "found Flood-1"}));
        QCOMPARE(arguments.at(1).toInt(), Devices);
        QCOMPARE(arguments.at(2).toInt(), 0);
    }
}

QTEST_MAIN(TestSearchSession)
#include "tst_searchsession.moc"
