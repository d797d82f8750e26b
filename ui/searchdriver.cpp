#include "searchdriver.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>

SearchDriver::SearchDriver(lumivex::UdpEndpoint& endpoint, lumivex::MonotonicClock clock, QObject* parent)
    : QObject(parent),
      endpoint_(endpoint),
      clock_(std::move(clock)),
      readable_(new QSocketNotifier(endpoint.Fd(), QSocketNotifier::Read, this)),
      deadline_(new QTimer(this)) {
    setObjectName("searchDriver");
    readable_->setEnabled(false);
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    connect(readable_, &QSocketNotifier::activated, this, &SearchDriver::ReadDatagrams);
    connect(deadline_, &QTimer::timeout, this, &SearchDriver::WakeUp);
}

SearchDriver::~SearchDriver() = default;

bool SearchDriver::Start(lumivex::DeviceTable& table) {
    if (run_) {
        return false;
    }
    lumivex::SearchListener& listener = *this;
    run_ = std::make_unique<lumivex::DiscoveryRun>(table, listener);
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

void SearchDriver::WakeUp() {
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
void SearchDriver::ReadDatagrams() {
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

void SearchDriver::Advance() {
    if (!run_->Finished()) {
        run_->Tick(clock_());
    }
    if (run_->Finished()) {
        End();
        return;
    }
    Schedule();
}

void SearchDriver::Schedule() {
    readable_->setEnabled(run_->WantsDatagrams());
    const auto left = std::max(lumivex::Millis{0}, run_->Deadline() - clock_());
    deadline_->start(static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
}

void SearchDriver::Fail(const lumivex::SocketError& error) {
    run_->Fail(error);
    End();
}

// Lets the run go first: whoever hears of the end may start the next search.
void SearchDriver::End() {
    readable_->setEnabled(false);
    deadline_->stop();
    run_.reset();
    const lumivex::DeviceTable* devices = std::exchange(devices_, nullptr);
    std::optional<lumivex::SocketError> failure = std::exchange(failure_, std::nullopt);
    if (devices == nullptr) {
        return;
    }
    if (failure) {
        emit failed(*devices, *failure);
    } else {
        emit finished(*devices);
    }
}

void SearchDriver::SearchStarted() {
    emit started();
}

void SearchDriver::SearchFinished(const lumivex::DeviceTable& devices) {
    devices_ = &devices;
}

void SearchDriver::SearchFailed(const lumivex::DeviceTable& devices, const lumivex::SocketError& error) {
    devices_ = &devices;
    failure_ = error;
}
