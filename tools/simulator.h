// A set of simulated devices behind one UDP socket: every discovery request
// it receives is answered with one reply per device, sent to the requester,
// after the delay and spread over the spread of its settings.
#pragma once

#include "replyschedule.h"
#include "simoptions.h"
#include "udpendpoint.h"

#include <netinet/in.h>
#include <signal.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

namespace lumivex {

// Reads the monotonic clock that answers are paced on; tests pass their own.
using PacingClock = std::function<Nanos()>;
Nanos steadyNanos();

class Simulator {
public:
    // Answers not yet sent are bounded, so a flood of requests cannot eat memory.
    static constexpr std::size_t MaxPendingAnswers = 4096;

    // Binds the socket; SocketError when it cannot. log: one line per answer
    // once its last reply is sent, or nullptr for none.
    Simulator(SimulatorSettings settings, std::ostream* log, PacingClock clock = steadyNanos);

    // "address:port" that the socket is bound to.
    std::string localAddress() const;
    std::uint16_t localPort() const;

    // Waits for datagrams or the next reply that falls due, with waitMask as
    // the signal mask while waiting, and handles what came. False when a
    // signal ended the wait.
    bool serveOnce(const sigset_t* waitMask);

    std::size_t answersSent() const { return answersSent_; }

private:
    struct PendingAnswer {
        Nanos start;             // when its first reply is due
        sockaddr_in to;
        std::size_t sent = 0;    // replies sent so far, in order
        std::string failure;     // ": <error>" when a send failed; ends the answer
        bool done(std::size_t replies) const { return sent == replies || !failure.empty(); }
    };

    void readWaitingDatagrams();
    void sendDueReplies();
    void sendDueRepliesOf(PendingAnswer& answer, Nanos now);
    void finish(const PendingAnswer& answer);
    Nanos nextDue(const PendingAnswer& answer) const;
    const timespec* waitTimeout(timespec& timeout) const;

    SimulatorSettings settings_;
    std::ostream* log_;
    PacingClock clock_;
    Socket socket_;
    // In order of arrival: delay and spread are the same for all, so an
    // earlier answer never finishes after a later one.
    std::deque<PendingAnswer> pending_;
    std::size_t answersSent_ = 0;
};

}  // namespace lumivex
