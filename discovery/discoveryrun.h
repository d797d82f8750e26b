// SPDX-License-Identifier: MIT
// One discovery run as a state machine with no I/O of its own.
//
// The driver owns the socket, the clock and the loop. It calls start(); from
// then on, whenever requestDue() holds, it sends DiscoveryRequest and calls
// requestSent(); it hands every datagram it reads to datagramReceived() while
// wantsDatagrams() holds, and calls tick() once the clock reaches deadline(),
// until finished(). When the socket fails, it calls fail() with the error.
// The run tells its listener when it starts and how it ended.
//
// A broadcast on Wi-Fi goes out without acknowledgement or retry, so losing
// one is ordinary: a run sends its request several times within the pause
// after the first. Replies to the later requests repeat those to the first
// and are dropped by the table's repeat test.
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

// How many times a run sends its request, unless told otherwise.
inline constexpr int DefaultRequestCount = 3;
inline constexpr int MaxRequestCount = 10;
// The gap between two requests of a run: all of them go out within the
// pause, so the run ends when a run of one request would.
inline constexpr Millis MaxRequestGap{300};

// When request `index` (from 0) of `count` goes out, after the first.
Millis requestOffset(int index, int count);

enum class RunState { Idle, Sending, Pausing, Collecting, Done };

class DiscoveryRun {
public:
    // requestCount: 1 to MaxRequestCount (std::invalid_argument otherwise);
    // the drivers ask for DefaultRequestCount unless told otherwise.
    DiscoveryRun(DeviceTable& table, SearchListener& listener, int requestCount = 1);

    // Clears the table and tells the listener; the driver sends the first request next.
    void start();
    // True when the driver should send a request now: the first one at once
    // after start(), the later ones during the pause, each at its offset.
    bool requestDue(Millis now) const;
    // A due request has gone out (a later one may also have failed: the
    // first one has reached the network, and the run goes on). The pause and
    // every answer time count from the first one.
    void requestSent(Millis now);
    int requestsSent() const { return requestsSent_; }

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
    // The datagrams the system dropped at the socket during this run, its
    // receive queue being full: the devices found may not be all that
    // answered. Whole once the run is over (its listener hears the end).
    std::uint64_t droppedDatagrams() const { return droppedDatagrams_; }

private:
    void endPause(Millis now);
    void store(std::span<const std::uint8_t> datagram, Millis now, const Arrival& arrival);
    void finish();
    Millis collectDeadline(Millis lastRead) const;
    Millis pauseDeadline() const;

    DeviceTable& table_;
    SearchListener& listener_;
    RunState state_ = RunState::Idle;
    Millis deadline_{0};
    Millis collectStart_{0};
    Millis requestSentAt_{0};  // the first request
    int requestCount_;
    int requestsSent_ = 0;
    std::uint64_t droppedDatagrams_ = 0;
    ReplyBuffer buffer_{};
};

}  // namespace lumivex
