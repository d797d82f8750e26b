// SPDX-License-Identifier: MIT
// A set of simulated devices: the reply responder answers discovery
// requests on one UDP socket and, with http in the settings, the page server
// serves each device's web page. One wait covers the descriptors and
// deadlines of both.
#pragma once

#include "devicepage.h"
#include "pageserver.h"
#include "replyresponder.h"
#include "simclock.h"
#include "simoptions.h"

#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace lumivex {

class Simulator {
public:
    // Binds the socket, then listens for pages; SocketError when it cannot.
    // log: one line per answer once its last reply is sent and per page sent
    // (unless quiet), what pages are served or skipped; nullptr for none.
    Simulator(const SimulatorSettings& settings, std::ostream* log, PacingClock clock = steadyNanos);

    // "address:port" that the socket is bound to.
    std::string localAddress() const { return responder_.localAddress(); }
    std::uint16_t localPort() const { return responder_.localPort(); }

    // Waits for datagrams, page clients or the next reply or client time
    // limit that falls due, with waitMask as the signal mask while waiting,
    // and handles what came. False when a signal ended the wait.
    bool serveOnce(const sigset_t* waitMask);

    std::size_t answersSent() const { return responder_.answersSent(); }
    // "address:port" of every device page being served, in device order.
    std::vector<std::string> pageAddresses() const { return pages_.pageAddresses(); }
    std::size_t pagesSent() const { return pages_.pagesSent(); }
    std::size_t pageClients() const { return pages_.clients(); }

private:
    const timespec* waitTimeout(timespec& timeout) const;

    PacingClock clock_;
    ReplyResponder responder_;
    PageServer pages_;
    std::vector<pollfd> watch_;  // kept between wake-ups to spare an allocation each
};

}  // namespace lumivex
