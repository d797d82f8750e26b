// SPDX-License-Identifier: MIT
// The window with thousands of devices: what each step costs on the GUI
// thread, beside the same step at 20 devices.
//
// A real MainWindow on the offscreen platform (its endpoint on 127.0.0.1,
// never used: no search runs) is handed a finished search's devices and a
// watch's update through its search session's signals, as a search would.
// Each step runs inside the event loop while a 5 ms precise timer beside it
// measures how late it fires: the longest lateness is the step's stall.
// Prints, per device count: the listing of a finished search, a keystroke
// in Find, a sort by address in Details, a watched update of every row, and
// the window's RSS once listed. Then, against a responder on 127.0.0.1
// that answers every request with the devices paced over 200 ms, the
// longest stall while a real search runs and is listed, and while a watched
// search (Keep Searching) runs and updates the rows.
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "loopback.h"
#include "mainwindow.h"
#include "searchdriver.h"
#include "searchsession.h"
#include "testbytes.h"
#include "watchchanges.h"
#include "watchcycle.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr int ProbeMs = 5;
const lumivex::InterfaceList Interfaces{{7, "eth9", {{{10, 0, 0, 1}, {255, 0, 0, 0}}}}};

// Names in random order (seeded), so that a sort has work to do.
lumivex::DeviceTable searchOf(std::size_t devices) {
    lumivex::DeviceTable table;
    std::mt19937 random(20261213);
    std::vector<std::uint32_t> order(devices);
    for (std::uint32_t n = 0; n < devices; ++n) {
        order[n] = n;
    }
    std::shuffle(order.begin(), order.end(), random);
    for (const std::uint32_t n : order) {
        const lumivex::Ipv4Address address{
            10, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        table.addReply(lumivex::testing::bufferWith(lumivex::encodeDeviceReply("AP-" + std::to_string(n), address)),
                       lumivex::Arrival{7, address, 10001, lumivex::Millis{3}});
    }
    return table;
}

long rssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

struct Figure {
    double stepMs = 0;   // the step itself
    double stallMs = 0;  // the probe's longest lateness around it
};

// A watch's moment, seconds after the first.
lumivex::WatchTime at(int seconds) {
    return {lumivex::Millis{seconds * 1000}, lumivex::SystemTime{std::chrono::seconds{1'800'000'000 + seconds}}};
}

// A finished search's devices as the session lists them.
std::vector<RowFacts> rowFactsOf(const lumivex::DeviceTable& table) {
    std::vector<RowFacts> facts(table.count());
    for (std::size_t n = 0; n < table.count(); ++n) {
        facts[n].record = table.device(n);
        facts[n].arrival = table.deviceArrival(n);
    }
    return facts;
}

// A watch of these devices, the window showing them from its start.
void startWatch(lumivex::WatchCycle& watch, SearchSession* session, const lumivex::DeviceTable& table) {
    emit session->watchStopped();
    emit session->watchChanged(watchChangesOf(watch, at(0).wall, Interfaces, [&](const lumivex::WatchReportSink& tell) {
        watch.restart(at(0), lumivex::AnswerPairing(watch, table, Interfaces), tell);
    }));
    QApplication::processEvents();
}

// A search of the watch from `start`, two seconds long, that found these
// devices: what it changed, as the session tells the list.
WatchChanges watchedSearch(lumivex::WatchCycle& watch, int start, const lumivex::DeviceTable& table) {
    watch.searchStarted(at(start));
    return watchChangesOf(watch, at(start + 2).wall, Interfaces, [&](const lumivex::WatchReportSink& tell) {
        watch.searchEnded(at(start + 2), lumivex::AnswerPairing(watch, table, Interfaces), 0, tell);
    });
}

// A precise timer every ProbeMs beside the event loop's work: how late it
// fires, at the most, is the longest stall of the loop while it runs.
class StallProbe {
public:
    StallProbe() {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, static_cast<double>(now - due_));
            due_ = now + ProbeMs;
        });
        timer_.start(ProbeMs);
    }
    double longestMs() const { return longest_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 due_ = ProbeMs;
    double longest_ = 0;
};

// Runs the step from the event loop, then lets the loop settle for 300 ms.
Figure measure(const std::function<void()>& step) {
    Figure figure;
    const StallProbe probe;
    QTimer::singleShot(20, [&] {
        QElapsedTimer stepClock;
        stepClock.start();
        step();
        figure.stepMs = static_cast<double>(stepClock.nsecsElapsed()) / 1e6;
    });
    QEventLoop loop;
    QTimer::singleShot(320, &loop, &QEventLoop::quit);
    loop.exec();
    figure.stallMs = probe.longestMs();
    return figure;
}

void run(std::size_t devices, bool stallOnly) {
    MainWindow window(lumivex::EndpointSettings("127.0.0.1", 9));
    window.show();
    QApplication::processEvents();
    SearchSession* session = window.session();
    const lumivex::DeviceTable table = searchOf(devices);

    // The session reads a search's facts once, when it ends (in the real search's figures below).
    const std::vector<RowFacts> facts = rowFactsOf(table);
    const Figure listed = measure([&] { emit session->listed(facts, Interfaces); });
    QApplication::processEvents();
    const long rss = rssKb();
    std::printf(
        "%6zu devices: finished search listed   %8.1f ms, stall %6.1f ms\n", devices, listed.stepMs, listed.stallMs);

    // Every row's last answer moves, as each search of a watch moves it.
    lumivex::WatchCycle watch({.lostAfter = 2, .forgetAfter = std::nullopt});
    startWatch(watch, session, table);
    const WatchChanges moved = watchedSearch(watch, 5, table);
    const Figure watched = measure([&] { emit session->watchChanged(moved); });
    std::printf(
        "%6zu devices: watched update            %8.1f ms, stall %6.1f ms\n", devices, watched.stepMs, watched.stallMs);
    {
        // Every device goes lost at once, then answers again.
        lumivex::WatchCycle lost({.lostAfter = 1, .forgetAfter = std::nullopt});
        startWatch(lost, session, table);
        const WatchChanges goneAll = watchedSearch(lost, 5, lumivex::DeviceTable());
        const Figure allLost = measure([&] { emit session->watchChanged(goneAll); });
        const WatchChanges backAll = watchedSearch(lost, 10, table);
        const Figure back = measure([&] { emit session->watchChanged(backAll); });
        std::printf("%6zu devices: all lost, all back          %8.1f ms, %.1f ms, stall %6.1f ms, %.1f ms\n",
                    devices,
                    allLost.stepMs,
                    back.stepMs,
                    allLost.stallMs,
                    back.stallMs);
    }
    if (stallOnly) {
        // F5 lists a small search: what the window keeps of the large one.
        const std::vector<RowFacts> small = rowFactsOf(searchOf(20));
        emit session->listed(small, Interfaces);
        QApplication::processEvents();
        std::printf("%6zu devices: RSS listed, then 20 listed  %8ld kB, %ld kB\n", devices, rss, rssKb());
        return;
    }

    window.findChild<QAction*>("findAction")->trigger();
    auto* field = window.findChild<QLineEdit*>("findField");
    const Figure first = measure([&] { field->setText("AP-4"); });
    const Figure second = measure([&] { field->setText("AP-49"); });
    std::printf("%6zu devices: Find keystroke (1st, 2nd) %8.1f ms, %.1f ms, stall %6.1f ms\n",
                devices,
                first.stepMs,
                second.stepMs,
                std::max(first.stallMs, second.stallMs));
    field->clear();
    QApplication::processEvents();

    window.findChild<QAction*>("detailsAction")->trigger();
    QApplication::processEvents();
    auto* details = window.findChild<QTreeView*>("deviceTable");
    const Figure sorted = measure([&] { details->sortByColumn(DeviceListModel::AddressColumn, Qt::AscendingOrder); });
    const Figure byName = measure([&] { details->sortByColumn(DeviceListModel::NameColumn, Qt::AscendingOrder); });
    std::printf("%6zu devices: sort by address, by name  %8.1f ms, %.1f ms, stall %6.1f ms\n",
                devices,
                sorted.stepMs,
                byName.stepMs,
                std::max(sorted.stallMs, byName.stallMs));
    lumivex::WatchCycle again({.lostAfter = 2, .forgetAfter = std::nullopt});
    startWatch(again, session, table);
    const WatchChanges movedSorted = watchedSearch(again, 5, table);
    const Figure watchedSorted = measure([&] { emit session->watchChanged(movedSorted); });
    std::printf("%6zu devices: watched update, sorted    %8.1f ms, stall %6.1f ms\n",
                devices,
                watchedSorted.stepMs,
                watchedSorted.stallMs);
    std::printf("%6zu devices: RSS once listed           %8ld kB\n", devices, rss);
}

// Answers each request on 127.0.0.1 with `devices` distinct replies, 25 a
// millisecond (5000 in 200 ms, as the lab paces them), from its own thread.
class PacedResponder {
public:
    explicit PacedResponder(int devices) : devices_(devices), bound_(lumivex::testing::bindLoopback()) {
        thread_ = std::thread([this] { serve(); });
    }
    ~PacedResponder() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return bound_.port; }
    // How many devices answer the next request.
    void setDevices(int devices) { devices_ = devices; }
    // From now on every request is answered with names never seen before, as a flood of forged replies.
    void setNewNamesEachTime() { newNames_ = true; }

private:
    void serve() {
        std::array<std::uint8_t, 16> request{};
        while (!stop_) {
            pollfd watch{bound_.socket.fd(), POLLIN, 0};
            if (::poll(&watch, 1, 50) != 1) {
                continue;
            }
            sockaddr_in requester{};
            socklen_t length = sizeof requester;
            if (::recvfrom(bound_.socket.fd(),
                           request.data(),
                           request.size(),
                           0,
                           reinterpret_cast<sockaddr*>(&requester),
                           &length) != 4) {
                continue;
            }
            const std::string prefix = newNames_ ? "Flood" + std::to_string(++requests_) + "-" : "AP-";
            for (int n = 0; n < devices_ && !stop_; ++n) {
                const auto device = static_cast<std::uint32_t>(n);
                const lumivex::Datagram reply = lumivex::encodeDeviceReply(prefix + std::to_string(n),
                                                                           {10,
                                                                            static_cast<std::uint8_t>(device >> 16),
                                                                            static_cast<std::uint8_t>(device >> 8),
                                                                            static_cast<std::uint8_t>(device)});
                ::sendto(bound_.socket.fd(),
                         reply.data(),
                         reply.size(),
                         0,
                         reinterpret_cast<const sockaddr*>(&requester),
                         sizeof requester);
                if (n % 25 == 24) {
                    std::this_thread::sleep_for(1ms);
                }
            }
        }
    }

    std::atomic<int> devices_;
    std::atomic<bool> newNames_{false};
    int requests_ = 0;
    lumivex::testing::LoopbackSocket bound_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The longest stall from now until `done` says so, and 300 ms after.
double longestStallUntil(const std::function<bool()>& done) {
    const StallProbe probe;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            check.stop();
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
        }
    });
    check.start(10);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return probe.longestMs();
}

