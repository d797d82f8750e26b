#include "discoveryrun.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

TDiscoveryRun::TDiscoveryRun(TDeviceTable& table, TDiscoveryView& view) : table_(table), view_(view) {}

void TDiscoveryRun::Start() {
    if (state_ != RunState::Idle) {
        throw std::logic_error("a discovery run starts once");
    }
    table_.Clear();
    view_.StartSearchAnimation();
    state_ = RunState::Sending;
}

void TDiscoveryRun::RequestSent(Millis now) {
    if (state_ != RunState::Sending) {
        throw std::logic_error("the request is sent once, after Start");
    }
    state_ = RunState::Pausing;
    deadline_ = now + PauseAfterRequest;
}

bool TDiscoveryRun::WantsDatagrams() const {
    switch (state_) {
        case RunState::Pausing:
            return queuedLengths_.size() < PauseQueueLimit;
        case RunState::Collecting:
            return !HandingOver();  // later datagrams wait in the socket, behind the held ones
        default:
            return false;
    }
}

void TDiscoveryRun::DatagramReceived(std::span<const std::uint8_t> datagram, Millis now) {
    if (state_ == RunState::Pausing && now >= deadline_) {
        EndPause(now);
    }
    if (state_ == RunState::Pausing || HandingOver()) {
        Hold(datagram);
        return;
    }
    if (state_ != RunState::Collecting) {
        throw std::logic_error("no datagram is read outside a run's pause and collection");
    }
    if (now >= collectStart_ + MaxCollectTime) {
        ListDevices();
        return;
    }
    Process(datagram, now);
}

void TDiscoveryRun::Tick(Millis now) {
    if (now < Deadline()) {
        return;
    }
    if (state_ == RunState::Pausing) {
        EndPause(now);
    } else if (state_ == RunState::Collecting && now >= collectStart_ + MaxCollectTime) {
        ListDevices();
    } else if (HandingOver()) {
        HandOverQueued(now);
    } else if (state_ == RunState::Collecting) {
        ListDevices();
    }
}

void TDiscoveryRun::Fail() {
    if (state_ == RunState::Done || state_ == RunState::Idle) {
        return;
    }
    ListDevices();
}

void TDiscoveryRun::Hold(std::span<const std::uint8_t> datagram) {
    if (queuedLengths_.size() >= PauseQueueLimit) {
        throw std::logic_error("the pause queue is full: read no more until it is handed over");
    }
    const std::size_t kept = std::min(datagram.size(), ReplyBufferSize);
    queuedBytes_.insert(queuedBytes_.end(), datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(kept));
    queuedLengths_.push_back(static_cast<std::uint8_t>(kept));
}

// The held datagrams are read right after the pause, as if they had waited
// in the socket, each one starting a fresh wait.
void TDiscoveryRun::EndPause(Millis now) {
    state_ = RunState::Collecting;
    collectStart_ = now;
    deadline_ = CollectDeadline(now);
    HandOverQueued(now);
}

void TDiscoveryRun::HandOverQueued(Millis now) {
    for (std::size_t handed = 0; handed < QueuedPerTick && QueuedDatagrams() > 0; ++handed) {
        const std::uint8_t length = queuedLengths_[nextQueued_++];
        Process(std::span(queuedBytes_).subspan(nextOffset_, length), now);
        nextOffset_ += length;
    }
    handedAt_ = now;
    if (QueuedDatagrams() == 0) {
        queuedBytes_.clear();
        queuedLengths_.clear();
        nextQueued_ = 0;
        nextOffset_ = 0;
    }
}

void TDiscoveryRun::Process(std::span<const std::uint8_t> datagram, Millis now) {
    // Zero-filled before every datagram: bytes behind a short datagram are
    // zeros, never the tail of an earlier datagram from another sender.
    buffer_.fill(0);
    const std::size_t kept = std::min(datagram.size(), ReplyBufferSize);
    std::copy_n(datagram.begin(), kept, buffer_.begin());
    if (IsDiscoveryReply(buffer_)) {
        table_.AddReply(buffer_);
    }
    deadline_ = CollectDeadline(now);
}

Millis TDiscoveryRun::CollectDeadline(Millis lastRead) const {
    return std::min(lastRead + ReceiveTimeout, collectStart_ + MaxCollectTime);
}

void TDiscoveryRun::ListDevices() {
    view_.ClearDeviceList();
    for (std::size_t device = 0; device < table_.Count(); ++device) {
        view_.AddDeviceRow(table_.DeviceCaption(device));
    }
    if (table_.Count() > 0) {
        view_.SelectDeviceRow(0);
    }
    view_.StopSearchAnimation();
    state_ = RunState::Done;
    queuedBytes_.clear();
    queuedLengths_.clear();
    nextQueued_ = 0;
    nextOffset_ = 0;
}

}  // namespace lumivex
