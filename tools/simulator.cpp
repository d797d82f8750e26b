// SPDX-License-Identifier: MIT
#include "simulator.h"

#include "discoveryrun.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace lumivex {

namespace {

constexpr int ReadBatchPerWake = 64;

std::uint16_t localPortOf(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

std::string endpointText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ':' + std::to_string(ntohs(address.sin_port));
}

bool isRequest(std::span<const std::uint8_t> datagram) {
    return std::ranges::equal(datagram, DiscoveryRequest);
}

constexpr int PageBacklog = 16;

bool isTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isTargetCharacter(char c) {
    return static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
}

// "reason text" to a full answer; the body is empty for HEAD.
std::string httpAnswer(std::string_view version, std::string_view status, std::string_view extraHeaders,
                       std::string_view body, bool withBody) {
    std::string answer;
    answer.append(version).append(" ").append(status).append("\r\n");
    answer.append("Content-Type: text/html; charset=utf-8\r\n");
    answer.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    answer.append("Cache-Control: no-store\r\n");
    answer.append(extraHeaders);
    answer.append("Connection: close\r\n\r\n");
    if (withBody) {
        answer.append(body);
    }
    return answer;
}

std::string errorPage(std::string_view status) {
    const std::string title = htmlEscaped(status);
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1></body></html>\n";
}

}  // namespace

// Only the request line matters: every target gets the page and no header
// changes the answer. A bare "\n" ends lines too, as HTTP allows.
PageRequest parsePageRequest(std::string_view received) {
    PageRequest request;
    const std::size_t headEnd = std::min(received.find("\r\n\r\n"), received.find("\n\n"));
    const std::size_t lineEnd = received.find('\n');
    if (lineEnd == std::string_view::npos) {
        return request;
    }
    std::string_view line = received.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    const std::string_view method = line.substr(0, std::min(firstSpace, line.size()));
    const std::string_view target =
        firstSpace == lastSpace ? std::string_view{} : line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = firstSpace == lastSpace ? std::string_view{} : line.substr(lastSpace + 1);
    if (method.empty() || !std::ranges::all_of(method, isTokenCharacter) || target.empty() ||
        !std::ranges::all_of(target, isTargetCharacter) || (version != "HTTP/1.0" && version != "HTTP/1.1")) {
        request.status = PageRequest::Status::Malformed;
        return request;
    }
    if (headEnd == std::string_view::npos) {
        return request;  // a good request line; the headers are still coming
    }
    request.status = PageRequest::Status::Complete;
    request.method = method;
    request.version = version;
    return request;
}

std::string htmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string devicePageHtml(std::string_view name, std::string_view address) {
    const std::string title = htmlEscaped(name);
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body>\n<h1 id=\"device-name\">" + title +
           "</h1>\n<p>Simulated LUMIVEX device at <span id=\"device-address\">" + htmlEscaped(address) +
           "</span>.</p>\n</body>\n</html>\n";
}

std::string devicePageAnswer(const PageRequest& request, std::string_view name, std::string_view address) {
    if (request.status != PageRequest::Status::Complete) {
        return httpAnswer("HTTP/1.0", "400 Bad Request", {}, errorPage("400 Bad Request"), true);
    }
    if (request.method == "GET" || request.method == "HEAD") {
        return httpAnswer(request.version, "200 OK", {}, devicePageHtml(name, address), request.method == "GET");
    }
    return httpAnswer(request.version, "405 Method Not Allowed", "Allow: GET, HEAD\r\n",
                      errorPage("405 Method Not Allowed"), true);
}

Nanos steadyNanos() {
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

Simulator::Simulator(SimulatorSettings settings, std::ostream* log, PacingClock clock)
    : settings_(std::move(settings)), log_(log), clock_(std::move(clock)) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError("socket", errno);
    }
    socket_ = Socket(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(settings_.port);
    if (::inet_pton(AF_INET, settings_.listenAddress.c_str(), &local.sin_addr) != 1) {
        throw SocketError("inet_pton", EINVAL);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw SocketError("bind", errno);
    }
    if (settings_.http) {
        listenForPages();
    }
}

