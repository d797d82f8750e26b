// One discovery run as a state machine with no I/O of its own.
//
// The driver owns the socket, the clock and the loop. It calls Start(), sends
// DiscoveryRequest, then RequestSent(); from then on it hands every datagram
// it reads to DatagramReceived() while WantsDatagrams() holds, and calls
// Tick() once the clock reaches Deadline(), until Finished(). When the socket
// fails, it calls Fail() and passes the error on.
#pragma once

#include "devicetable.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// What a run reports to the window that shows it.
class TDiscoveryView {
public:
    virtual ~TDiscoveryView() = default;
    virtual void StartSearchAnimation() = 0;
    virtual void StopSearchAnimation() = 0;
    virtual void ClearDeviceList() = 0;
    virtual void AddDeviceRow(const std::string& caption) = 0;  // name bytes, blank, address
    virtual void SelectDeviceRow(std::size_t row) = 0;
};

enum class RunState { Idle, Sending, Pausing, Collecting, Done };

class TDiscoveryRun {
public:
    TDiscoveryRun(TDeviceTable& table, TDiscoveryView& view);

    // Clears the table and starts the animation; the driver sends the request next.
    void Start();
    void RequestSent(Millis now);

    // Every datagram read from the endpoint, cut to ReplyBufferSize bytes or
    // not; a datagram of length 0 is a datagram too.
    void DatagramReceived(std::span<const std::uint8_t> datagram, Millis now);
    void Tick(Millis now);

    // The endpoint failed: the list is rebuilt from the devices stored so far.
    void Fail();

    RunState State() const { return state_; }
    bool Finished() const { return state_ == RunState::Done; }
    bool WantsDatagrams() const;
    // When Tick() is due next: at once while held datagrams wait to be handed over.
    Millis Deadline() const { return HandingOver() ? handedAt_ : deadline_; }
    std::size_t QueuedDatagrams() const { return queuedLengths_.size() - nextQueued_; }

private:
    bool HandingOver() const { return state_ == RunState::Collecting && QueuedDatagrams() > 0; }
    void Hold(std::span<const std::uint8_t> datagram);
    void EndPause(Millis now);
    void HandOverQueued(Millis now);
    void Process(std::span<const std::uint8_t> datagram, Millis now);
    void ListDevices();
    Millis CollectDeadline(Millis lastRead) const;

    TDeviceTable& table_;
    TDiscoveryView& view_;
    RunState state_ = RunState::Idle;
    Millis deadline_{0};
    Millis collectStart_{0};
    TReplyBuffer buffer_{};
    // Datagrams read during the pause, in order of arrival: the socket's
    // receive queue alone would drop replies when many devices answer at once.
    std::vector<std::uint8_t> queuedBytes_;
    std::vector<std::uint8_t> queuedLengths_;
    std::size_t nextQueued_ = 0;  // the first held datagram not yet handed over
    std::size_t nextOffset_ = 0;  // and where its bytes begin
    Millis handedAt_{0};
};

}  // namespace lumivex
