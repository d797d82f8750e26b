// SPDX-License-Identifier: MIT
#include "webserver.h"

#include "gzipreader.h"
#include "metricstext.h"
#include "targetsjson.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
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

// Serves HTTP or HTTPS with libmicrohttpd. It opens or inherits the listening sockets and runs one
// daemon per socket for each configuration generation. It answers GET and HEAD with the index
// page, the metrics text or the targets JSON. serve can be called again with a new WebServing: it
// builds a complete generation on duplicated descriptors, swaps it in and then stops the old one,
// so the listening sockets stay open. Each request goes through handle and then answer, which
// checks the method, the client certificate and Basic authentication before routing. answerMetrics
// streams a snapshot, optionally gzipped, and caps how many scrapes run at once.
constexpr std::string_view MetricsType = "text/plain; version=0.0.4; charset=utf-8";

// Builds the message for a failed system call while opening a listener, naming the address, the
// call and strerror's text.
std::string callError(const ListenAddress& listen, const char* call, int error) {
    return "cannot listen on " + listenAddressText(listen) + ": " + call + ": " + std::strerror(error);
}

// Owns one file descriptor and closes it on destruction, so any throw in openListenSocket closes
// the socket. A value of -1 means none, and release hands the descriptor over without closing it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Move assignment swaps, so the previous descriptor moves into the source object and is closed
    // when that object is destroyed, as happens with v4 in openListenSocket.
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
                     std::initializer_list<std::pair<const char*, const char*>> headers,
                     const std::vector<std::pair<std::string, std::string>>& configured) {
    // MHD_RESPMEM_MUST_COPY makes libmicrohttpd copy the body, so `text` may be a temporary; the
    // const_cast only fits the non-const parameter.
    MHD_Response* response =
        MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) {
        return MHD_NO;
    }
    // The content type comes first, then the call's own headers, then the configured ones.
    // parseWebConfig has already refused configured names that the server sets itself.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(type).c_str());
    for (const auto& [name, value] : headers) {
        MHD_add_response_header(response, name, value);
    }
    for (const auto& [name, value] : configured) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // The queued connection keeps its own reference to the response, so the local reference is
    // dropped here.
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

// An empty host means every address: an IPv6 socket that accepts IPv4 too, or plain IPv4 where the
// kernel lacks IPv6. A host containing ':' is taken as an IPv6 literal and anything else as IPv4;
// no names are resolved.
int openListenSocket(const ListenAddress& listen) {
    const bool everyAddress = listen.host.empty();
    int family = everyAddress || listen.host.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    Descriptor fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Only the every-address case falls back to IPv4; an explicit IPv6 host on a system without
    // IPv6 fails with the socket error.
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
        // inet_pton returns 1 only for a valid literal, and its 0 for a malformed one is reported
        // as EINVAL.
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
    // SO_REUSEADDR lets a restarted exporter bind while old connections on the port are still in
    // TIME_WAIT; its result is not checked.
    const int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        throw WebServerError(callError(listen, "bind", errno));
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        throw WebServerError(callError(listen, "listen", errno));
    }
    // The caller owns the descriptor from here on.
    return fd.release();
}