void search(int devices) {
    PacedResponder responder(devices);
    MainWindow window(lumivex::EndpointSettings("127.0.0.1", responder.port()));
    window.setWatchPeriod(1);
    int ended = 0;
    QObject::connect(window.session()->driver(), &SearchDriver::finished, [&] { ++ended; });
    window.startFirstSearch();
    const double first = longestStallUntil([&] { return ended == 1; });
    std::printf("%6d devices: a search, stall %6.1f ms (%zu listed)\n", devices, first, window.listedDevices().count());
    window.setKeepSearching(true);
    const double watched = longestStallUntil([&] { return ended == 2; });
    std::printf("%6d devices: a watched search, stall %6.1f ms\n", devices, watched);
    // Every device stops answering: the second search without them has them lost.
    responder.setDevices(0);
    const double lost = longestStallUntil([&] { return ended == 4; });
    responder.setDevices(devices);
    const double back = longestStallUntil([&] { return ended == 5; });
    std::printf("%6d devices: watched searches that lose all, find all again, stall %6.1f ms, %.1f ms (%d lost)\n",
                devices,
                lost,
                back,
                window.findChild<DeviceListModel*>()->lostCount());
    // A flood of new names: the full watch takes none, and loses every device it knows.
    responder.setNewNamesEachTime();
    const double flood = longestStallUntil([&] { return ended == 7; });
    std::printf("%6d devices: watched searches of a flood of new names, stall %6.1f ms (%d lost)\n",
                devices,
                flood,
                window.findChild<DeviceListModel*>()->lostCount());
    responder.setDevices(20);
    // Keep Searching off, F5 lists a search of 20: the memory the large one took goes back.
    window.setKeepSearching(false);
    const std::size_t inUse = mallinfo2().uordblks;
    const long rss = rssKb();
    window.browse();
    longestStallUntil([&] { return ended == 8; });
    // The replaced rows are let go over the next turns of the event loop.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    std::printf("%6d devices: memory in use, RSS; a second after F5 lists 20: %zu kB, %ld kB; %zu kB, %ld kB\n",
                devices,
                inUse / 1024,
                rss,
                mallinfo2().uordblks / 1024,
                rssKb());
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool flood = argc > 1 && std::string(argv[1]) == "--flood";
    if (flood) {
        run(lumivex::DeviceLimit, true);
        search(static_cast<int>(lumivex::DeviceLimit));
        return 0;
    }
    run(20, false);
    run(5000, false);
    search(20);
    search(5000);
    return 0;
}
