// SPDX-License-Identifier: MIT
#include "discoveryrun.h"

#include <algorithm>
#include <stdexcept>

namespace lumivex {

// Runs one discovery through the states Idle, Sending, Pausing, Collecting and Done, driven from
// outside by requestSent, datagramReceived, tick and fail, with deadline_ telling the driver when
// tick is due next. The first request fixes requestSentAt_, from which the pause, each later
// request's offset and every answer time are measured. Replies are stored in the pause and in
// collection alike. Collection ends after ReceiveTimeout without a datagram or MaxCollectTime
// after it began, whichever comes first. Offsets are index times min(MaxRequestGap,
// PauseAfterRequest / count): 0, 300 and 600 ms for 3 requests, every 100 ms for 10.
Millis requestOffset(int index, int count) {
    const Millis gap = std::min(MaxRequestGap, PauseAfterRequest / std::max(count, 1));
    return gap * index;
}

DiscoveryRun::DiscoveryRun(DeviceTable& table, SearchListener& listener, int requestCount)
    : table_(table), listener_(listener), requestCount_(requestCount) {
    if (requestCount < 1 || requestCount > MaxRequestCount) {
        throw std::invalid_argument("a run sends its request 1 to 10 times");
    }
}

void DiscoveryRun::start() {
    if (state_ != RunState::Idle) {
        throw std::logic_error("a discovery run starts once");
    }
    // The table is emptied at start, not at construction, so each started run begins with an empty
    // table.
    table_.clear();
    state_ = RunState::Sending;
    listener_.searchStarted();
}

bool DiscoveryRun::requestDue(Millis now) const {
    if (state_ == RunState::Sending) {
        return true;
    }
    // With 3 requests and the first sent at t=0, the second is due from 300 ms on, since
    // requestOffset(1, 3) is 300.
    return state_ == RunState::Pausing && requestsSent_ < requestCount_ &&
           now >= requestSentAt_ + requestOffset(requestsSent_, requestCount_);
}

void DiscoveryRun::requestSent(Millis now) {
    if (!requestDue(now)) {
        throw std::logic_error("a request is sent only when one is due");
    }
    if (state_ == RunState::Sending) {
        state_ = RunState::Pausing;
        // Only the first request sets requestSentAt_; later ones leave the start of the pause
        // where it was.
        requestSentAt_ = now;
    }
    ++requestsSent_;
    // For 3 requests from t=0 the deadline becomes 300, then 600, then 1000 once the third is out.
    deadline_ = pauseDeadline();
}

// The pause ends a fixed time after the first request; until then the run
// wakes for each further request.
Millis DiscoveryRun::pauseDeadline() const {
    const Millis pauseEnd = requestSentAt_ + PauseAfterRequest;
    if (requestsSent_ < requestCount_) {
        return std::min(pauseEnd, requestSentAt_ + requestOffset(requestsSent_, requestCount_));
    }
    return pauseEnd;
}

bool DiscoveryRun::wantsDatagrams() const {
    return state_ == RunState::Pausing || state_ == RunState::Collecting;
}

void DiscoveryRun::datagramReceived(std::span<const std::uint8_t> datagram, Millis now, const Arrival& arrival) {
    // A datagram read after the pause ran out, before a tick noticed it, first starts the
    // collection, so it counts toward the collection's deadlines.
    if (state_ == RunState::Pausing && now >= requestSentAt_ + PauseAfterRequest) {
        endPause(now);
    }
    if (!wantsDatagrams()) {
        throw std::logic_error("no datagram is read outside a run's pause and collection");
    }
    // Drops are counted even when this datagram ends the run unstored.
    droppedDatagrams_ += arrival.droppedBefore;
    // Past MaxCollectTime the datagram ends the run and is not stored.
    if (state_ == RunState::Collecting && now >= collectStart_ + MaxCollectTime) {
        finish();
        return;
    }
    store(datagram, now, arrival);
    // During the pause nothing ends a wait: the collection's first wait
    // starts when the pause is over, as if these datagrams had waited in the
    // socket until then.
    if (state_ == RunState::Collecting) {
        deadline_ = collectDeadline(now);
    }
}

void DiscoveryRun::tick(Millis now) {
    // An early tick does nothing, and in Idle or Done neither branch below applies.
    if (now < deadline_) {
        return;
    }
    if (state_ == RunState::Pausing) {
        // A deadline in the pause may be only a request's offset, which the driver meets by
        // sending; the pause itself ends only at its full length.
        if (now >= requestSentAt_ + PauseAfterRequest) {
            endPause(now);
        }
    } else if (state_ == RunState::Collecting) {
        finish();
    }
}

void DiscoveryRun::fail(const SocketError& error) {
    // Ignored before start and after an end, so the listener hears no failure after searchFinished
    // and no second one.
    if (state_ == RunState::Done || state_ == RunState::Idle) {
        return;
    }
    state_ = RunState::Done;
    listener_.searchFailed(table_, error);
}

void DiscoveryRun::endPause(Millis now) {
    state_ = RunState::Collecting;
    collectStart_ = now;
    deadline_ = collectDeadline(now);
}

void DiscoveryRun::store(std::span<const std::uint8_t> datagram, Millis now, const Arrival& arrival) {
    // Bytes behind a short datagram are zeros, never the tail of an earlier
    // datagram from another sender; only what the datagram did not fill is cleared.
    const std::size_t kept = std::min(datagram.size(), ReplyBufferSize);
    std::copy_n(datagram.begin(), kept, buffer_.begin());
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(kept), buffer_.end(), std::uint8_t{0});
    // A datagram that is not a discovery reply is dropped without telling the listener.
    if (!isDiscoveryReply(buffer_)) {
        return;
    }
    Arrival facts = arrival;
    // Measured from the first request, even for a reply to a later one.
    facts.answeredAfter = now - requestSentAt_;
    if (table_.addReply(buffer_, facts)) {
        listener_.deviceStored(table_, table_.count() - 1);
    }
}

Millis DiscoveryRun::collectDeadline(Millis lastRead) const {
    // Collection begun at 1000 and a datagram read at 15500 give min(16500, 16000) = 16000.
    return std::min(lastRead + ReceiveTimeout, collectStart_ + MaxCollectTime);
}

void DiscoveryRun::finish() {
    state_ = RunState::Done;
    listener_.searchFinished(table_);
}

}  // namespace lumivex
