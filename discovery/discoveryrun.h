// SPDX-License-Identifier: MIT
// One discovery run as a state machine with no I/O of its own.
//
// The driver owns the socket, the clock and the loop. It calls start(), sends
// DiscoveryRequest, then requestSent(); from then on it hands every datagram
// it reads to datagramReceived() while wantsDatagrams() holds, and calls
// tick() once the clock reaches deadline(), until finished(). When the socket
// fails, it calls fail() with the error. The run tells its listener when it
// starts and how it ended.
#pragma once

#include "arrival.h"
#include "devicetable.h"
#include "searchlistener.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumivex {

inline constexpr Millis PauseAfterRequest{1000};
inline constexpr Millis ReceiveTimeout{1000};
// An endless stream of datagrams must not keep a search going for ever.
inline constexpr Millis MaxCollectTime{15000};

enum class RunState { Idle, Sending, Pausing, Collecting, Done };

class DiscoveryRun {
public:
    DiscoveryRun(DeviceTable& table, SearchListener& listener);

    // Clears the table and tells the listener; the driver sends the request next.
    void start();
    void requestSent(Millis now);

    // Every datagram read from the endpoint, cut to ReplyBufferSize bytes or
    // not; a datagram of length 0 is a datagram too. A reply is stored as it
    // is read, during the pause too, with where it came from; the listener
    // hears of each new device at once.
    void datagramReceived(std::span<const std::uint8_t> datagram, Millis now, const Arrival& arrival = {});
    void tick(Millis now);

    // The endpoint failed: the run ends with the devices stored so far.
    void fail(const SocketError& error);

    RunState state() const { return state_; }
    bool finished() const { return state_ == RunState::Done; }
    bool wantsDatagrams() const;
    // When tick() is due next.
    Millis deadline() const { return deadline_; }

private:
    void endPause(Millis now);
    void store(std::span<const std::uint8_t> datagram, Millis now, const Arrival& arrival);
    void finish();
    Millis collectDeadline(Millis lastRead) const;

    DeviceTable& table_;
    SearchListener& listener_;
    RunState state_ = RunState::Idle;
    Millis deadline_{0};
    Millis collectStart_{0};
    Millis requestSentAt_{0};
    ReplyBuffer buffer_{};
};

}  // namespace lumivex
