// SPDX-License-Identifier: MIT
// The Qt driver of a discovery run, on its own: one run at a time. It sends
// to a responder on 127.0.0.1 and runs on a clock that the test moves by
// hand; the test wakes it up as its timer would.
#include "searchdriver.h"
#include "loopback.h"
#include "testresponder.h"

#include <QTest>

#include <sys/socket.h>

#include <memory>
#include <vector>

using lumivex::Millis;

class TestSearchDriver : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartWhileRunningIsRefused_data();
    void secondStartWhileRunningIsRefused();
    void dropsAreTheRunsOwn();

private:
    void waitForReplies() const;
    void overflowEndpointQueue();
    void readWhatWaits();
    void endRun();

    TestClock clock_;
    Millis requestAt_{0};  // of the running run
    std::unique_ptr<TestResponder> responder_;
    std::unique_ptr<lumivex::UdpEndpoint> endpoint_;
    std::unique_ptr<SearchDriver> driver_;
    int started_ = 0;
    std::vector<const lumivex::DeviceTable*> finished_;
    int failed_ = 0;
};

void TestSearchDriver::init() {
    clock_ = TestClock{};
    responder_ = std::make_unique<TestResponder>();
    endpoint_ = std::make_unique<lumivex::UdpEndpoint>(responder_->destination());
    driver_ = std::make_unique<SearchDriver>(*endpoint_, clock_.function());
    started_ = 0;
    finished_.clear();
    failed_ = 0;
    connect(driver_.get(), &SearchDriver::started, this, [this] { ++started_; });
    connect(driver_.get(), &SearchDriver::finished, this, [this](const lumivex::DeviceTable& devices) {
        finished_.push_back(&devices);
    });
    connect(driver_.get(), &SearchDriver::failed, this, [this] { ++failed_; });
}

void TestSearchDriver::cleanup() {
    driver_.reset();
    endpoint_.reset();
    responder_.reset();
}

void TestSearchDriver::waitForReplies() const {
    ::waitForReplies(*endpoint_);
}

// The second start comes while the run pauses after its request, or while
// it collects with a device already in its table; it asks for the table of
// the run or for another one.
void TestSearchDriver::secondStartWhileRunningIsRefused_data() {
    QTest::addColumn<bool>("collecting");
    QTest::addColumn<bool>("sameTable");
    QTest::newRow("pausing, another table") << false << false;
    QTest::newRow("pausing, the same table") << false << true;
    QTest::newRow("collecting, another table") << true << false;
    QTest::newRow("collecting, the same table") << true << true;
}

void TestSearchDriver::secondStartWhileRunningIsRefused() {
    QFETCH(bool, collecting);
    QFETCH(bool, sameTable);
    lumivex::DeviceTable first;
    lumivex::DeviceTable second;
    const Millis requestAt = clock_.now;
    responder_->setReplies({encodeDeviceReply("Roof-AP", {192, 168, 1, 20})});
    QVERIFY(driver_->start(first));
    QCOMPARE(started_, 1);
    QCOMPARE(responder_->answerRequests(), 1);
    waitForReplies();
    if (collecting) {
        clock_.now += lumivex::PauseAfterRequest;
        driver_->wakeUp();
        QCOMPARE(first.count(), std::size_t{1});
    }
    clock_.now += Millis{300};

    QVERIFY(!driver_->start(sameTable ? first : second));
    QVERIFY(driver_->running());
    QCOMPARE(started_, 1);
    QCOMPARE(responder_->answerRequests(), 0);
    QCOMPARE(responder_->requestsSeen(), 1);
    QCOMPARE(second.count(), std::size_t{0});

    // The run goes on as if nothing had come: it reads its reply when the
    // pause ends and ends a second of silence later, with its own table.
    clock_.now = std::max(clock_.now, requestAt + lumivex::PauseAfterRequest);
    driver_->wakeUp();
    QCOMPARE(first.count(), std::size_t{1});
    clock_.now = requestAt + lumivex::PauseAfterRequest + lumivex::ReceiveTimeout - Millis{1};
    driver_->wakeUp();
    QVERIFY(driver_->running());
    clock_.now += Millis{1};
    driver_->wakeUp();
    QVERIFY(!driver_->running());
    QCOMPARE(finished_, std::vector<const lumivex::DeviceTable*>{&first});
    QCOMPARE(QString::fromStdString(first.deviceCaption(0)), QStringLiteral("Roof-AP 192.168.1.20"));
    QCOMPARE(second.count(), std::size_t{0});

    // Once the run has ended, a start works again.
    responder_->setReplies({encodeDeviceReply("Barn", {10, 0, 0, 7})});
    QVERIFY(driver_->start(second));
    QCOMPARE(started_, 2);
    QCOMPARE(responder_->answerRequests(), 1);
    QCOMPARE(responder_->requestsSeen(), 2);
    waitForReplies();
    clock_.now += lumivex::PauseAfterRequest;
    driver_->wakeUp();
    clock_.now += lumivex::ReceiveTimeout;
    driver_->wakeUp();
    QVERIFY(!driver_->running());
    QCOMPARE(finished_, (std::vector<const lumivex::DeviceTable*>{&first, &second}));
    QCOMPARE(second.count(), std::size_t{1});
    QCOMPARE(QString::fromStdString(second.deviceCaption(0)), QStringLiteral("Barn 10.0.0.7"));
    QCOMPARE(failed_, 0);
}

