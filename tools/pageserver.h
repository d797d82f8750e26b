// SPDX-License-Identifier: MIT
// The TCP side of the simulator: each device's web page on the device's own
// address, as a browser opened from a device list expects. Non-blocking
// throughout; the owner waits for the descriptors it is given and hands back
// what the wait reported.
#pragma once

#include "simclock.h"
#include "simoptions.h"
#include "filedescriptor.h"

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace lumivex {

// A client that has not sent its request and taken the page by then is
// dropped, so idle connections cannot pile up.
inline constexpr Millis PageClientTimeLimit{3000};
inline constexpr std::size_t MaxPageClients = 64;

class PageServer {
public:
    // Listens on the HTTP port of every device's address when the settings
    // ask for pages; SocketError on any failure but an address that is not
    // this host's. log: what is served and what is skipped, or nullptr.
    PageServer(const SimulatorSettings& settings, std::ostream* log, PacingClock clock);

    // Appends the descriptors to wait for: the listening sockets while there
    // is room for another client, then the clients.
    void addWaits(std::vector<pollfd>& watch) const;
    // Handles what the wait reported for the descriptors of addWaits (the
    // same ones, in the same order, with nothing done in between), then
    // drops the clients that are finished or out of time.
    void handle(std::span<const pollfd> reported);
    // The earliest client time limit; nothing while no client is connected.
    std::optional<Nanos> nextDeadline() const;

    // "address:port" of every device page being served, in device order.
    std::vector<std::string> pageAddresses() const;
    std::size_t pagesSent() const { return pagesSent_; }
    std::size_t clients() const { return clients_.size(); }

private:
    // A listening socket that serves one device's page.
    struct PageSocket {
        FileDescriptor socket;
        std::string name;
        std::string address;  // dotted, without the port
    };
    struct PageClient {
        FileDescriptor socket;
        std::size_t page;  // of pageSockets_
        Nanos deadline;
        std::string peer;
        std::string received;
        std::string unsent;  // the answer, once the request is complete
        bool answering = false;
        bool closed = false;
    };

    void listen(const SimulatedDevice& device);
    bool accepting() const { return clients_.size() < MaxPageClients; }
    void acceptClients(std::size_t page);
    void serveClient(PageClient& client);
    void writeAnswer(PageClient& client);
    void dropLateClients();

    std::uint16_t port_;
    bool quiet_;
    std::ostream* log_;
    PacingClock clock_;
    std::vector<PageSocket> pageSockets_;
    std::vector<PageClient> clients_;
    std::size_t pagesSent_ = 0;
};

}  // namespace lumivex
