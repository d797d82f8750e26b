// SPDX-License-Identifier: MIT
// One search of a watch on the blocking driver, through the socket seam and
// on a test clock: what the step hands back and what the watch learns.
#include "watchstep.h"

#include "fakesocketcalls.h"
#include "recordinglistener.h"
#include "testbytes.h"
#include "udpendpoint.h"
#include "watchevents.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace lumivex {
namespace {

using namespace lumivex::testing;
using namespace std::chrono_literals;

// Every reading moves the clock on, so that each wait of a run ends.
class StepClock {
public:
    WatchTime operator()() {
        now_ += PauseAfterRequest;
        return {now_, SystemTime{} + 1'800'000'000s + now_};
    }

private:
    Millis now_{0};
};

// A reply that tells the socket's total of dropped datagrams so far; no
// interface, so that the device's facts do not hang on this machine's.
Incoming replyAfterDrops(const std::string& name, std::uint8_t last, std::uint32_t dropsSoFar) {
    return Incoming{deviceReply(name, 10, 0, 0, last), 0, {10, 0, 0, last}, 10001, dropsSoFar};
}

TEST(WatchStep, HandsBackEachSearchsReportsAndDropsAndTheWatchSumsTheDrops) {
    FakeSocketCalls calls;
    calls.interfaces = {3};
    calls.reads = {replyAfterDrops("Roof", 1, 5)};
    UdpEndpoint endpoint(EndpointSettings{}, calls);
    WatchCycle watch({.lostAfter = 1});
    DeviceTable table;
    RecordingListener listener;
    StepClock clock;

    const WatchStep first = runWatchStep(watch, endpoint, table, listener, {}, std::ref(clock));
    EXPECT_FALSE(first.failure);
    ASSERT_EQ(first.reports.size(), 1u);
    EXPECT_EQ(first.reports[0].kind, WatchEventKind::Found);
    EXPECT_EQ(first.reports[0].device.name, "Roof");
    EXPECT_EQ(first.droppedDatagrams, 5u);
    EXPECT_EQ(watch.status().droppedDatagrams, 5u);
    EXPECT_EQ(watch.status().searches, 1u);
    EXPECT_FALSE(watch.searching());

    calls.reads = {replyAfterDrops("Barn", 2, 12)};  // 7 more since the last search
    const WatchStep second = runWatchStep(watch, endpoint, table, listener, {}, std::ref(clock));
    ASSERT_EQ(second.reports.size(), 2u);
    EXPECT_EQ(second.reports[0].kind, WatchEventKind::Found);
    EXPECT_EQ(second.reports[0].device.name, "Barn");
    EXPECT_EQ(second.reports[1].kind, WatchEventKind::Lost);
    EXPECT_EQ(second.droppedDatagrams, 7u) << "the drops of this search only";
    EXPECT_EQ(watch.status().droppedDatagrams, 12u) << "the watch's count is over every search";
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "finished", "started", "finished"}));
}

// With a sink, the reports go to it as the watch makes them, the step's own
// list stays empty, and the watch's status dates them.
TEST(WatchStep, TellsEachReportToASinkInsteadOfGatheringIt) {
    FakeSocketCalls calls;
    calls.interfaces = {3};
    calls.reads = {replyAfterDrops("Roof", 1, 0), replyAfterDrops("Barn", 2, 0)};
    UdpEndpoint endpoint(EndpointSettings{}, calls);
    WatchCycle watch({.lostAfter = 1});
    DeviceTable table;
    RecordingListener listener;
    StepClock clock;
    std::vector<std::string> told;
    const WatchReportSink tell = [&](const WatchNews& news) {
        EXPECT_FALSE(watch.searching()) << "told at the search's end";
        EXPECT_TRUE(watch.status().lastEnd);
        told.push_back(std::string(watchEventName(news.kind)) + " " + news.device.name);
    };

    const WatchStep first = runWatchStepTelling(watch, endpoint, table, listener, tell, {}, std::ref(clock));
    EXPECT_FALSE(first.failure);
    EXPECT_TRUE(first.reports.empty());
    calls.reads = {replyAfterDrops("Barn", 2, 3)};
    const WatchStep second = runWatchStepTelling(watch, endpoint, table, listener, tell, {}, std::ref(clock));
    EXPECT_TRUE(second.reports.empty());
    EXPECT_EQ(second.droppedDatagrams, 3u);
    EXPECT_EQ(told, (std::vector<std::string>{"found Roof", "found Barn", "lost Roof"}));
}

TEST(WatchStep, AFailedSearchIsHandedBackAndCountsAsNoSearchAllInsideTheHook) {
    FakeSocketCalls calls;
    calls.interfaces = {3};
    calls.reads = {replyAfterDrops("Roof", 1, 4), EIO};
    UdpEndpoint endpoint(EndpointSettings{}, calls);
    WatchCycle watch;
    DeviceTable table;
    RecordingListener listener;
    StepClock clock;
    std::vector<std::string> log;
    const AroundSearch around = [&](const std::function<void()>& search) {
        log.push_back("in");
        EXPECT_FALSE(watch.searching());
        search();
        EXPECT_FALSE(watch.searching()) << "the watch heard the end inside the hook";
        log.push_back("out");
    };

    const WatchStep step = runWatchStep(watch, endpoint, table, listener, around, std::ref(clock));
    ASSERT_TRUE(step.failure);
    EXPECT_EQ(step.failure->call(), "recvmmsg");
    EXPECT_EQ(step.failure->errorNumber(), EIO);
    EXPECT_TRUE(step.reports.empty());
    EXPECT_EQ(step.droppedDatagrams, 4u) << "a failed search's drops count too";
    EXPECT_EQ(watch.status().failedSearches, 1u);
    EXPECT_EQ(watch.status().droppedDatagrams, 4u);
    EXPECT_EQ(watch.status().lastFailure, step.failure->what());
    EXPECT_TRUE(watch.devices().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "failed recvmmsg"}));
}

}  // namespace
}  // namespace lumivex