// sd_listen_fds(1) checks LISTEN_PID and unsets the environment variables, so child processes do
// not see them; a negative result is a negated errno. Each descriptor passed must be a listening
// stream socket of any family, and close-on-exec is set on it like on the sockets this file opens
// itself.
std::vector<int> systemdSockets() {
    const int count = sd_listen_fds(1);
    if (count < 0) {
        throw WebServerError(std::string("--web.systemd-socket: sd_listen_fds: ") + std::strerror(-count));
    }
    if (count == 0) {
        throw WebServerError("--web.systemd-socket: systemd passed no socket (LISTEN_FDS, LISTEN_PID)");
    }
    std::vector<int> sockets;
    for (int fd = SD_LISTEN_FDS_START; fd < SD_LISTEN_FDS_START + count; ++fd) {
        if (sd_is_socket(fd, AF_UNSPEC, SOCK_STREAM, 1) <= 0) {
            throw WebServerError("--web.systemd-socket: descriptor " + std::to_string(fd) +
                                 " from systemd is no listening stream socket");
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        sockets.push_back(fd);
    }
    return sockets;
}

// One set of daemons, one per socket, and what they serve. Connections keep
// the generation that accepted them.
struct WebServer::Generation {
    // Lets the static handle callback reach the WebServer, since libmicrohttpd passes only this
    // Generation as the context.
    WebServer* server = nullptr;
    // Held by the generation, so every request its daemons answer sees one configuration: the
    // gate, the TLS credentials and the headers.
    std::shared_ptr<const WebServing> serving;
    // One daemon per entry of sockets_, in the same order.
    std::vector<MHD_Daemon*> daemons;
};

// One scrape under way: the text of the snapshot it started with, gzipped
// when the client accepts it.
struct WebServer::Scrape {
    // The server's counter of running scrapes; it is decremented when libmicrohttpd frees the
    // response, which ends the scrape.
    std::atomic<int>& scrapes;
    MetricsText text;
    std::optional<GzipReader> gzip;

    // With gzip, the GzipReader pulls raw text from `text` itself. A return of 0 means the stream
    // is finished.
    std::size_t read(char* buffer, std::size_t size) {
        return gzip ? gzip->read(buffer, size) : text.read(buffer, size);
    }
};

WebServer::WebServer(std::vector<int> sockets, WebServerSettings settings, const SnapshotStore& snapshots)
    : sockets_(std::move(sockets)), settings_(std::move(settings)), snapshots_(snapshots) {}

// The current generation is stopped before the shared listening sockets are closed, because its
// daemons may still be using them.
WebServer::~WebServer() {
    if (current_) {
        stop(*current_);
    }
    for (const int socket : sockets_) {
        ::close(socket);
    }
}

// MHD_quiesce_daemon stops accepting and hands back the daemon's listening descriptor. That
// descriptor is the generation's duplicate, so closing it leaves the original in sockets_ open.
void WebServer::stop(Generation& generation) {
    for (MHD_Daemon* daemon : generation.daemons) {
        // Quiesced first, so that stopping leaves the listening socket, which
        // the next generation shares, as it is; its descriptor is closed after.
        const MHD_socket own = MHD_quiesce_daemon(daemon);
        MHD_stop_daemon(daemon);
        // MHD_INVALID_SOCKET means there was no descriptor to hand back, so nothing is closed.
        if (own != MHD_INVALID_SOCKET) {
            ::close(own);
        }
    }
    // Cleared so that stopping the same generation a second time does nothing.
    generation.daemons.clear();
}

// Builds the whole next generation before swapping it in. On any failure, the partial generation
// is stopped and the generation already serving stays current, so a failed reload leaves the old
// configuration running.
void WebServer::serve(std::shared_ptr<const WebServing> serving) {
    auto next = std::make_unique<Generation>();
    next->server = this;
    next->serving = std::move(serving);
    const std::optional<TlsCredentials>& tls = next->serving->tls;
    for (const int socket : sockets_) {
        // Each generation has its own descriptor of the socket, closed when it stops.
        const int own = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (own < 0) {
            const int error = errno;
            stop(*next);
            throw WebServerError(std::string("cannot start the web server: fcntl(F_DUPFD_CLOEXEC): ") +
                                 std::strerror(error));
        }
        // The memory and connection limits apply to each daemon, that is, to each socket. A
        // connection timeout of 0 means no timeout to libmicrohttpd.
        std::vector<MHD_OptionItem> options{
            {MHD_OPTION_LISTEN_SOCKET, own, nullptr},
            {MHD_OPTION_THREAD_POOL_SIZE, ThreadsPerSocket, nullptr},
            {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(settings_.connectionTimeout.count()), nullptr},
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(ConnectionMemory), nullptr},
            {MHD_OPTION_CONNECTION_LIMIT, MaxConnections, nullptr},
        };
        // Internal polling with epoll and a thread pool. MHD_USE_ITC provides the inter-thread
        // channel that MHD_quiesce_daemon needs when a thread pool is used.
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC;
        if (tls) {
            flags |= MHD_USE_TLS;
            // The PEM strings live in serving, which this generation keeps alive for as long as
            // its daemons run.
            options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(tls->certificatePem.c_str())});
            options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls->keyPem.c_str())});
            options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(tls->priorities.c_str())});
            if (tls->clientAuth != ClientAuth::NoClientCert) {
                // A trust list makes the server ask for a certificate; without
                // a client CA, the server's own stands in (nothing is checked
                // against it).
                const std::string& trust = tls->clientCaPem.empty() ? tls->certificatePem : tls->clientCaPem;
                options.push_back({MHD_OPTION_HTTPS_MEM_TRUST, 0, const_cast<char*>(trust.c_str())});
            }
        }
        // The option array must end with MHD_OPTION_END; it is passed through MHD_OPTION_ARRAY
        // after the logger option.
        options.push_back({MHD_OPTION_END, 0, nullptr});
        MHD_Daemon* daemon = MHD_start_daemon(
            flags,
            0,
            nullptr,
            nullptr,
            &WebServer::handle,
            next.get(),
            MHD_OPTION_EXTERNAL_LOGGER,
            +[](void*, const char*, va_list) {},  // a client's faults are its own
            nullptr,
            MHD_OPTION_ARRAY,
            options.data(),
            MHD_OPTION_END);
        // own was not taken over by a running daemon, so it is closed here; the daemons already
        // started close their own descriptors in stop.
        if (daemon == nullptr) {
            const int error = errno;
            ::close(own);
            stop(*next);
            throw WebServerError(std::string("cannot start the web server") + (tls ? " with TLS: " : ": ") +
                                 std::strerror(error));
        }
        next->daemons.push_back(daemon);
    }
    // After the swap, next holds the previous generation (null on the first call), and that
    // generation is stopped. Its Generation object is destroyed only when next leaves scope, after
    // its daemons have stopped.
    std::swap(current_, next);
    if (next) {
        stop(*next);
    }
}

