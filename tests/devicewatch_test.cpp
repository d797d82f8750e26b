// SPDX-License-Identifier: MIT
// What a watch reports across searches: found, changed, and lost only after
// the searches that the lost-after rule asks for.
#include "watchdiff.h"

#include "discoveryrun.h"
#include "recordinglistener.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace lumivex {
namespace {

WatchedDevice device(const std::string& name, const std::string& interfaceName = "eth0", int interfaceIndex = 2,
                     Reachability reachability = Reachability::ThisNetwork) {
    WatchedDevice seen;
    seen.name = name;
    seen.address = "10.77.1." + std::to_string(name.size());
    seen.interfaceName = interfaceName;
    seen.interfaceIndex = interfaceIndex;
    seen.reachability = reachability;
    seen.json = name;
    return seen;
}

// "+Roof" found, "-Roof" lost, "~Roof" changed, in the order reported.
std::vector<std::string> reported(DeviceWatch& watch, std::vector<WatchedDevice> search) {
    std::vector<std::string> lines;
    for (const WatchReport& report : watch.searchFinished(std::move(search))) {
        const char sign = report.kind == WatchEventKind::Found ? '+' : report.kind == WatchEventKind::Lost ? '-' : '~';
        lines.push_back(sign + report.device.name);
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(DeviceWatch, ADeviceIsLostOnlyAfterMissingTwoSearchesInARow) {
    DeviceWatch watch;
    EXPECT_EQ(reported(watch, {device("Roof"), device("Barn")}), (Lines{"+Roof", "+Barn"}));
    EXPECT_EQ(reported(watch, {device("Roof")}), Lines{});
    EXPECT_EQ(reported(watch, {device("Roof"), device("Barn")}), Lines{});  // one miss is forgiven
    EXPECT_EQ(reported(watch, {device("Roof")}), Lines{});
    EXPECT_EQ(reported(watch, {device("Roof")}), Lines{"-Barn"});
    EXPECT_EQ(reported(watch, {device("Roof")}), Lines{});  // lost once, not again
    EXPECT_EQ(reported(watch, {device("Roof"), device("Barn")}), Lines{"+Barn"});
}

// What a person at a terminal reads of each event; the name shown as the
// list shows it, never raw.
TEST(DeviceWatch, EventsReadAsLines) {
    WatchedDevice roof = device("Roof-AP", "eth0", 2, Reachability::OtherNetwork);
    roof.address = "10.77.1.20";
    EXPECT_EQ(watchEventText(WatchEventKind::Found, roof), "+ Roof-AP 10.77.1.20\n");
    EXPECT_EQ(watchEventText(WatchEventKind::Lost, roof), "- Roof-AP 10.77.1.20\n");
    EXPECT_EQ(watchEventText(WatchEventKind::Changed, roof), "~ Roof-AP 10.77.1.20 (other-network)\n");
    roof.name = "Roof\x1b[2J\nAP";
    EXPECT_EQ(watchEventText(WatchEventKind::Found, roof),
              "+ Roof\xEF\xBF\xBD[2J\xEF\xBF\xBD"
              "AP 10.77.1.20\n");
}

TEST(DeviceWatch, LostAfterOneReportsTheFirstMiss) {
    DeviceWatch watch(1);
    reported(watch, {device("Roof")});
    EXPECT_EQ(reported(watch, {}), Lines{"-Roof"});
}

TEST(DeviceWatch, ChangedFactsAreReportedAtOnce) {
    DeviceWatch watch;
    reported(watch, {device("Roof")});
    EXPECT_EQ(reported(watch, {device("Roof", "eth0", 2, Reachability::OtherNetwork)}), Lines{"~Roof"});
    EXPECT_EQ(reported(watch, {device("Roof", "eth0", 2, Reachability::OtherNetwork)}), Lines{});
}

// The interface went away between the reply and the listing: the device is
// not taken as changed to no interface, but as not having answered.
TEST(DeviceWatch, ADeviceOnAVanishedInterfaceIsLostNotChanged) {
    DeviceWatch watch;
    reported(watch, {device("Roof")});
    EXPECT_EQ(reported(watch, {device("Roof", "", 2)}), Lines{});
    EXPECT_EQ(reported(watch, {device("Roof", "", 2)}), Lines{"-Roof"});
    // A reply whose interface was never known is an answer all the same.
    EXPECT_EQ(reported(watch, {device("Roof", "", 0)}), Lines{"+Roof"});
}

// Steady devices behind a link that drops requests and replies: each search
// is a real run with its three requests on a test clock, the losses drawn
// from a seeded generator. The request is one frame for every device, as a
// broadcast is. A device misses a search with p = (1 - 0.9 * 0.9)^3 = 0.0069,
// two in a row with p = 4.7e-5: over an hour (514 searches of 7 s) and 20
// devices, 0.5 false "lost" are expected with the rule, and some 140
// without it. The bound below is far from both.
struct LossyLink {
    std::mt19937 random;
    std::bernoulli_distribution lost{0.10};
    bool drop() { return lost(random); }
};

std::vector<WatchedDevice> lossySearch(LossyLink& link, int devices, int requestCount) {
    DeviceTable table;
    testing::RecordingListener listener;
    DiscoveryRun run(table, listener, requestCount);
    Millis now{0};
    run.start();
    std::vector<std::pair<Millis, int>> replies;  // when, which device
    while (!run.finished()) {
        while (run.requestDue(now)) {
            run.requestSent(now);
            if (link.drop()) {
                continue;
            }
            for (int n = 0; n < devices; ++n) {
                if (!link.drop()) {
                    replies.emplace_back(now + Millis{5 + n}, n);
                }
            }
        }
        Millis next = run.deadline();
        for (const auto& [when, n] : replies) {
            if (when > now && when < next) {
                next = when;
            }
        }
        now = next;
        for (const auto& [when, n] : replies) {
            if (when == now && run.wantsDatagrams()) {
                const std::string name = "AP-" + std::to_string(n);
                run.datagramReceived(encodeDeviceReply(name, {10, 77, 1, static_cast<std::uint8_t>(n)}), now);
            }
        }
        run.tick(now);
    }
    return watchedDevices(table, {});
}

int falseLostInAnHour(int requestCount, int lostAfter) {
    LossyLink link{std::mt19937(20261213)};
    DeviceWatch watch(lostAfter);
    int lost = 0;
    constexpr int SearchesPerHour = 3600 / 7;
    for (int search = 0; search < SearchesPerHour; ++search) {
        for (const WatchReport& report : watch.searchFinished(lossySearch(link, 20, requestCount))) {
            lost += report.kind == WatchEventKind::Lost ? 1 : 0;
        }
    }
    return lost;
}

TEST(DeviceWatch, SteadyDevicesBehindALossyLinkAreNotReportedLost) {
    EXPECT_LE(falseLostInAnHour(3, DefaultLostAfter), 4);
    // Without repeated requests and the rule, the same link raises many.
    EXPECT_GE(falseLostInAnHour(1, 1), 500);
}

}  // namespace
}  // namespace lumivex
