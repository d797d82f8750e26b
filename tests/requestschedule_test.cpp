// SPDX-License-Identifier: MIT
// A run sends its request several times within the pause after the first,
// and ends exactly when a run of one request would.
#include "discoveryrun.h"
#include "recordinglistener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivex {
namespace {

using testing::RecordingListener;

// Drives a run on a test clock as a driver does: sends whatever is due,
// then sleeps to the deadline and ticks. Returns when each request went out
// and when the run finished.
struct Timeline {
    std::vector<long long> requests;
    long long finishedAt = -1;
};

Timeline runEmpty(int requestCount) {
    DeviceTable table;
    RecordingListener listener;
    DiscoveryRun run(table, listener, requestCount);
    Timeline timeline;
    Millis now{0};
    run.start();
    for (int step = 0; step < 100 && !run.finished(); ++step) {
        while (run.requestDue(now)) {
            timeline.requests.push_back(now.count());
            run.requestSent(now);
        }
        now = std::max(now, run.deadline());
        run.tick(now);
    }
    EXPECT_TRUE(run.finished());
    timeline.finishedAt = now.count();
    return timeline;
}

struct ScheduleCase {
    int requests;
    std::vector<long long> sentAt;
};

class RequestSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(RequestSchedule, RequestsGoOutWithinThePauseAndTheEmptyRunStillEndsAtTwoSeconds) {
    const Timeline timeline = runEmpty(GetParam().requests);
    EXPECT_EQ(timeline.requests, GetParam().sentAt);
    EXPECT_EQ(timeline.finishedAt, (PauseAfterRequest + ReceiveTimeout).count());
}

INSTANTIATE_TEST_SUITE_P(Counts, RequestSchedule,
                         ::testing::Values(ScheduleCase{1, {0}}, ScheduleCase{3, {0, 300, 600}},
                                           ScheduleCase{4, {0, 250, 500, 750}},
                                           ScheduleCase{10, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}}),
                         [](const auto& info) { return std::to_string(info.param.requests) + "Requests"; });

TEST(RequestSchedule, CountsOutsideOneToTenAreRefused) {
    DeviceTable table;
    RecordingListener listener;
    for (const int count : {0, -1, MaxRequestCount + 1}) {
        EXPECT_THROW(DiscoveryRun(table, listener, count), std::invalid_argument) << count;
    }
}

TEST(RequestSchedule, ARequestThatIsNotDueIsAFaultOfTheDriver) {
    DeviceTable table;
    RecordingListener listener;
    DiscoveryRun run(table, listener, 3);
    run.start();
    run.requestSent(Millis{0});
    EXPECT_THROW(run.requestSent(Millis{299}), std::logic_error);
}

// A reply to a later request repeats the reply to the first: one device,
// answered when its first reply came, counted from the first request.
TEST(RequestSchedule, RepliesToLaterRequestsAreRepeatsAndKeepTheFirstAnswerTime) {
    DeviceTable table;
    RecordingListener listener;
    DiscoveryRun run(table, listener, 3);
    const Datagram reply = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    run.start();
    run.requestSent(Millis{1000});
    run.tick(Millis{1300});
    run.requestSent(Millis{1300});
    run.datagramReceived(reply, Millis{1310});
    run.tick(Millis{1600});
    run.requestSent(Millis{1600});
    run.datagramReceived(reply, Millis{1610});
    run.tick(Millis{2000});
    ASSERT_EQ(run.state(), RunState::Collecting);
    EXPECT_EQ(run.deadline(), Millis{3000});
    run.tick(Millis{3000});
    ASSERT_TRUE(run.finished());
    ASSERT_EQ(table.count(), 1u);
    EXPECT_EQ(table.deviceArrival(0).answeredAfter, Millis{310});
    EXPECT_EQ(listener.stored, std::vector<std::string>{"Roof-AP 10.77.1.20"});
}

// A driver that wakes late sends every request that fell due, but none once
// the pause is over: the collection never waits for requests.
TEST(RequestSchedule, ALateDriverSendsNoRequestAfterThePause) {
    DeviceTable table;
    RecordingListener listener;
    DiscoveryRun run(table, listener, 3);
    run.start();
    run.requestSent(Millis{0});
    run.tick(Millis{1200});
    EXPECT_EQ(run.state(), RunState::Collecting);
    EXPECT_FALSE(run.requestDue(Millis{1200}));
    EXPECT_EQ(run.requestsSent(), 1);
}

}  // namespace
}  // namespace lumivex
