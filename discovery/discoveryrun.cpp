#include "discoveryrun.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

DiscoveryRun::DiscoveryRun(DeviceTable& table, SearchListener& listener) : table_(table), listener_(listener) {}

void DiscoveryRun::Start() {
    if (state_ != RunState::Idle) {
        throw std::logic_error("a discovery run starts once");
    }
    table_.Clear();
    state_ = RunState::Sending;
    listener_.SearchStarted();
}

void DiscoveryRun::RequestSent(Millis now) {
    if (state_ != RunState::Sending) {
        throw std::logic_error("the request is sent once, after Start");
    }
    state_ = RunState::Pausing;
    deadline_ = now + PauseAfterRequest;
}

bool DiscoveryRun::WantsDatagrams() const {
    switch (state_) {
        case RunState::Pausing:
            return queuedLengths_.size() < PauseQueueLimit;
        case RunState::Collecting:
            return !HandingOver();  // later datagrams wait in the socket, behind the held ones
        default:
            return false;
    }
}

void DiscoveryRun::DatagramReceived(std::span<const std::uint8_t> datagram, Millis now) {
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
        Finish();
        return;
    }
    Process(datagram, now);
}

void DiscoveryRun::Tick(Millis now) {
    if (now < Deadline()) {
        return;
    }
    if (state_ == RunState::Pausing) {
        EndPause(now);
    } else if (state_ == RunState::Collecting && now >= collectStart_ + MaxCollectTime) {
        Finish();
    } else if (HandingOver()) {
        HandOverQueued(now);
    } else if (state_ == RunState::Collecting) {
        Finish();
    }
}

void DiscoveryRun::Fail(const SocketError& error) {
    if (state_ == RunState::Done || state_ == RunState::Idle) {
        return;
    }
    state_ = RunState::Done;
    DropQueued();
    listener_.SearchFailed(table_, error);
}

void DiscoveryRun::Hold(std::span<const std::uint8_t> datagram) {
    if (queuedLengths_.size() >= PauseQueueLimit) {
        throw std::logic_error("the pause queue is full: read no more until it is handed over");
    }
    const std::size_t kept = std::min(datagram.size(), ReplyBufferSize);
    queuedBytes_.insert(queuedBytes_.end(), datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(kept));
    queuedLengths_.push_back(static_cast<std::uint8_t>(kept));
}

// The held datagrams are read right after the pause, as if they had waited
// in the socket, each one starting a fresh wait.
void DiscoveryRun::EndPause(Millis now) {
    state_ = RunState::Collecting;
    collectStart_ = now;
    deadline_ = CollectDeadline(now);
    HandOverQueued(now);
}

void DiscoveryRun::HandOverQueued(Millis now) {
    for (std::size_t handed = 0; handed < QueuedPerTick && QueuedDatagrams() > 0; ++handed) {
        const std::uint8_t length = queuedLengths_[nextQueued_++];
        Process(std::span(queuedBytes_).subspan(nextOffset_, length), now);
        nextOffset_ += length;
    }
    handedAt_ = now;
    if (QueuedDatagrams() == 0) {
        DropQueued();
    }
}

void DiscoveryRun::Process(std::span<const std::uint8_t> datagram, Millis now) {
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

Millis DiscoveryRun::CollectDeadline(Millis lastRead) const {
    return std::min(lastRead + ReceiveTimeout, collectStart_ + MaxCollectTime);
}

void DiscoveryRun::Finish() {
    state_ = RunState::Done;
    DropQueued();
    listener_.SearchFinished(table_);
}

void DiscoveryRun::DropQueued() {
    queuedBytes_.clear();
    queuedLengths_.clear();
    nextQueued_ = 0;
    nextOffset_ = 0;
}

}  // namespace lumivex
