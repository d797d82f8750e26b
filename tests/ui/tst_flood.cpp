// SPDX-License-Identifier: MIT
// The main window during a flood of datagrams on 127.0.0.1: it keeps serving
// its other events between read batches, a search still ends at the bound of
// its collection, and the list holds at most the bound of devices. The clock is
// the test's; every step hands datagrams over within the send, so nothing
// depends on timing.
#include "devicelistmodel.h"
#include "mainwindow.h"
#include "loopback.h"
#include "searchdriver.h"
#include "testresponder.h"
#include "searchsession.h"
#include "windowfixture.h"

#include <QAction>
#include <QEvent>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <memory>

using lumivex::Millis;

namespace {

// Sends a mix like a crowded or hostile segment: of every four datagrams, two
// are new devices, one repeats the newest device and one is not a reply.
class FloodSource {
public:
    explicit FloodSource(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), port_(port) {}

    static std::string name(int device) {
        return QStringLiteral("Flood-%1").arg(device, 4, 10, QLatin1Char('0')).toStdString();
    }
    static QString caption(int device) {
        return QString::fromStdString(name(device)) + QStringLiteral(" 10.1.%1.%2").arg(device >> 8).arg(device & 255);
    }

    void send(int count) {
        for (int i = 0; i < count; ++i) {
            const Bytes datagram = next();
            lumivex::testing::sendToLoopback(socket_, port_, datagram.data(), datagram.size());
            ++sent_;
        }
    }
    int sent() const { return sent_; }
    int distinct() const { return distinct_; }

private:
    Bytes next() {
        switch (sent_ % 4) {
        case 0: return {0x02, 0x00, 0x00, 0x05, static_cast<std::uint8_t>(sent_), 0xFF, 0x0C};
        case 3: return reply(distinct_);
        default: return reply(++distinct_);
        }
    }
    static Bytes reply(int device) {
        return encodeDeviceReply(name(device),
                                 {10, 1, static_cast<std::uint8_t>(device >> 8), static_cast<std::uint8_t>(device)});
    }

    lumivex::FileDescriptor socket_;
    std::uint16_t port_;
    int sent_ = 0;
    int distinct_ = 0;
};

// Fewer than one read batch per step: the endpoint's queue never overflows,
// so every datagram sent is read.
constexpr int FloodStep = static_cast<int>(lumivex::ReceiveBatchSize) / 2;

}  // namespace

class TestFlood : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void otherEventsRunBetweenReadBatches_data();
    void otherEventsRunBetweenReadBatches();
    void searchEndsAtCollectBoundWhileFloodGoesOn();
    void listHoldsAtMostDeviceLimit();

private:
    bool datagramsWaiting() const;
    int makeRoomForFlood() const;
    void startCollecting();
    void pump();
    void endSearchBySilence();

    std::unique_ptr<FloodSource> flood_;
};

void TestFlood::init() {
    showWithDevices({});
    flood_ = std::make_unique<FloodSource>(window()->endpoint().localPort());
}

void TestFlood::cleanup() {
    flood_.reset();
    tearDown();
}

// In the socket, or read with the endpoint's last batch and held there.
bool TestFlood::datagramsWaiting() const {
    pollfd watch{window()->endpoint().fd(), POLLIN, 0};
    return window()->endpoint().holdsDatagrams() || ::poll(&watch, 1, 0) == 1;
}

// A second search, past its pause: every datagram now starts a fresh wait.
void TestFlood::startCollecting() {
    window()->browse();
    QVERIFY(window()->searching());
    clock().now += lumivex::PauseAfterRequest;
    searchDriver()->wakeUp();
    QVERIFY(window()->searching());
}

// Event-loop passes until the endpoint has nothing waiting; each pass reads
// at most one batch.
void TestFlood::pump() {
    for (int pass = 0; pass < 1000 && datagramsWaiting() && window()->searching(); ++pass) {
        QCoreApplication::processEvents();
    }
}

void TestFlood::endSearchBySilence() {
    clock().now += lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    QVERIFY(!window()->searching());
}

// Each probe is an event of another kind that re-arms itself when handled and
// notes whether datagrams were still waiting at that moment. Read in bounded
// batches, a queue of N datagrams leaves N / ReadBatch - 1 such moments; read
// all at once, it would leave none after the first read.
void TestFlood::otherEventsRunBetweenReadBatches_data() {
    QTest::addColumn<QString>("probe");
    QTest::newRow("posted event") << "posted event";
    QTest::newRow("zero timer") << "zero timer";
    QTest::newRow("queued menu command") << "menu command";
}

class ProbeEvents : public QObject {
public:
    explicit ProbeEvents(std::function<void()> handled) : handled_(std::move(handled)) {}
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            handled_();
            return true;
        }
        return QObject::event(event);
    }

private:
    std::function<void()> handled_;
};

