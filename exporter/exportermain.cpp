// SPDX-License-Identifier: MIT
// lumivex-exporter: searches every period through the one watch cycle and
// serves what the last finished search and the watch know to Prometheus. The
// main thread is the watch's; prometheus-cpp's web server threads read only
// the immutable snapshot the watch hands over whole after each search.
#include "events.h"
#include "commandline.h"
#include "exitstatus.h"
#include "exporteroptions.h"
#include "lumivexversion.h"
#include "metricsnapshot.h"
#include "processio.h"
#include "searchlistener.h"
#include "socketerrortext.h"
#include "stopsignalhandling.h"
#include "watchstep.h"
#include "webconfig.h"
#include "webgate.h"

#include <prometheus/exposer.h>
#include <malloc.h>
#include <pthread.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Web server threads: enough that slow or idle connections (each holds one
// thread until request_timeout_ms) do not keep a scrape waiting.
constexpr int WebThreads = 400;
constexpr int RequestTimeoutMs = 5000;
// The most a request head may take (a scrape's is a few hundred bytes): each
// thread holds a buffer this size, and a longer head is refused.
constexpr int MaxRequestBytes = 4096;

void say(const std::string& text) {
    lumivex::writeFully(STDERR_FILENO, "lumivex-exporter: " + text + "\n");
}

int usageError(const std::string& message) {
    lumivex::writeFully(STDERR_FILENO,
                        lumivex::usageErrorText("lumivex-exporter", message, lumivex::ExporterOptionTable));
    return lumivex::ExitUsage;
}

// The exporter shows a search only through its snapshot, built at the end.
class QuietSearch : public lumivex::SearchListener {
public:
    void searchStarted() override {}
    void searchFinished(const lumivex::DeviceTable&) override {}
    void searchFailed(const lumivex::DeviceTable&, const lumivex::SocketError&) override {}
};

// Runs only while a search lets the stop signals in: nothing is half done then.
void stopNow(int) {
    ::_exit(lumivex::ExitSuccess);
}

// SIGINT and SIGTERM are held back in every thread (the web server's threads
// inherit the mask) and taken by the watch's waits only.
class StopSignals {
public:
    StopSignals() : handled_(lumivex::handleThenBlockStopSignals(stopNow).handled) {}
    const sigset_t& handled() const { return handled_; }
    // Waits until `until`, pinging the watchdog every `ping` when set; true
    // when a stop signal came.
    bool waitUntil(std::chrono::steady_clock::time_point until, std::optional<std::chrono::microseconds> ping) const {
        using std::chrono::steady_clock;
        for (;;) {
            const steady_clock::time_point next =
                ping ? std::min(until, steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(*ping))
                     : until;
            if (lumivex::waitForStopSignal(handled_, next)) {
                return true;
            }
            if (ping) {
                sd_notify(0, "WATCHDOG=1");
            }
            if (steady_clock::now() >= until) {
                return false;
            }
        }
    }

private:
    sigset_t handled_;
};

