// SPDX-License-Identifier: MIT
// Datagrams that the system dropped at the socket during a run are counted
// by the run, whole by the time the listener hears its end, so that a short
// list is never a silent one.
#include "discoveryrun.h"
#include "recordinglistener.h"
#include "casename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivex {
namespace {

// Records the run's count, when it is not zero, as it stands when the end is told.
class DropListener : public testing::RecordingListener {
public:
    const DiscoveryRun* run = nullptr;

    void searchFinished(const DeviceTable& devices) override {
        recordDrops();
        RecordingListener::searchFinished(devices);
    }
    void searchFailed(const DeviceTable& devices, const SocketError& error) override {
        recordDrops();
        RecordingListener::searchFailed(devices, error);
    }

private:
    void recordDrops() {
        if (run->droppedDatagrams() > 0) {
            events.push_back("dropped " + std::to_string(run->droppedDatagrams()));
        }
    }
};

struct DropCase : testing::NamedCase {
    std::vector<std::uint32_t> droppedBefore;  // one datagram each
    std::vector<std::string> events;
};

class DroppedDatagrams : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedDatagrams, AreSummedOverTheRunAndToldBeforeItsEnd) {
    DeviceTable table;
    DropListener listener;
    DiscoveryRun run(table, listener);
    listener.run = &run;
    run.start();
    run.requestSent(Millis{0});
    std::uint8_t n = 0;
    for (const std::uint32_t dropped : GetParam().droppedBefore) {
        Arrival arrival;
        arrival.droppedBefore = dropped;
        // Not every datagram that tells of drops is a reply.
        const Datagram datagram = n % 2 == 0 ? encodeDeviceReply("AP", {10, 0, 0, n}) : Datagram{0x7F};
        run.datagramReceived(datagram, Millis{100 + n}, arrival);
        ++n;
    }
    run.tick(Millis{1000});
    run.tick(run.deadline());
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(listener.events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Runs, DroppedDatagrams,
                         ::testing::Values(DropCase{"NoneDropped", {0, 0, 0}, {"started", "finished"}},
                                           DropCase{
                                               "SomeDropped", {0, 40, 0, 2}, {"started", "dropped 42", "finished"}},
                                           DropCase{"NoDatagramAtAll", {}, {"started", "finished"}}),
                         testing::CaseName());

TEST(DroppedDatagrams, AreToldBeforeAFailureToo) {
    DeviceTable table;
    DropListener listener;
    DiscoveryRun run(table, listener);
    listener.run = &run;
    run.start();
    run.requestSent(Millis{0});
    Arrival arrival;
    arrival.droppedBefore = 7;
    run.datagramReceived(encodeDeviceReply("AP", {10, 0, 0, 1}), Millis{5}, arrival);
    run.fail(SocketError("recvmmsg", 5));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "dropped 7", "failed recvmmsg"}));
}

}  // namespace
}  // namespace lumivex
