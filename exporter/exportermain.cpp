// SPDX-License-Identifier: MIT
// lumivex-exporter: searches every period through the one watch cycle and
// serves what the last finished search and the watch know to Prometheus. The
// main thread is the watch's; the web server's few threads read only the
// immutable snapshot the watch hands over whole after each search.
#include "events.h"
#include "commandline.h"
#include "exitstatus.h"
#include "exporteroptions.h"
#include "interfacelisting.h"
#include "lumivexversion.h"
#include "metricsnapshot.h"
#include "newcomers.h"
#include "processio.h"
#include "searchlistener.h"
#include "socketerrortext.h"
#include "statestore.h"
#include "stopsignalhandling.h"
#include "tlscredentials.h"
#include "watchstep.h"
#include "webconfig.h"
#include "webgate.h"
#include "webserver.h"

#include <pthread.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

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

enum class Wake { Time, Stop, Reload };

// SIGINT and SIGTERM, and SIGHUP, are held back in every thread (the web
// server's threads, made after, inherit the mask) and taken by the watch's
// waits only. SIGHUP reads the web configuration again; it never ends the
// exporter.
class Signals {
public:
    Signals() : handled_(lumivex::handleThenBlockStopSignals(stopNow).handled), waited_(handled_) {
        sigset_t reload;
        sigemptyset(&reload);
        sigaddset(&reload, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &reload, nullptr);
        sigaddset(&waited_, SIGHUP);
    }
    const sigset_t& handled() const { return handled_; }
    // Waits until `until`, pinging the watchdog every `ping` when set, or
    // until a stop signal or SIGHUP comes.
    Wake waitUntil(std::chrono::steady_clock::time_point until, std::optional<std::chrono::microseconds> ping) const {
        using std::chrono::steady_clock;
        for (;;) {
            const steady_clock::time_point next =
                ping ? std::min(until, steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(*ping))
                     : until;
            if (const int signal = lumivex::waitForSignal(waited_, next); signal != 0) {
                return signal == SIGHUP ? Wake::Reload : Wake::Stop;
            }
            if (ping) {
                sd_notify(0, "WATCHDOG=1");
            }
            if (steady_clock::now() >= until) {
                return Wake::Time;
            }
        }
    }

private:
    sigset_t handled_;
    sigset_t waited_;
};

// What the web configuration file makes of the web server, its certificates
// read; none given: no authentication, plain HTTP. WebConfigError or
// TlsCredentialsError naming the file at fault.
std::shared_ptr<const lumivex::WebServing> readServing(const lumivex::ExporterOptions& options) {
    lumivex::WebConfig config;
    if (!options.webConfigFile.empty()) {
        config = lumivex::readWebConfig(options.webConfigFile);
    }
    auto serving = std::make_shared<lumivex::WebServing>();
    serving->headers = config.headers;
    if (config.tls) {
        serving->tls = lumivex::loadTlsCredentials(*config.tls);
    }
    serving->gate = std::make_shared<const lumivex::WebGate>(std::move(config), options.telemetryPath);
    return serving;
}

// SIGHUP: the web configuration and its certificates read again and served
// to the next connections; when they cannot be, the ones in force stay.
void reload(const lumivex::ExporterOptions& options, lumivex::WebServer& server) {
    if (options.webConfigFile.empty()) {
        say("SIGHUP: no --web.config.file to read again");
        return;
    }
    try {
        server.serve(readServing(options));
        say("SIGHUP: read " + options.webConfigFile + " again");
    } catch (const std::runtime_error& error) {  // WebConfigError, TlsCredentialsError, WebServerError
        say(std::string("SIGHUP: ") + error.what() + "; the web configuration in force stays");
    }
}

// The state directory's store, the devices it kept back in the watch (the
// ones lost longer than forget-after while the exporter was down forgotten
// now); none when no directory is set. StateError when it cannot be kept.
std::optional<lumivex::StateStore> openState(const lumivex::ExporterOptions& options, lumivex::WatchCycle& cycle) {
    const std::string directory = !options.stateDirectory.empty()
                                      ? options.stateDirectory
                                      : lumivex::firstStateDirectory(std::getenv("STATE_DIRECTORY"));
    if (directory.empty()) {
        return std::nullopt;
    }
    lumivex::StateStore state(directory, lumivex::listNetworkInterfaces());
    if (state.movedAside()) {
        say(lumivex::movedAsideText(*state.movedAside()));
    }
    cycle.restore(state.takeDevices());
    cycle.forgetLost(lumivex::watchTimeNow().wall);
    say("keeping the state in " + state.file().string() + ": " + std::to_string(cycle.devices().size()) +
        " devices known, " + std::to_string(cycle.status().lost) + " of them lost");
    return state;
}