// libmicrohttpd calls this at least twice per request: first with *context null once the head is
// parsed, then for body pieces and once more at the end. The static `seen` only marks *context as
// non-null and carries no state.
MHD_Result WebServer::handle(void* generation, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* /*uploadData*/, std::size_t* uploadSize,
                             void** context) {
    // The first call brings the head only; a body, when one comes, is read and dropped.
    static int seen = 0;
    if (*context == nullptr) {
        *context = &seen;
        return MHD_YES;
    }
    // Body data is consumed by setting the size to 0 and is never read; the request is answered on
    // the first call that has nothing pending.
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    // The daemon's context is the Generation that owns it, so answer uses the configuration of the
    // generation holding this connection.
    const auto& served = *static_cast<const Generation*>(generation);
    return served.server->answer(served, connection, url, method);
}

namespace {

// The client's certificate as the policy wants it: none needed, or shown
// (and, to verify, signed by the client CA).
bool clientCertificateAccepted(MHD_Connection* connection, ClientAuth policy) {
    // These policies do not require a certificate, so the request passes without looking at the
    // session.
    if (policy == ClientAuth::NoClientCert || policy == ClientAuth::RequestClientCert) {
        return true;
    }
    // Without a TLS session, the policies that require a certificate refuse the request.
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (info == nullptr || info->tls_session == nullptr) {
        return false;
    }
    auto* session = static_cast<gnutls_session_t>(info->tls_session);
    unsigned count = 0;
    // A certificate counts as shown only when the peer list exists and is non-empty.
    const bool shown = gnutls_certificate_get_peers(session, &count) != nullptr && count > 0;
    if (!shown) {
        return policy == ClientAuth::VerifyClientCertIfGiven;
    }
    if (policy == ClientAuth::RequireAnyClientCert) {
        return true;
    }
    unsigned status = 0;
    // Checks the chain against the trust list given as MHD_OPTION_HTTPS_MEM_TRUST, which is the
    // client CA for both verifying policies. Any nonzero status bit refuses the request.
    return gnutls_certificate_verify_peers2(session, &status) == 0 && status == 0;
}

}  // namespace

