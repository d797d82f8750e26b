// SPDX-License-Identifier: MIT
// The exporter's HTTP side on libmicrohttpd: a few threads per listening
// socket (epoll), the metrics written a piece at a time from the snapshot
// last published, the page at "/", basic authentication through the gate,
// TLS (GnuTLS) with the client certificate policies of the web configuration.
// Slow or idle connections are cut after a time-out and cost no thread;
// concurrent scrapes are bounded, past the bound 503.
#pragma once

#include "exporteroptions.h"
#include "metricsnapshot.h"
#include "tlscredentials.h"
#include "webgate.h"

#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivex {

// Why the web server cannot start: the address and the call that failed.
class WebServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A socket bound to `listen` and listening: for ":PORT" one IPv6 socket that
// takes IPv4 too (or IPv4 alone when the system has no IPv6). WebServerError
// names the address and the call.
int openListenSocket(const ListenAddress& listen);

// The listening stream sockets systemd passed (sd_listen_fds), taken over
// (LISTEN_FDS unset). WebServerError when there is none, or one is not a
// listening stream socket.
std::vector<int> systemdSockets();

struct WebServerSettings {
    std::string telemetryPath{DefaultTelemetryPath};
    int maxRequests = 40;
    std::chrono::seconds connectionTimeout{10};
};

// What a web configuration makes of the server: its gate, its extra headers,
// TLS or none.
struct WebServing {
    std::shared_ptr<const WebGate> gate;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<TlsCredentials> tls;
};

class WebServer {
public:
    // Will serve on each of `sockets` (bound and listening; the server owns
    // them) once serve() has been called.
    WebServer(std::vector<int> sockets, WebServerSettings settings, const SnapshotStore& snapshots);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Serves `serving` from now on: new threads on the same sockets, which
    // take the next connections, then the old ones stop. WebServerError, and
    // the old ones go on, when the new ones cannot start. The threads inherit
    // the caller's signal mask.
    void serve(std::shared_ptr<const WebServing> serving);

private:
    struct Generation;
    struct Scrape;
    static MHD_Result handle(void* generation, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* uploadData, std::size_t* uploadSize, void** context);
    MHD_Result answer(const Generation& generation, MHD_Connection* connection, const std::string& url,
                      const std::string& method);
    MHD_Result answerMetrics(const Generation& generation, MHD_Connection* connection);
    static void stop(Generation& generation);

    std::vector<int> sockets_;
    WebServerSettings settings_;
    const SnapshotStore& snapshots_;
    std::atomic<int> scrapes_{0};
    std::unique_ptr<Generation> current_;
};

}  // namespace lumivex
