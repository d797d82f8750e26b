// SPDX-License-Identifier: MIT
// Event-loop latency of the main window while a search is flooded.
//
// A real MainWindow on the offscreen platform searches a responder on 127.0.0.1
// that answers the request and then sends about 20,000 datagrams a second
// from another thread (new devices past the device limit, repeats and junk)
// for longer than a search may collect. A 5 ms precise timer in the window's
// thread measures how late it fires. Prints the lateness (median, p99, max),
// the datagrams sent, when the search ended after it began, and peak RSS.
#include "simulateddevices.h"
#include "mainwindow.h"
#include "loopback.h"
#include "searchdriver.h"
#include "searchsession.h"

#include <QApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::milliseconds;

// Twenty datagrams a tick at 20,000 a second makes each tick last one millisecond; the step in
// serve is derived from these two numbers, so changing either changes the tick's length.
constexpr int DatagramsPerSecond = 20000;
constexpr int DatagramsPerTick = 20;  // one tick a millisecond
constexpr milliseconds FloodLength{16500};
constexpr int DistinctDevices = 1500;  // past lumivex::DeviceLimit
constexpr milliseconds ProbeInterval{5};

// The name wraps at 10,000 and the address takes the device's low 16 bits: device 300 gives
// "Flood-0300" at 10.1.1.44.
lumivex::Datagram reply(int device) {
    char name[16];
    std::snprintf(name, sizeof name, "Flood-%04d", device % 10000);
    return lumivex::encodeDeviceReply(
        name, {10, 1, static_cast<std::uint8_t>(device >> 8), static_cast<std::uint8_t>(device)});
}

// Answers the first request on 127.0.0.1 with the flood, from its own thread.
class FloodResponder {
public:
    // The socket is bound before the thread starts, so port() is valid as soon as the constructor
    // returns. The other members are already initialized when serve first reads them.
    FloodResponder() : bound_(lumivex::testing::bindLoopback()) {
        thread_ = std::thread([this] { serve(); });
    }
    // Setting stop_ ends both of serve's loops: waitForRequest checks it at least every 100 ms and
    // the flood checks it every tick. The join must come before the socket is destroyed.
    ~FloodResponder() {
        stop_ = true;
        thread_.join();
    }

    std::uint16_t port() const { return bound_.port; }
    long sent() const { return sent_; }

private:
    void serve() {
        sockaddr_in requester{};
        if (!waitForRequest(requester)) {
            return;
        }
        // The flood is paced from this absolute monotonic time. Each tick advances it by a fixed
        // step and sleeps until then, so time spent sending does not slow the rate down.
        timespec tick{};
        ::clock_gettime(CLOCK_MONOTONIC, &tick);
        const auto end = Clock::now() + FloodLength;
        int distinct = 0;
        long k = 0;
        while (!stop_ && Clock::now() < end) {
            for (int i = 0; i < DatagramsPerTick; ++i, ++k) {
                std::vector<std::uint8_t> datagram;
                // The pattern over k is junk when k % 4 == 0, a repeat when k % 4 == 3, and a new
                // device otherwise. Once DistinctDevices have been sent, every non-junk datagram
                // is a repeat. Example: k=1 and k=2 send devices 1 and 2; k=3 repeats device 1 + 3
                // % 2 = 2. The max guards the modulo against a zero divisor.
                if (k % 4 == 0) {
                    datagram = {0x02, 0x00, 0x00, 0x03, static_cast<std::uint8_t>(k), 0xFF, 0x0C};
                } else if (k % 4 == 3 || distinct == DistinctDevices) {
                    datagram = reply(1 + static_cast<int>(k % std::max(distinct, 1)));
                } else {
                    datagram = reply(++distinct);
                }
                // Only datagrams that sendto accepts are counted. sent_ is atomic because main
                // reads it from the GUI thread.
                if (::sendto(bound_.socket.fd(),
                             datagram.data(),
                             datagram.size(),
                             0,
                             reinterpret_cast<sockaddr*>(&requester),
                             sizeof requester) > 0) {
                    ++sent_;
                }
            }
            // The step works out to 1,000,000 × 20 × 1000 / 20,000 = 1,000,000 ns. The carry below
            // keeps tv_nsec under one second, as clock_nanosleep requires.
            tick.tv_nsec += 1000000L * DatagramsPerTick * 1000 / DatagramsPerSecond;
            if (tick.tv_nsec >= 1000000000L) {
                tick.tv_nsec -= 1000000000L;
                ++tick.tv_sec;
            }
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
        }
    }

