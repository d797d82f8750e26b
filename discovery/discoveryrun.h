// One discovery run as a state machine with no I/O of its own.
//
// The driver owns the socket, the clock and the loop. It calls Start(), sends
// DiscoveryRequest, then RequestSent(); from then on it hands every datagram
// it reads to DatagramReceived() while WantsDatagrams() holds, and calls
// Tick() once the clock reaches Deadline(), until Finished(). When the socket
// fails, it calls Fail() with the error. The run tells its listener when it
// starts and how it ended.
#pragma once

#include "devicetable.h"
#include "searchlistener.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumivex {

// Time on the driver's monotonic clock.
using Millis = std::chrono::milliseconds;

inline constexpr Millis PauseAfterRequest{1000};
inline constexpr Millis ReceiveTimeout{1000};
// An endless stream of datagrams must not keep a search going for ever.
inline constexpr Millis MaxCollectTime{15000};
// Datagrams held while the run pauses; beyond this they wait in the socket.
inline constexpr std::size_t PauseQueueLimit = 8192;
// Held datagrams handed to the table per tick once the pause is over, so that
// a driver's event loop gets a turn between bounded pieces of work.
inline constexpr std::size_t QueuedPerTick = 256;

enum class RunState { Idle, Sending, Pausing, Collecting, Done };

class DiscoveryRun {
public:
    DiscoveryRun(DeviceTable& table, SearchListener& listener);

    // Clears the table and tells the listener; the driver sends the request next.
    void start();
    void requestSent(Millis now);

    // Every datagram read from the endpoint, cut to ReplyBufferSize bytes or
    // not; a datagram of length 0 is a datagram too.
    void datagramReceived(std::span<const std::uint8_t> datagram, Millis now);
    void tick(Millis now);

    // The endpoint failed: the run ends with the devices stored so far.
    void fail(const SocketError& error);

    RunState state() const { return state_; }
    bool finished() const { return state_ == RunState::Done; }
    bool wantsDatagrams() const;
    // When Tick() is due next: at once while held datagrams wait to be handed over.
    Millis deadline() const { return handingOver() ? handedAt_ : deadline_; }
    std::size_t queuedDatagrams() const { return queuedLengths_.size() - nextQueued_; }

private:
    bool handingOver() const { return state_ == RunState::Collecting && queuedDatagrams() > 0; }
    void hold(std::span<const std::uint8_t> datagram);
    void endPause(Millis now);
    void handOverQueued(Millis now);
    void process(std::span<const std::uint8_t> datagram, Millis now);
    void finish();
    void dropQueued();
    Millis collectDeadline(Millis lastRead) const;

    DeviceTable& table_;
    SearchListener& listener_;
    RunState state_ = RunState::Idle;
    Millis deadline_{0};
    Millis collectStart_{0};
    ReplyBuffer buffer_{};
    // Datagrams read during the pause, in order of arrival: the socket's
    // receive queue alone would drop replies when many devices answer at once.
    std::vector<std::uint8_t> queuedBytes_;
    std::vector<std::uint8_t> queuedLengths_;
    std::size_t nextQueued_ = 0;  // the first held datagram not yet handed over
    std::size_t nextOffset_ = 0;  // and where its bytes begin
    Millis handedAt_{0};
};

}  // namespace lumivex