int run(const lumivex::ExporterOptions& options) {
    lumivex::WebConfig webConfig;
    if (!options.webConfigFile.empty()) {
        try {
            webConfig = lumivex::readWebConfig(options.webConfigFile);
        } catch (const lumivex::WebConfigError& error) {
            say(std::string("--web.config.file: ") + error.what());
            return lumivex::ExitFailure;
        }
    }
    std::vector<std::string> serverOptions{"listening_ports",
                                           "",
                                           "num_threads",
                                           std::to_string(WebThreads),
                                           "request_timeout_ms",
                                           std::to_string(RequestTimeoutMs),
                                           "enable_keep_alive",
                                           "no",
                                           "max_request_size",
                                           std::to_string(MaxRequestBytes)};
    serverOptions[1] = lumivex::listenAddressText(options.listen);

    const StopSignals signals;
    const lumivex::EventLog events(lumivex::standardErrorIsJournal());
    std::optional<lumivex::UdpEndpoint> endpoint;
    try {
        endpoint.emplace(options.endpoint);
    } catch (const std::invalid_argument& error) {
        return usageError(std::string("--interface: ") + error.what());
    } catch (const lumivex::SocketError& error) {
        say("cannot open the discovery socket: " + lumivex::socketErrorText(error));
        return lumivex::ExitFailure;
    }

    lumivex::WatchCycle cycle({.period = std::chrono::seconds(options.watchSeconds),
                               .requests = options.requests,
                               .lostAfter = options.lostAfter,
                               .forgetAfter = options.forgetAfter});
    const std::chrono::seconds period(options.watchSeconds);
    auto collectable = std::make_shared<lumivex::SnapshotCollectable>(
        std::make_shared<const lumivex::MetricSnapshot>(lumivex::buildSnapshot(cycle, lumivex::Version, period)));
    const lumivex::WebGate gate(webConfig, options.telemetryPath);
    const CivetCallbacks callbacks = gate.callbacks();
    std::unique_ptr<prometheus::Exposer> exposer;
    try {
        exposer = std::make_unique<prometheus::Exposer>(serverOptions, &callbacks);
    } catch (const std::exception&) {  // CivetException, with no more than the log line says
        say("cannot listen on " + lumivex::listenAddressText(options.listen) + ": " +
            lumivex::WebGate::lastServerMessage());
        return lumivex::ExitFailure;
    }
    exposer->RegisterCollectable(collectable, options.telemetryPath);
    say("listening on " + lumivex::listenAddressText(options.listen) + ", metrics at " + options.telemetryPath +
        ", searching every " + std::to_string(options.watchSeconds) + " s");

    std::optional<std::chrono::microseconds> ping;
    if (std::uint64_t usec = 0; sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        ping = std::chrono::microseconds(usec / 2);
    }
    bool notified = false;
    lumivex::DeviceTable table;
    QuietSearch quiet;
    const lumivex::AroundSearch letStopSignalsIn = [&](const std::function<void()>& search) {
        if (!notified) {
            sd_notify(0, "READY=1");
            notified = true;
        }
        // A stop signal ends the exporter at once while it searches.
        const lumivex::StopSignalsLetIn searching(signals.handled());
        search();
    };
    for (;;) {
        const lumivex::WatchStep step = lumivex::runWatchStep(cycle, *endpoint, table, quiet, letStopSignalsIn);
        if (step.failure) {
            events.warn("search failed: " + lumivex::socketErrorText(*step.failure));
        }
        cycle.forgetLost(lumivex::watchTimeNow().wall);
        for (const lumivex::WatchReport& report : step.reports) {
            events.report(report);
        }
        collectable->publish(
            std::make_shared<const lumivex::MetricSnapshot>(lumivex::buildSnapshot(cycle, lumivex::Version, period)));
        // What the search, the old snapshot and the scrapes since freed goes back to the system.
        ::malloc_trim(0);
        if (ping) {
            sd_notify(0, "WATCHDOG=1");
        }
        const lumivex::Millis wait = cycle.timeUntilNextSearch(lumivex::steadyNow()).value_or(lumivex::Millis{0});
        if (signals.waitUntil(std::chrono::steady_clock::now() + wait, ping)) {
            sd_notify(0, "STOPPING=1");
            return lumivex::ExitSuccess;
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    lumivex::holdStandardStreams();
    // Many web server threads, few of them busy at once: without a bound,
    // each would get a memory arena of its own that keeps what a scrape freed.
    ::mallopt(M_ARENA_MAX, 2);
    // A scrape's large buffers (its families, its text) go back to the system
    // when it ends, instead of raising glibc's thresholds and staying.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    lumivex::ExporterOptions options;
    try {
        options = lumivex::parseExporterArguments(arguments);
    } catch (const lumivex::UsageError& error) {
        return usageError(error.what());
    }
    switch (options.action) {
    case lumivex::ExporterAction::Help:
        return lumivex::writeFully(STDOUT_FILENO, lumivex::exporterHelp()) == 0 ? lumivex::ExitSuccess
                                                                                : lumivex::ExitFailure;
    case lumivex::ExporterAction::Version:
        return lumivex::writeFully(STDOUT_FILENO, "lumivex-exporter " + std::string(lumivex::Version) + "\n") == 0
                   ? lumivex::ExitSuccess
                   : lumivex::ExitFailure;
    case lumivex::ExporterAction::Run: break;
    }
    return run(options);
}
