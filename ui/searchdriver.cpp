#include "searchdriver.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>

TSearchDriver::TSearchDriver(lumivex::UdpEndpoint& endpoint, lumivex::MonotonicClock clock, QObject* parent)
    : QObject(parent),
      endpoint_(endpoint),
      clock_(std::move(clock)),
      readable_(new QSocketNotifier(endpoint.Fd(), QSocketNotifier::Read, this)),
      deadline_(new QTimer(this)) {
    setObjectName("searchDriver");
    readable_->setEnabled(false);
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    connect(readable_, &QSocketNotifier::activated, this, &TSearchDriver::ReadDatagrams);
    connect(deadline_, &QTimer::timeout, this, &TSearchDriver::WakeUp);
}

TSearchDriver::~TSearchDriver() = default;

bool TSearchDriver::Start(lumivex::TDeviceTable& table, lumivex::TDiscoveryView& view) {
    if (run_) {
        return false;
    }
    run_ = std::make_unique<lumivex::TDiscoveryRun>(table, view);
    run_->Start();
    try {
        endpoint_.SendDatagram(lumivex::DiscoveryRequest);
        run_->RequestSent(clock_());
    } catch (const lumivex::SocketError& error) {
        Fail(error);
        return true;
    }
    Schedule();
    return true;
}

void TSearchDriver::WakeUp() {
    if (!run_) {
        return;
    }
    try {
        if (run_->WantsDatagrams()) {
            lumivex::ReadWaitingDatagrams(endpoint_, *run_, clock_);
        }
        Advance();
    } catch (const lumivex::SocketError& error) {
        Fail(error);
    }
}

// One bounded batch per activation: a flood of datagrams leaves room for the
// other events between batches.
void TSearchDriver::ReadDatagrams() {
    if (!run_) {
        return;
    }
    try {
        lumivex::ReadWaitingDatagrams(endpoint_, *run_, clock_);
        Advance();
    } catch (const lumivex::SocketError& error) {
        Fail(error);
    }
}

void TSearchDriver::Advance() {
    if (!run_->Finished()) {
        run_->Tick(clock_());
    }
    if (run_->Finished()) {
        End();
        emit Finished();
        return;
    }
    Schedule();
}

void TSearchDriver::Schedule() {
    readable_->setEnabled(run_->WantsDatagrams());
    const auto left = std::max(lumivex::Millis{0}, run_->Deadline() - clock_());
    deadline_->start(static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
}

void TSearchDriver::Fail(const lumivex::SocketError& error) {
    run_->Fail();
    End();
    emit Failed(QString::fromLocal8Bit(error.what()));
}

void TSearchDriver::End() {
    readable_->setEnabled(false);
    deadline_->stop();
    run_.reset();
}
