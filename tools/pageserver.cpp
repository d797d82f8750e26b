// SPDX-License-Identifier: MIT
#include "pageserver.h"

#include "devicepage.h"
#include "endpointtext.h"
#include "ipv4address.h"
#include "socketerror.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace lumivex {

namespace {

constexpr int PageBacklog = 16;

}  // namespace

PageServer::PageServer(const SimulatorSettings& settings, std::ostream* log, PacingClock clock)
    : port_(settings.httpPort), quiet_(settings.quiet), log_(log), clock_(std::move(clock)) {
    if (!settings.http) {
        return;
    }
    for (const SimulatedDevice& device : settings.devices) {
        listen(device);
    }
}

// One listening socket per device address. A device whose address is not
// this host's cannot be reached here anyway, so it is skipped with a note
// rather than ending the simulator; any other failure does end it.
void PageServer::listen(const SimulatedDevice& device) {
    const std::string address = dottedText(device.address);
    const auto same = std::ranges::find(pageSockets_, address, &PageSocket::address);
    if (same != pageSockets_.end()) {
        if (log_ != nullptr) {
            *log_ << "no page for " << device.name << ": " << address << " serves the page of " << same->name
                  << std::endl;
        }
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError("socket", errno);
    }
    FileDescriptor socket(fd);
    // A restarted simulator can take its port again while old connections linger.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = socketAddress(device.address, port_);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        if (errno == EADDRNOTAVAIL) {
            if (log_ != nullptr) {
                *log_ << "no page for " << device.name << ": " << address << " is not an address of this host"
                      << std::endl;
            }
            return;
        }
        throw SocketError("bind " + endpointText(device.address, port_), errno);
    }
    if (::listen(fd, PageBacklog) != 0) {
        throw SocketError("listen", errno);
    }
    pageSockets_.push_back(PageSocket{std::move(socket), device.name, address});
    if (log_ != nullptr) {
        *log_ << "serving the page of " << device.name << " on http://" << endpointText(localEndpointOf(fd)) << "/"
              << std::endl;
    }
}

std::vector<std::string> PageServer::pageAddresses() const {
    std::vector<std::string> addresses;
    for (const PageSocket& page : pageSockets_) {
        addresses.push_back(endpointText(localEndpointOf(page.socket.fd())));
    }
    return addresses;
}

void PageServer::addWaits(std::vector<pollfd>& watch) const {
    if (accepting()) {
        for (const PageSocket& page : pageSockets_) {
            watch.push_back(pollfd{page.socket.fd(), POLLIN, 0});
        }
    }
    for (const PageClient& client : clients_) {
        watch.push_back(pollfd{client.socket.fd(), static_cast<short>(client.answering ? POLLOUT : POLLIN), 0});
    }
}

// The clients come first: those accepted now are served as they are taken,
// and were not among the descriptors waited for.
void PageServer::handle(std::span<const pollfd> reported) {
    const std::size_t watchedPages = accepting() ? pageSockets_.size() : 0;
    const std::size_t watchedClients = clients_.size();
    for (std::size_t index = 0; index < watchedClients; ++index) {
        if (reported[watchedPages + index].revents != 0) {
            serveClient(clients_[index]);
        }
    }
    for (std::size_t index = 0; index < watchedPages; ++index) {
        if (reported[index].revents != 0) {
            acceptClients(index);
        }
    }
    dropLateClients();
}

std::optional<Nanos> PageServer::nextDeadline() const {
    if (clients_.empty()) {
        return std::nullopt;
    }
    return std::ranges::min_element(clients_, {}, &PageClient::deadline)->deadline;
}

void PageServer::acceptClients(std::size_t page) {
    while (accepting()) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = retryOnInterrupt([&] {
            return ::accept4(pageSockets_[page].socket.fd(),
                             reinterpret_cast<sockaddr*>(&peer),
                             &peerLength,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
        });
        if (fd < 0) {
            if (errno == ECONNABORTED) {
                continue;
            }
            return;  // none left waiting, or out of descriptors: the rest wait in the backlog
        }
        clients_.push_back(
            PageClient{FileDescriptor(fd), page, clock_() + PageClientTimeLimit, endpointText(peer), {}, {}});
        // The request often arrives with the connection; no need to wait for another wake-up.
        serveClient(clients_.back());
    }
}

void PageServer::serveClient(PageClient& client) {
    if (client.closed) {
        return;
    }
    if (client.answering) {
        writeAnswer(client);
        return;
    }
    // One byte over the limit is enough to know the client went over it.
    std::array<char, MaxPageRequestBytes + 1> buffer{};
    for (;;) {
        const std::size_t room = buffer.size() - client.received.size();
        const ssize_t length = retryOnInterrupt([&] { return ::recv(client.socket.fd(), buffer.data(), room, 0); });
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (length <= 0) {
            client.closed = true;  // gone before its request was complete, or a reset
            return;
        }
        client.received.append(buffer.data(), static_cast<std::size_t>(length));
        if (client.received.size() > MaxPageRequestBytes) {
            client.closed = true;
            return;
        }
        const PageRequest request = parsePageRequest(client.received);
        if (request.status != PageRequest::Status::Incomplete) {
            const PageSocket& page = pageSockets_[client.page];
            client.unsent = devicePageAnswer(request, page.name, page.address);
            client.answering = true;
            writeAnswer(client);
            return;
        }
    }
}

void PageServer::writeAnswer(PageClient& client) {
    while (!client.unsent.empty()) {
        const ssize_t written = retryOnInterrupt([&] {
            return ::send(client.socket.fd(), client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (written < 0) {
            client.closed = true;
            return;
        }
        client.unsent.erase(0, static_cast<std::size_t>(written));
    }
    // Shutting down the sending side first lets the answer go out in full
    // before the descriptor is closed.
    ::shutdown(client.socket.fd(), SHUT_WR);
    client.closed = true;
    ++pagesSent_;
    if (log_ != nullptr && !quiet_) {
        *log_ << "sent the page of " << pageSockets_[client.page].name << " to " << client.peer << std::endl;
    }
}

void PageServer::dropLateClients() {
    const Nanos now = clock_();
    std::erase_if(clients_, [now](const PageClient& client) { return client.closed || client.deadline <= now; });
}

}  // namespace lumivex