// One listening socket per device address. A device whose address is not
// this host's cannot be reached here anyway, so it is skipped with a note
// rather than ending the simulator; any other failure does end it.
void Simulator::listenForPages() {
    for (const SimulatedDevice& device : settings_.devices) {
        const std::string address = dottedText(device.address);
        const auto same = std::ranges::find(listeners_, address, &PageListener::address);
        if (same != listeners_.end()) {
            if (log_ != nullptr) {
                *log_ << "no page for " << device.name << ": " << address << " serves the page of " << same->name
                      << std::endl;
            }
            continue;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            throw SocketError("socket", errno);
        }
        Socket socket(fd);
        // A restarted simulator can take its port again while old connections linger.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(settings_.httpPort);
        std::memcpy(&local.sin_addr, device.address.data(), device.address.size());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            if (errno == EADDRNOTAVAIL) {
                if (log_ != nullptr) {
                    *log_ << "no page for " << device.name << ": " << address << " is not an address of this host"
                          << std::endl;
                }
                continue;
            }
            throw SocketError("bind " + address + ":" + std::to_string(settings_.httpPort), errno);
        }
        if (::listen(fd, PageBacklog) != 0) {
            throw SocketError("listen", errno);
        }
        listeners_.push_back(PageListener{std::move(socket), device.name, address});
        if (log_ != nullptr) {
            *log_ << "serving the page of " << device.name << " on http://" << listeners_.back().address << ":"
                  << localPortOf(listeners_.back().socket.fd()) << "/" << std::endl;
        }
    }
}

std::vector<std::string> Simulator::pageAddresses() const {
    std::vector<std::string> addresses;
    for (const PageListener& listener : listeners_) {
        addresses.push_back(listener.address + ":" + std::to_string(localPortOf(listener.socket.fd())));
    }
    return addresses;
}

std::string Simulator::localAddress() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&local), &length);
    return endpointText(local);
}

std::uint16_t Simulator::localPort() const {
    return localPortOf(socket_.fd());
}

// Order of the watched descriptors: the datagram socket, the page listeners
// (only while there is room for another client), then the clients.
bool Simulator::serveOnce(const sigset_t* waitMask) {
    const bool accepting = clients_.size() < MaxPageClients;
    watch_.clear();
    watch_.push_back(pollfd{socket_.fd(), POLLIN, 0});
    if (accepting) {
        for (const PageListener& listener : listeners_) {
            watch_.push_back(pollfd{listener.socket.fd(), POLLIN, 0});
        }
    }
    for (const PageClient& client : clients_) {
        watch_.push_back(pollfd{client.socket.fd(), static_cast<short>(client.answering ? POLLOUT : POLLIN), 0});
    }
    timespec timeout{};
    const int ready = ::ppoll(watch_.data(), watch_.size(), waitTimeout(timeout), waitMask);
    if (ready < 0) {
        if (errno == EINTR) {
            return false;
        }
        throw SocketError("ppoll", errno);
    }
    if (ready > 0) {
        if (watch_[0].revents != 0) {
            readWaitingDatagrams();
        }
        const std::size_t firstClient = 1 + (accepting ? listeners_.size() : 0);
        const std::size_t watchedClients = clients_.size();
        for (std::size_t index = 0; index < watchedClients; ++index) {
            if (watch_[firstClient + index].revents != 0) {
                serveClient(clients_[index]);
            }
        }
        for (std::size_t index = 0; accepting && index < listeners_.size(); ++index) {
            if (watch_[1 + index].revents != 0) {
                acceptClients(index);
            }
        }
    }
    sendDueReplies();
    dropLateClients();
    return true;
}

// Until the earliest reply that is due next or the earliest client's time
// limit; nullptr (no limit) when there is neither.
const timespec* Simulator::waitTimeout(timespec& timeout) const {
    std::optional<Nanos> earliest;
    for (const PageClient& client : clients_) {
        earliest = std::min(earliest.value_or(client.deadline), client.deadline);
    }
    if (pending_.empty() && !earliest) {
        return nullptr;
    }
    Nanos next = pending_.empty() ? *earliest : nextDue(pending_.front());
    for (const PendingAnswer& answer : pending_) {
        if (answer.start > next) {
            break;  // later answers start later still
        }
        next = std::min(next, nextDue(answer));
    }
    if (earliest) {
        next = std::min(next, *earliest);
    }
    const Nanos left = std::max(Nanos{0}, next - clock_());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>((left - seconds).count());
    return &timeout;
}