// More junk than the endpoint's small queue holds: the system drops the rest
// and counts it. Sent on 127.0.0.1, each datagram is queued or dropped within
// its send. The count comes with the next datagram queued after the drops.
void TestSearchDriver::overflowEndpointQueue() {
    int size = 4096;
    QCOMPARE(::setsockopt(endpoint_->fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);
    const lumivex::FileDescriptor junk(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const Bytes notAReply{0x02, 0x00, 0x00, 0x05, 0x01, 0xFF, 0x0C};
    for (int n = 0; n < 400; ++n) {
        lumivex::testing::sendToLoopback(junk, endpoint_->localPort(), notAReply.data(), notAReply.size());
    }
}

// The pause after the request over, the run reads what waits.
void TestSearchDriver::readWhatWaits() {
    clock_.now = std::max(clock_.now, requestAt_ + lumivex::PauseAfterRequest);
    for (int n = 0; n < 64 && driver_->running(); ++n) {
        driver_->wakeUp();
    }
}

// Reads what waits, then lets a second of silence end the run.
void TestSearchDriver::endRun() {
    readWhatWaits();
    clock_.now += lumivex::ReceiveTimeout;
    driver_->wakeUp();
    QVERIFY(!driver_->running());
}

// The drops a run tells are those of its own time: the system's drops while
// it runs count; those while no run read the socket (late replies of the
// search before, a burst between searches) are no drops of the next one,
// whose list is not the worse for them.
void TestSearchDriver::dropsAreTheRunsOwn() {
    lumivex::DeviceTable table;
    responder_->setReplies({encodeDeviceReply("Roof-AP", {192, 168, 1, 20})});
    requestAt_ = clock_.now;
    QVERIFY(driver_->start(table));
    QCOMPARE(responder_->answerRequests(), 1);
    waitForReplies();
    overflowEndpointQueue();
    readWhatWaits();
    const lumivex::FileDescriptor late(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const Bytes mast = encodeDeviceReply("Mast", {192, 168, 1, 22});
    QVERIFY(lumivex::testing::sendToLoopback(late, endpoint_->localPort(), mast.data(), mast.size()));
    readWhatWaits();
    endRun();
    QCOMPARE(table.count(), std::size_t{2});
    QVERIFY2(driver_->droppedDatagrams() > 0, "the queue overflowed during the run");
    const std::uint64_t duringRun = driver_->droppedDatagrams();

    // Between runs: the queue overflows, and what it held is read.
    overflowEndpointQueue();
    while (endpoint_->nextDatagram()) {}
    responder_->setReplies({encodeDeviceReply("Barn", {10, 0, 0, 7})});
    requestAt_ = clock_.now;
    QVERIFY(driver_->start(table));
    QCOMPARE(responder_->answerRequests(), 1);
    waitForReplies();
    endRun();
    QCOMPARE(table.count(), std::size_t{1});
    QCOMPARE(QString::fromStdString(table.deviceCaption(0)), QStringLiteral("Barn 10.0.0.7"));
    QVERIFY2(driver_->droppedDatagrams() == 0,
             qPrintable(QStringLiteral("%1 drops before the run blamed on it (%2 in the run before)")
                            .arg(driver_->droppedDatagrams())
                            .arg(duringRun)));
    QCOMPARE(finished_.size(), std::size_t{2});
}

QTEST_MAIN(TestSearchDriver)
#include "tst_searchdriver.moc"