int run(const lumivex::ExporterOptions& options) {
    std::shared_ptr<const lumivex::WebServing> serving;
    try {
        serving = readServing(options);
    } catch (const std::runtime_error& error) {  // WebConfigError, TlsCredentialsError
        say(std::string("--web.config.file: ") + error.what());
        return lumivex::ExitFailure;
    }
    const Signals signals;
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
                               .forgetAfter = options.forgetAfter,
                               .deviceLimit = options.deviceLimit,
                               .forgetUnconfirmed = true});
    std::optional<lumivex::StateStore> state;
    try {
        state = openState(options, cycle);
    } catch (const lumivex::StateError& error) {
        say(std::string("cannot keep the state: ") + error.what());
        return lumivex::ExitFailure;
    }
    bool stateFailing = false;
    const std::chrono::seconds period(options.watchSeconds);
    lumivex::SnapshotStore snapshots(
        std::make_shared<const lumivex::MetricSnapshot>(lumivex::buildSnapshot(cycle, lumivex::Version, period)));
    std::vector<int> sockets;
    std::string listening;
    try {
        if (options.systemdSocket) {
            sockets = lumivex::systemdSockets();
            listening = "the socket" + std::string(sockets.size() > 1 ? "s" : "") + " systemd passed";
        }
        for (const lumivex::ListenAddress& listen :
             options.systemdSocket ? std::vector<lumivex::ListenAddress>{} : options.listen) {
            sockets.push_back(lumivex::openListenSocket(listen));
            listening += (listening.empty() ? "" : ", ") + lumivex::listenAddressText(listen);
        }
    } catch (const lumivex::WebServerError& error) {
        for (const int socket : sockets) {
            ::close(socket);
        }
        say(error.what());
        return lumivex::ExitFailure;
    }
    lumivex::WebServer server(
        std::move(sockets), {.telemetryPath = options.telemetryPath, .maxRequests = options.maxRequests}, snapshots);
    try {
        server.serve(serving);
    } catch (const lumivex::WebServerError& error) {
        say(error.what());
        return lumivex::ExitFailure;
    }
    say("listening on " + listening + ", metrics at " + options.telemetryPath + ", searching every " +
        std::to_string(options.watchSeconds) + " s");

    std::optional<std::chrono::microseconds> ping;
    if (std::uint64_t usec = 0; sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        ping = std::chrono::microseconds(usec / 2);
    }
    bool notified = false;
    lumivex::DeviceTable table(nullptr, options.deviceLimit);
    QuietSearch quiet;
    lumivex::Newcomers newcomers;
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
        lumivex::SearchReports reports(cycle);
        const lumivex::WatchStep step =
            lumivex::runWatchStepTelling(cycle, *endpoint, table, quiet, reports.sink(), letStopSignalsIn);
        if (step.failure) {
            events.warn("search failed: " + lumivex::socketErrorText(*step.failure));
        }
        cycle.forgetLost(lumivex::watchTimeNow().wall);
        const lumivex::NewcomerNews news = newcomers.take(cycle, reports.take());
        for (const lumivex::WatchReport& report : news.forgotten) {
            events.forgotten(report);
        }
        for (const lumivex::WatchReport& report : news.reports) {
            events.report(report);
        }
        if (news.burst) {
            events.burst(*news.burst);
        }
        snapshots.publish(
            std::make_shared<const lumivex::MetricSnapshot>(lumivex::buildSnapshot(cycle, lumivex::Version, period)));
        if (state) {
            // A write that fails is said once; the next ones write all that changed since the last one written.
            try {
                state->save(cycle.devices());
                if (stateFailing) {
                    events.warn("the state is written again");
                }
                stateFailing = false;
            } catch (const lumivex::StateError& error) {
                if (!stateFailing) {
                    events.warn(std::string("cannot write the state, kept in memory until it can be: ") + error.what());
                }
                stateFailing = true;
            }
        }
        if (ping) {
            sd_notify(0, "WATCHDOG=1");
        }
        const lumivex::Millis wait = cycle.timeUntilNextSearch(lumivex::steadyNow()).value_or(lumivex::Millis{0});
        const auto until = std::chrono::steady_clock::now() + wait;
        for (Wake wake = signals.waitUntil(until, ping); wake != Wake::Time; wake = signals.waitUntil(until, ping)) {
            if (wake == Wake::Stop) {
                sd_notify(0, "STOPPING=1");
                return lumivex::ExitSuccess;
            }
            sd_notify(0, "RELOADING=1");
            reload(options, server);
            sd_notify(0, "READY=1");
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    lumivex::holdStandardStreams();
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
