// SPDX-License-Identifier: MIT
#include "searchdriver.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>

SearchDriver::SearchDriver(lumivex::UdpEndpoint& endpoint, lumivex::MonotonicClock clock, QObject* parent)
    : QObject(parent),
      endpoint_(endpoint),
      clock_(std::move(clock)),
      readable_(new QSocketNotifier(endpoint.fd(), QSocketNotifier::Read, this)),
      deadline_(new QTimer(this)) {
    setObjectName("searchDriver");
    readable_->setEnabled(false);
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    connect(readable_, &QSocketNotifier::activated, this, &SearchDriver::wakeUp);
    connect(deadline_, &QTimer::timeout, this, &SearchDriver::wakeUp);
}

SearchDriver::~SearchDriver() = default;

bool SearchDriver::start(lumivex::DeviceTable& table) {
    if (run_) {
        return false;
    }
    lumivex::SearchListener& listener = *this;
    dropsAtStart_ = endpoint_.droppedSoFar();
    run_ = std::make_unique<lumivex::DiscoveryRun>(table, listener, requestCount_);
    run_->start();
    try {
        lumivex::sendDueRequests(endpoint_, *run_, clock_);
    } catch (const lumivex::SocketError& error) {
        fail(error);
        return true;
    }
    schedule();
    return true;
}

void SearchDriver::stop() {
    readable_->setEnabled(false);
    deadline_->stop();
    run_.reset();
    devices_ = nullptr;
    failure_.reset();
}

// One bounded batch per wake-up: a flood of datagrams leaves room for the
// other events between batches.
void SearchDriver::wakeUp() {
    if (!run_) {
        return;
    }
    try {
        lumivex::readWaitingDatagrams(endpoint_, *run_, clock_);
        advance();
    } catch (const lumivex::SocketError& error) {
        fail(error);
    }
}

void SearchDriver::advance() {
    if (!run_->finished()) {
        run_->tick(clock_());
        lumivex::sendDueRequests(endpoint_, *run_, clock_);
    }
    if (run_->finished()) {
        end();
        return;
    }
    schedule();
}

void SearchDriver::schedule() {
    readable_->setEnabled(run_->wantsDatagrams());
    const lumivex::Millis left = lumivex::waitBeforeNextRead(endpoint_, *run_, clock_());
    deadline_->start(static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
}

void SearchDriver::fail(const lumivex::SocketError& error) {
    run_->fail(error);
    end();
}

// Lets the run go first: whoever hears of the end may start the next search.
void SearchDriver::end() {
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

void SearchDriver::searchStarted() {
    droppedDatagrams_ = 0;
    emit started();
}

void SearchDriver::searchFinished(const lumivex::DeviceTable& devices) {
    droppedDatagrams_ = ownDrops();
    devices_ = &devices;
}

void SearchDriver::searchFailed(const lumivex::DeviceTable& devices, const lumivex::SocketError& error) {
    droppedDatagrams_ = ownDrops();
    devices_ = &devices;
    failure_ = error;
}

// A datagram tells the drops since the one read before it: drops while no
// run read the socket (a large search's late replies) would come with this
// run's first datagram, and its last drops with none. Where the system says
// how many it has dropped in all, the run's drops are those of its time;
// elsewhere, those its datagrams told (the run's count).
std::uint64_t SearchDriver::ownDrops() const {
    const std::optional<std::uint32_t> now = endpoint_.droppedSoFar();
    if (dropsAtStart_ && now) {
        return static_cast<std::uint32_t>(*now - *dropsAtStart_);
    }
    return run_->droppedDatagrams();
}
