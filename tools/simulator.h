// A set of simulated devices behind one UDP socket: every discovery request
// it receives is answered with one reply per device, sent to the requester.
#pragma once

#include "simoptions.h"
#include "udpendpoint.h"

#include <netinet/in.h>
#include <signal.h>

#include <cstddef>
#include <deque>
#include <ostream>
#include <string>

namespace lumivex {

class Simulator {
public:
    // Answers not yet sent are bounded, so a flood of requests cannot eat memory.
    static constexpr std::size_t MaxPendingAnswers = 4096;

    // Binds the socket; SocketError when it cannot. log: one line per answer,
    // or nullptr for none.
    Simulator(SimulatorSettings settings, std::ostream* log);

    // "address:port" that the socket is bound to.
    std::string LocalAddress() const;
    std::uint16_t LocalPort() const;

    // Waits for datagrams or the next answer that falls due, with waitMask as
    // the signal mask while waiting, and handles what came. False when a
    // signal ended the wait.
    bool ServeOnce(const sigset_t* waitMask);

    std::size_t AnswersSent() const { return answersSent_; }

private:
    struct PendingAnswer {
        Millis due;
        sockaddr_in to;
    };

    void ReadWaitingDatagrams();
    void SendDueAnswers();
    void Answer(const sockaddr_in& to);
    int WaitTimeoutMs() const;

    SimulatorSettings settings_;
    std::ostream* log_;
    Socket socket_;
    std::deque<PendingAnswer> pending_;  // in order of arrival; the delay is the same for all
    std::size_t answersSent_ = 0;
};

}  // namespace lumivex