    // A 100 ms poll timeout keeps stop_ checked while no request has come. Only a 4-byte datagram
    // counts as the request, and anything else is skipped. requester receives its sender, which
    // the flood then goes to.
    bool waitForRequest(sockaddr_in& requester) {
        std::array<std::uint8_t, 16> request{};
        while (!stop_) {
            pollfd watch{bound_.socket.fd(), POLLIN, 0};
            if (::poll(&watch, 1, 100) != 1) {
                continue;
            }
            socklen_t length = sizeof requester;
            if (::recvfrom(bound_.socket.fd(),
                           request.data(),
                           request.size(),
                           0,
                           reinterpret_cast<sockaddr*>(&requester),
                           &length) == 4) {
                return true;
            }
        }
        return false;
    }

    lumivex::testing::LoopbackSocket bound_;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

// A single-shot timer armed again at every firing: each firing's lateness is
// the time the event loop kept it waiting.
class LatencyProbe : public QObject {
public:
    // The timer is single-shot and rearmed in fired, so each firing measures its own delay. A
    // repeating timer would hide how much time the event loop skipped.
    LatencyProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { fired(); });
    }
    // armed_ is set only before the first firing, so worstAt_ counts from the first arming.
    void start() {
        if (lateness_.empty()) {
            armed_ = Clock::now();
        }
        due_ = Clock::now() + ProbeInterval;
        timer_.start(ProbeInterval);
    }
    void stop() { timer_.stop(); }
    std::vector<double> latenessMs() const { return lateness_; }
    // When the latest firing came, in seconds after the first was armed.
    double worstAtSeconds() const { return worstAt_; }

private:
    void fired() {
        const auto now = Clock::now();
        // Early firings count as 0 rather than negative. With >=, a tie moves worstAt_ to the
        // later firing. Example: due at 5 ms and fired at 7.5 ms gives 2.5.
        const double late = std::max(0.0, duration<double, std::milli>(now - due_).count());
        if (late >= worst_) {
            worst_ = late;
            worstAt_ = duration<double>(now - armed_).count();
        }
        lateness_.push_back(late);
        start();
    }

    QTimer timer_;
    Clock::time_point armed_;
    Clock::time_point due_;
    std::vector<double> lateness_;
    double worst_ = 0;
    double worstAt_ = 0;
};

// This is a nearest-rank percentile on a sorted copy, rounded to the closest index. With 1000
// values, 0.99 gives 0.99 × 999 + 0.5 = 989.51, which is index 989. An empty list gives 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// On Linux, ru_maxrss is in KiB.
long peakRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char* argv[]) {
    // An explicitly chosen Qt platform is left alone; offscreen is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    FloodResponder responder;
    MainWindow form(lumivex::EndpointSettings{"127.0.0.1", responder.port()});
    SearchDriver* driver = form.session()->driver();

    LatencyProbe probe;
    const auto started = Clock::now();
    Clock::time_point ended;
    // The quit is queued, so it runs only after the handler has returned and the end time has been
    // recorded.
    QObject::connect(driver, &SearchDriver::finished, &app, [&] {
        ended = Clock::now();
        probe.stop();
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    // A failed search exits with 1, and main then returns before printing any figures.
    QObject::connect(
        driver, &SearchDriver::failed, &app, [&](const lumivex::DeviceTable&, const lumivex::SocketError& error) {
            std::fprintf(stderr, "floodlatency: the search failed: %s\n", error.what());
            app.exit(1);
        });
    // The probe is armed before the search starts, so its first firing already covers the request
    // being sent.
    probe.start();
    form.startFirstSearch();
    if (app.exec() != 0) {
        return 1;
    }

    const std::vector<double> lateness = probe.latenessMs();
    std::printf("flood: %d datagrams/s to 127.0.0.1 for %.1f s (new devices up to %d, repeats, junk)\n",
                DatagramsPerSecond,
                duration<double>(FloodLength).count(),
                DistinctDevices);
    std::printf("datagrams sent by the end of the search: %ld\n", responder.sent());
    std::printf("search ended %.3f s after it began (pause %.1f s + collection bound %.1f s)\n",
                duration<double>(ended - started).count(),
                duration<double>(lumivex::PauseAfterRequest).count(),
                duration<double>(lumivex::MaxCollectTime).count());
    std::printf("devices listed: %zu\n", form.listedDevices().count());
    std::printf(
        "event-loop lateness of a %lld ms timer over %zu firings: median %.2f ms, p99 %.2f ms, max %.2f ms (at %.3f "
        "s)\n",
        static_cast<long long>(ProbeInterval.count()),
        lateness.size(),
        percentile(lateness, 0.5),
        percentile(lateness, 0.99),
        lateness.empty() ? 0.0 : *std::max_element(lateness.begin(), lateness.end()),
        probe.worstAtSeconds());
    std::printf("peak RSS: %ld KiB\n", peakRssKiB());
    return 0;
}