// Room in the endpoint's receive queue for the whole flood at once, so that
// none of it is dropped; returns how many of its datagrams fit.
int TestFlood::makeRoomForFlood() const {
    constexpr int Wanted = 2000;
    constexpr int BytesPerDatagram = 1024;     // a short datagram's share of the queue, with headroom
    int size = Wanted * BytesPerDatagram / 2;  // the system doubles it
    if (::setsockopt(window()->endpoint().fd(), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
        ::setsockopt(window()->endpoint().fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    socklen_t length = sizeof size;
    ::getsockopt(window()->endpoint().fd(), SOL_SOCKET, SO_RCVBUF, &size, &length);
    return std::min(Wanted, size / BytesPerDatagram);
}

void TestFlood::otherEventsRunBetweenReadBatches() {
    QFETCH(QString, probe);
    startCollecting();
    const int queued = makeRoomForFlood();
    QVERIFY2(queued >= 6 * static_cast<int>(lumivex::ReceiveBatchSize),
             qPrintable(QStringLiteral("room for %1 datagrams only").arg(queued)));
    flood_->send(queued);

    bool flooding = true;
    int handled = 0;
    int handledWhileWaiting = 0;
    QTimer zeroTimer;
    zeroTimer.setInterval(0);
    zeroTimer.setSingleShot(true);
    std::function<void()> rearm;
    const auto probeHandled = [&] {
        ++handled;
        handledWhileWaiting += datagramsWaiting() ? 1 : 0;
        if (flooding) {
            rearm();
        }
    };
    ProbeEvents probeEvents(probeHandled);
    if (probe == "posted event") {
        rearm = [&] { QCoreApplication::postEvent(&probeEvents, new QEvent(QEvent::User)); };
    } else if (probe == "zero timer") {
        QObject::connect(&zeroTimer, &QTimer::timeout, &probeEvents, probeHandled);
        rearm = [&] { zeroTimer.start(); };
    } else {
        // Large Image and Small Image in turn, as a user's shortcuts would come.
        QAction* large = findAction("largeIconsAction");
        QAction* small = findAction("smallIconsAction");
        for (QAction* command : {large, small}) {
            QObject::connect(command, &QAction::triggered, &probeEvents, probeHandled);
        }
        rearm = [&, large, small] {
            QMetaObject::invokeMethod(handled % 2 == 0 ? small : large, "trigger", Qt::QueuedConnection);
        };
    }
    rearm();
    pump();
    flooding = false;
    QCoreApplication::processEvents();

    QVERIFY(!datagramsWaiting());
    const int expected = queued / static_cast<int>(lumivex::ReceiveBatchSize) - 2;
    QVERIFY2(handledWhileWaiting >= expected,
             qPrintable(QStringLiteral("%1 of %2 probes found datagrams waiting, %3 expected")
                            .arg(handledWhileWaiting)
                            .arg(handled)
                            .arg(expected)));
    QVERIFY(window()->searching());

    endSearchBySilence();
    QCOMPARE(static_cast<int>(listedRows().size()), flood_->distinct());
    QCOMPARE(listedRows().last(), FloodSource::caption(flood_->distinct()));
}

// Datagrams that keep coming less than a receive time-out apart keep a search
// collecting, up to MaxCollectTime after its pause.
void TestFlood::searchEndsAtCollectBoundWhileFloodGoesOn() {
    constexpr Millis Step{250};
    startCollecting();
    const Millis collectStart = clock().now;
    while (window()->searching() && clock().now < collectStart + 2 * lumivex::MaxCollectTime) {
        flood_->send(FloodStep);
        pump();
        if (clock().now + Step < collectStart + lumivex::MaxCollectTime) {
            QVERIFY(window()->searching());
        }
        clock().now += Step;
    }
    QVERIFY(!window()->searching());
    const Millis endedAt = clock().now - Step - collectStart;
    QVERIFY2(endedAt >= lumivex::MaxCollectTime && endedAt < lumivex::MaxCollectTime + Step,
             qPrintable(QStringLiteral("ended %1 ms into the collection").arg(endedAt.count())));
    // Datagrams of the step that passed the bound wait for the next search.
    QVERIFY(datagramsWaiting());
    QVERIFY(!window()->findChild<QWidget*>("searchAnimation")->isVisible());

    const QStringList listed = listedRows();
    const int rows = static_cast<int>(listed.size());
    QVERIFY(rows > 0 && rows <= flood_->distinct());
    QCOMPARE(listed.first(), FloodSource::caption(1));
    QCOMPARE(listed.last(), FloodSource::caption(rows));
    QCOMPARE(deviceList()->currentIndex().row(), 0);
}

// The bound is the session's: a small one here, so that a flood passes it
// quickly. The list holds the first devices, and the window says that more
// answered.
void TestFlood::listHoldsAtMostDeviceLimit() {
    constexpr std::size_t Limit = 1024;
    constexpr int Devices = static_cast<int>(Limit) + 476;
    window()->session()->setDeviceLimit(Limit);
    startCollecting();
    while (flood_->distinct() < Devices) {
        flood_->send(FloodStep);
        pump();
        clock().now += Millis{10};
    }
    endSearchBySilence();

    const lumivex::DeviceTable& table = window()->listedDevices();
    QCOMPARE(table.count(), Limit);
    QStringList expected;
    for (int device = 1; device <= static_cast<int>(Limit); ++device) {
        expected << FloodSource::caption(device);
    }
    QCOMPARE(listedRows(), expected);
    QCOMPARE(deviceList()->currentIndex().row(), 0);
    auto* message = window()->findChild<QMessageBox*>("incompleteListMessage");
    QVERIFY(message != nullptr && message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("More than 1024 devices answered; only the first 1024 are listed."));
}

QTEST_MAIN(TestFlood)
#include "tst_flood.moc"
