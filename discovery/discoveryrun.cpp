#include "discoveryrun.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivex {

DiscoveryRun::DiscoveryRun(DeviceTable& table, SearchListener& listener) : table_(table), listener_(listener) {}

void DiscoveryRun::start() {
    if (state_ != RunState::Idle) {
        throw std::logic_error("a discovery run starts once");
    }
    table_.clear();
    state_ = RunState::Sending;
    listener_.searchStarted();
}

void DiscoveryRun::requestSent(Millis now) {
    if (state_ != RunState::Sending) {
        throw std::logic_error("the request is sent once, after Start");
    }
    state_ = RunState::Pausing;
    deadline_ = now + PauseAfterRequest;
}

bool DiscoveryRun::wantsDatagrams() const {
    switch (state_) {
        case RunState::Pausing:
            return queuedLengths_.size() < PauseQueueLimit;
        case RunState::Collecting:
            return !handingOver();  // later datagrams wait in the socket, behind the held ones
        default:
            return false;
    }
}

void DiscoveryRun::datagramReceived(std::span<const std::uint8_t> datagram, Millis now) {
    if (state_ == RunState::Pausing && now >= deadline_) {
        endPause(now);
    }
    if (state_ == RunState::Pausing || handingOver()) {
        hold(datagram);
        return;
    }
    if (state_ != RunState::Collecting) {
        throw std::logic_error("no datagram is read outside a run's pause and collection");
    }
    if (now >= collectStart_ + MaxCollectTime) {
        finish();
        return;
    }
    process(datagram, now);
}

void DiscoveryRun::tick(Millis now) {
    if (now < deadline()) {
        return;
    }
    if (state_ == RunState::Pausing) {
        endPause(now);
    } else if (state_ == RunState::Collecting && now >= collectStart_ + MaxCollectTime) {
        finish();
    } else if (handingOver()) {
        handOverQueued(now);
    } else if (state_ == RunState::Collecting) {
        finish();
    }
}

void DiscoveryRun::fail(const SocketError& error) {
    if (state_ == RunState::Done || state_ == RunState::Idle) {
        return;
    }
    state_ = RunState::Done;
    dropQueued();
    listener_.searchFailed(table_, error);
}

void DiscoveryRun::hold(std::span<const std::uint8_t> datagram) {
    if (queuedLengths_.size() >= PauseQueueLimit) {
        throw std::logic_error("the pause queue is full: read no more until it is handed over");
    }
    const std::size_t kept = std::min(datagram.size(), ReplyBufferSize);
    queuedBytes_.insert(queuedBytes_.end(), datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(kept));
    queuedLengths_.push_back(static_cast<std::uint8_t>(kept));
}

// The held datagrams are read right after the pause, as if they had waited
// in the socket, each one starting a fresh wait.
void DiscoveryRun::endPause(Millis now) {
    state_ = RunState::Collecting;
    collectStart_ = now;
    deadline_ = collectDeadline(now);
    handOverQueued(now);
}

void DiscoveryRun::handOverQueued(Millis now) {
    for (std::size_t handed = 0; handed < QueuedPerTick && queuedDatagrams() > 0; ++handed) {
        const std::uint8_t length = queuedLengths_[nextQueued_++];
        process(std::span(queuedBytes_).subspan(nextOffset_, length), now);
        nextOffset_ += length;
    }
    handedAt_ = now;
    if (queuedDatagrams() == 0) {
        dropQueued();
    }
}

void DiscoveryRun::process(std::span<const std::uint8_t> datagram, Millis now) {
    // Zero-filled before every datagram: bytes behind a short datagram are
    // zeros, never the tail of an earlier datagram from another sender.
    buffer_.fill(0);
    const std::size_t kept = std::min(datagram.size(), ReplyBufferSize);
    std::copy_n(datagram.begin(), kept, buffer_.begin());
    if (isDiscoveryReply(buffer_)) {
        table_.addReply(buffer_);
    }
    deadline_ = collectDeadline(now);
}

Millis DiscoveryRun::collectDeadline(Millis lastRead) const {
    return std::min(lastRead + ReceiveTimeout, collectStart_ + MaxCollectTime);
}

void DiscoveryRun::finish() {
    state_ = RunState::Done;
    dropQueued();
    listener_.searchFinished(table_);
}

void DiscoveryRun::dropQueued() {
    queuedBytes_.clear();
    queuedLengths_.clear();
    nextQueued_ = 0;
    nextOffset_ = 0;
}

}  // namespace lumivex
