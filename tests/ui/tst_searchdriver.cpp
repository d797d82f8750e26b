// SPDX-License-Identifier: MIT
// The Qt driver of a discovery run, on its own: one run at a time. It sends
// to a responder on 127.0.0.1 and runs on a clock that the test moves by
// hand; the test wakes it up as its timer would.
#include "searchdriver.h"
#include "testresponder.h"

#include <QTest>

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

private:
    void waitForReplies() const;

    TestClock clock_;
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

QTEST_MAIN(TestSearchDriver)
#include "tst_searchdriver.moc"