Nanos Simulator::nextDue(const PendingAnswer& answer) const {
    return answer.start + replyOffset(answer.sent, settings_.replies.size(), settings_.spread);
}

// Anything that is not exactly the request is ignored, whatever its size.
void Simulator::readWaitingDatagrams() {
    std::array<std::uint8_t, DiscoveryRequest.size() + 1> buffer{};
    for (int read = 0; read < ReadBatchPerWake; ++read) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = ::recvfrom(socket_.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nothing more waiting, or an error report of an earlier send
        }
        const auto received = std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size());
        if (static_cast<std::size_t>(length) != DiscoveryRequest.size() || from.sin_family != AF_INET ||
            !isRequest(std::span(buffer).first(received))) {
            continue;
        }
        if (pending_.size() < MaxPendingAnswers) {
            pending_.push_back(PendingAnswer{clock_() + settings_.delay, from, 0, {}});
        }
    }
}

void Simulator::sendDueReplies() {
    const Nanos now = clock_();
    bool finished = false;
    for (PendingAnswer& answer : pending_) {
        if (answer.start > now) {
            break;
        }
        sendDueRepliesOf(answer, now);
        if (answer.done(settings_.replies.size())) {
            finish(answer);
            finished = true;
        }
    }
    if (finished) {
        std::erase_if(pending_, [this](const PendingAnswer& answer) { return answer.done(settings_.replies.size()); });
    }
}

// Each reply goes once its time has come; a reply that is late (the process
// was not scheduled in time) goes at once, so the answer keeps to its schedule
// on average instead of drifting. A blocking send waits for room.
void Simulator::sendDueRepliesOf(PendingAnswer& answer, Nanos now) {
    const std::vector<Datagram>& replies = settings_.replies;
    while (!answer.done(replies.size()) && nextDue(answer) <= now) {
        const Datagram& reply = replies[answer.sent];
        ssize_t result = 0;
        do {
            result = ::sendto(socket_.fd(), reply.data(), reply.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&answer.to), sizeof answer.to);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            answer.failure = std::string(": ") + std::strerror(errno);
            return;
        }
        ++answer.sent;
    }
}

void Simulator::finish(const PendingAnswer& answer) {
    ++answersSent_;
    if (log_ != nullptr && !settings_.quiet) {
        *log_ << "answered " << endpointText(answer.to) << " with " << answer.sent << " of "
              << settings_.replies.size() << " replies" << answer.failure << std::endl;
    }
}

void Simulator::acceptClients(std::size_t listener) {
    while (clients_.size() < MaxPageClients) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = ::accept4(listeners_[listener].socket.fd(), reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // none left waiting, or out of descriptors: the rest wait in the backlog
        }
        clients_.push_back(PageClient{Socket(fd), listener, clock_() + PageClientTimeLimit, endpointText(peer), {}, {}});
        // The request often arrives with the connection; no need to wait for another wake-up.
        serveClient(clients_.back());
    }
}

void Simulator::serveClient(PageClient& client) {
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
        const ssize_t length = ::recv(client.socket.fd(), buffer.data(), room, 0);
        if (length < 0 && errno == EINTR) {
            continue;
        }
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
            const PageListener& listener = listeners_[client.listener];
            client.unsent = devicePageAnswer(request, listener.name, listener.address);
            client.answering = true;
            writeAnswer(client);
            return;
        }
    }
}

void Simulator::writeAnswer(PageClient& client) {
    while (!client.unsent.empty()) {
        const ssize_t written =
            ::send(client.socket.fd(), client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && errno == EINTR) {
            continue;
        }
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
    if (log_ != nullptr && !settings_.quiet) {
        *log_ << "sent the page of " << listeners_[client.listener].name << " to " << client.peer << std::endl;
    }
}

void Simulator::dropLateClients() {
    const Nanos now = clock_();
    std::erase_if(clients_, [now](const PageClient& client) { return client.closed || client.deadline <= now; });
}

}  // namespace lumivex