// Checks run in this order: method, client certificate, Basic authentication, and only then the
// path. Paths are matched as exact strings, so "/metrics/" with a trailing slash gets 404.
MHD_Result WebServer::answer(const Generation& generation, MHD_Connection* connection, const std::string& url,
                             const std::string& method) {
    const WebServing& serving = *generation.serving;
    const auto queue = [&](unsigned status,
                           std::string_view text,
                           std::string_view type,
                           std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
        return queueText(connection, status, text, type, headers, serving.headers);
    };
    // Methods other than GET and HEAD get 405 with an Allow header before any credential is looked
    // at.
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
        return queue(MHD_HTTP_METHOD_NOT_ALLOWED,
                     "Method Not Allowed\n",
                     "text/plain; charset=utf-8",
                     {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD"}});
    }
    // The 403 carries "Connection: close", so the client does not keep reusing a session that was
    // refused.
    if (serving.tls && !clientCertificateAccepted(connection, serving.tls->clientAuth)) {
        return queue(MHD_HTTP_FORBIDDEN,
                     "Forbidden: no client certificate this server accepts\n",
                     "text/plain; charset=utf-8",
                     {{MHD_HTTP_HEADER_CONNECTION, "close"}});
    }
    const char* authorization = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    // A missing header becomes nullopt. With no users configured, the gate admits every request
    // either way.
    if (!serving.gate->authorized(authorization != nullptr ? std::optional<std::string_view>(authorization)
                                                           : std::nullopt)) {
        return queue(MHD_HTTP_UNAUTHORIZED,
                     "Unauthorized\n",
                     "text/plain; charset=utf-8",
                     {{MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Basic realm=\"lumivex-exporter\""}});
    }
    if (url == "/") {
        return queue(MHD_HTTP_OK, serving.gate->indexPage(), "text/html; charset=utf-8");
    }
    if (url == settings_.telemetryPath) {
        return answerMetrics(generation, connection);
    }
    if (url == TargetsPath) {
        // The targets JSON is built from the current snapshot at request time and sent whole, not
        // streamed.
        return queue(MHD_HTTP_OK, targetsJson(*snapshots_.current()), "application/json");
    }
    return queue(MHD_HTTP_NOT_FOUND, "Not Found\n", "text/plain; charset=utf-8");
}

MHD_Result WebServer::answerMetrics(const Generation& generation, MHD_Connection* connection) {
    // fetch_add returns the count before this scrape. With maxRequests 2, a third concurrent
    // scrape sees 2, is refused with 503, and its increment is undone at once.
    if (scrapes_.fetch_add(1) >= settings_.maxRequests) {
        scrapes_.fetch_sub(1);
        return queueText(connection,
                         MHD_HTTP_SERVICE_UNAVAILABLE,
                         "Too many scrapes at once; try again.\n",
                         "text/plain; charset=utf-8",
                         {{MHD_HTTP_HEADER_RETRY_AFTER, "1"}},
                         generation.serving->headers);
    }
    const char* acceptEncoding =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    const bool gzip = acceptEncoding != nullptr && acceptsGzip(acceptEncoding);
    // Allocated on the heap because libmicrohttpd reads it from its threads after this function
    // returns. The free callback deletes it, and the snapshot is the one current at request time.
    auto* scrape = new Scrape{scrapes_, MetricsText(snapshots_.current()), std::nullopt};
    if (gzip) {
        // The gzip reader draws raw text from the same Scrape. gzip is declared after text, so it
        // is destroyed first.
        scrape->gzip.emplace(
            [text = &scrape->text](char* buffer, std::size_t size) { return text->read(buffer, size); });
    }
    MHD_Response* response = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN,
        PieceBytes,
        [](void* context, std::uint64_t, char* buffer, std::size_t size) -> ssize_t {
            try {
                const std::size_t written = static_cast<Scrape*>(context)->read(buffer, size);
                return written == 0 ? MHD_CONTENT_READER_END_OF_STREAM : static_cast<ssize_t>(written);
            } catch (const std::exception&) {  // deflate failed: the client sees the response cut
                return MHD_CONTENT_READER_END_WITH_ERROR;
            }
        },
        scrape,
        [](void* context) {
            auto* scrape = static_cast<Scrape*>(context);
            scrape->scrapes.fetch_sub(1);
            delete scrape;
        });
    // Without a response the free callback never runs, so the count and the Scrape are released
    // here.
    if (response == nullptr) {
        scrapes_.fetch_sub(1);
        delete scrape;
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(MetricsType).c_str());
    // Vary tells caches that the body depends on Accept-Encoding, since the same URL may be sent
    // gzipped or not.
    MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    if (gzip) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
    }
    for (const auto& [name, value] : generation.serving->headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace lumivex
