// SPDX-License-Identifier: MIT
// The UDP side of the simulator: every discovery request that its socket
// receives is answered with one reply per device, sent to the requester,
// after the delay and spread over the spread of its settings.
#pragma once

#include "simclock.h"
#include "simoptions.h"
#include "filedescriptor.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lumivex {

class ReplyResponder {
public:
    // Answers not yet sent are bounded, so a flood of requests cannot eat memory.
    static constexpr std::size_t MaxPendingAnswers = 4096;

    // Binds the socket to the listen address and port of the settings;
    // SocketError when it cannot. log: one line per answer once its last
    // reply is sent (unless quiet), or nullptr for none.
    ReplyResponder(const SimulatorSettings& settings, std::ostream* log, PacingClock clock);

    // Readable when requests wait.
    int fd() const { return socket_.fd(); }
    // "address:port" that the socket is bound to.
    std::string localAddress() const;
    std::uint16_t localPort() const;

    // Takes up to ReceiveBatchSize waiting datagrams without blocking.
    void readWaitingDatagrams();
    // Sends every reply whose time has come.
    void sendDueReplies();
    // When the next reply falls due; nothing while no answer is pending.
    std::optional<Nanos> nextDue() const;

    std::size_t answersSent() const { return answersSent_; }

private:
    struct PendingAnswer {
        Nanos start;  // when its first reply is due
        sockaddr_in to;
        std::size_t sent = 0;  // replies sent so far, in order
        std::string failure;   // ": <error>" when a send failed; ends the answer
        bool done(std::size_t replies) const { return sent == replies || !failure.empty(); }
    };

    void sendDueRepliesOf(PendingAnswer& answer, Nanos now);
    void finish(const PendingAnswer& answer);
    Nanos nextDueOf(const PendingAnswer& answer) const;

    std::vector<Datagram> replies_;
    Nanos delay_;
    Nanos spread_;
    bool quiet_;
    std::ostream* log_;
    PacingClock clock_;
    FileDescriptor socket_;
    // In order of arrival: delay and spread are the same for all, so an
    // earlier answer never finishes after a later one.
    std::deque<PendingAnswer> pending_;
    std::size_t answersSent_ = 0;
};

}  // namespace lumivex
