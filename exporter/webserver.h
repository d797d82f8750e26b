// SPDX-License-Identifier: MIT
// The exporter's HTTP side on libmicrohttpd: a few threads per listening
// socket (epoll), the metrics written a piece at a time from the snapshot
// last published, the page at "/", basic authentication through the gate.
// Slow or idle connections are cut after a time-out and cost no thread;
// concurrent scrapes are bounded, past the bound 503.
#pragma once

#include "exporteroptions.h"
#include "metricsnapshot.h"
#include "webgate.h"

#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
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

struct WebServerSettings {
    std::string telemetryPath{DefaultTelemetryPath};
    int maxRequests = 40;
    std::chrono::seconds connectionTimeout{10};
};

class WebServer {
public:
    // Serves on each of `sockets` (bound and listening; the server owns
    // them). Starts its threads here, which inherit the caller's signal mask.
    WebServer(std::vector<int> sockets, WebServerSettings settings, const SnapshotStore& snapshots,
              std::shared_ptr<const WebGate> gate);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // The gate of the requests from now on.
    void setGate(std::shared_ptr<const WebGate> gate);

private:
    struct Scrape;
    static MHD_Result handle(void* server, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* uploadData, std::size_t* uploadSize, void** context);
    MHD_Result answer(MHD_Connection* connection, const std::string& url, const std::string& method);
    MHD_Result answerMetrics(MHD_Connection* connection);
    void stop();
    std::shared_ptr<const WebGate> gate() const;

    std::vector<int> sockets_;
    WebServerSettings settings_;
    const SnapshotStore& snapshots_;
    mutable std::mutex gateMutex_;
    std::shared_ptr<const WebGate> gate_;
    std::atomic<int> scrapes_{0};
    std::vector<MHD_Daemon*> daemons_;
};

}  // namespace lumivex
