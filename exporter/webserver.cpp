// SPDX-License-Identifier: MIT
#include "webserver.h"

#include "metricstext.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace lumivex {

namespace {

// Threads per listening socket: a scrape is written in a few milliseconds,
// and a slow connection holds no thread.
constexpr unsigned ThreadsPerSocket = 2;
// The most a request may hold (its head; a scrape's is a few hundred bytes):
// a longer head is refused with 431.
constexpr std::size_t ConnectionMemory = 16 * 1024;
// Connections at once, per socket: beyond, new ones wait in the backlog.
constexpr unsigned MaxConnections = 4000;
// The text is handed over in pieces of this size.
constexpr std::size_t PieceBytes = 32 * 1024;

constexpr std::string_view MetricsType = "text/plain; version=0.0.4; charset=utf-8";

std::string callError(const ListenAddress& listen, const char* call, int error) {
    return "cannot listen on " + listenAddressText(listen) + ": " + call + ": " + std::strerror(error);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Queues a short answer; its body is `text`.
MHD_Result queueText(MHD_Connection* connection, unsigned status, std::string_view text, std::string_view type,
                     std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
    MHD_Response* response =
        MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(type).c_str());
    for (const auto& [name, value] : headers) {
        MHD_add_response_header(response, name, value);
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

int openListenSocket(const ListenAddress& listen) {
    const bool everyAddress = listen.host.empty();
    int family = everyAddress || listen.host.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    Descriptor fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 && everyAddress && errno == EAFNOSUPPORT) {
        family = AF_INET;  // no IPv6 here: every IPv4 address
        Descriptor v4(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        std::swap(fd, v4);
    }
    if (fd.get() < 0) {
        throw WebServerError(callError(listen, "socket", errno));
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(listen.port);
        v6.sin6_addr = in6addr_any;
        if (!everyAddress && ::inet_pton(AF_INET6, listen.host.c_str(), &v6.sin6_addr) != 1) {
            throw WebServerError(callError(listen, "inet_pton", EINVAL));
        }
        length = sizeof(sockaddr_in6);
        // ":PORT" takes IPv4 too; "[::]:PORT" IPv6 only, so that it can go
        // beside "0.0.0.0:PORT".
        const int only = everyAddress ? 0 : 1;
        if (::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0) {
            throw WebServerError(callError(listen, "setsockopt(IPV6_V6ONLY)", errno));
        }
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(listen.port);
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        if (!everyAddress && ::inet_pton(AF_INET, listen.host.c_str(), &v4.sin_addr) != 1) {
            throw WebServerError(callError(listen, "inet_pton", EINVAL));
        }
        length = sizeof(sockaddr_in);
    }
    const int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        throw WebServerError(callError(listen, "bind", errno));
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        throw WebServerError(callError(listen, "listen", errno));
    }
    return fd.release();
}

// One scrape under way: the text of the snapshot it started with.
struct WebServer::Scrape {
    WebServer* server;
    MetricsText text;
};

WebServer::WebServer(std::vector<int> sockets, WebServerSettings settings, const SnapshotStore& snapshots,
                     std::shared_ptr<const WebGate> gate)
    : sockets_(std::move(sockets)), settings_(std::move(settings)), snapshots_(snapshots), gate_(std::move(gate)) {
    for (const int socket : sockets_) {
        MHD_Daemon* daemon = MHD_start_daemon(
            MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG,
            0,
            nullptr,
            nullptr,
            &WebServer::handle,
            this,
            MHD_OPTION_LISTEN_SOCKET,
            socket,
            MHD_OPTION_THREAD_POOL_SIZE,
            ThreadsPerSocket,
            MHD_OPTION_CONNECTION_TIMEOUT,
            static_cast<unsigned>(settings_.connectionTimeout.count()),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT,
            ConnectionMemory,
            MHD_OPTION_CONNECTION_LIMIT,
            MaxConnections,
            MHD_OPTION_EXTERNAL_LOGGER,
            +[](void*, const char*, va_list) {},  // what goes wrong with a client is the client's
            nullptr,
            MHD_OPTION_END);
        if (daemon == nullptr) {
            const int error = errno;
            stop();
            throw WebServerError(std::string("cannot start the web server: ") + std::strerror(error));
        }
        daemons_.push_back(daemon);
    }
}

WebServer::~WebServer() {
    stop();
}

void WebServer::stop() {
    for (MHD_Daemon* daemon : daemons_) {
        MHD_stop_daemon(daemon);
    }
    daemons_.clear();
    for (const int socket : sockets_) {
        ::close(socket);
    }
    sockets_.clear();
}

void WebServer::setGate(std::shared_ptr<const WebGate> gate) {
    const std::lock_guard lock(gateMutex_);
    gate_.swap(gate);
}

std::shared_ptr<const WebGate> WebServer::gate() const {
    const std::lock_guard lock(gateMutex_);
    return gate_;
}

MHD_Result WebServer::handle(void* server, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* /*uploadData*/, std::size_t* uploadSize,
                             void** context) {
    // The first call brings the head only; a body, when one comes, is read and dropped.
    static int seen = 0;
    if (*context == nullptr) {
        *context = &seen;
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    return static_cast<WebServer*>(server)->answer(connection, url, method);
}

MHD_Result WebServer::answer(MHD_Connection* connection, const std::string& url, const std::string& method) {
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
        return queueText(connection,
                         MHD_HTTP_METHOD_NOT_ALLOWED,
                         "Method Not Allowed\n",
                         "text/plain; charset=utf-8",
                         {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});
    }
    const std::shared_ptr<const WebGate> gate = this->gate();
    const char* authorization = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    if (!gate->authorized(authorization != nullptr ? std::optional<std::string_view>(authorization) : std::nullopt)) {
        return queueText(connection,
                         MHD_HTTP_UNAUTHORIZED,
                         "Unauthorized\n",
                         "text/plain; charset=utf-8",
                         {{MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Basic realm=\"lumivex-exporter\""}});
    }
    if (url == "/") {
        return queueText(connection, MHD_HTTP_OK, gate->indexPage(), "text/html; charset=utf-8");
    }
    if (url == settings_.telemetryPath) {
        return answerMetrics(connection);
    }
    return queueText(connection, MHD_HTTP_NOT_FOUND, "Not Found\n", "text/plain; charset=utf-8");
}

MHD_Result WebServer::answerMetrics(MHD_Connection* connection) {
    if (scrapes_.fetch_add(1) >= settings_.maxRequests) {
        scrapes_.fetch_sub(1);
        return queueText(connection,
                         MHD_HTTP_SERVICE_UNAVAILABLE,
                         "Too many scrapes at once; try again.\n",
                         "text/plain; charset=utf-8",
                         {{MHD_HTTP_HEADER_RETRY_AFTER, "1"}});
    }
    auto* scrape = new Scrape{this, MetricsText(snapshots_.current())};
    MHD_Response* response = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN,
        PieceBytes,
        [](void* context, std::uint64_t, char* buffer, std::size_t size) -> ssize_t {
            const std::size_t written = static_cast<Scrape*>(context)->text.read(buffer, size);
            return written == 0 ? MHD_CONTENT_READER_END_OF_STREAM : static_cast<ssize_t>(written);
        },
        scrape,
        [](void* context) {
            auto* scrape = static_cast<Scrape*>(context);
            scrape->server->scrapes_.fetch_sub(1);
            delete scrape;
        });
    if (response == nullptr) {
        scrapes_.fetch_sub(1);
        delete scrape;
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(MetricsType).c_str());
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace lumivex
