// SPDX-License-Identifier: MIT
#include "discoveryrun.h"
#include "casename.h"
#include "recordinglistener.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lumivex {
namespace {

using namespace lumivex::testing;
using namespace std::chrono_literals;

// A run whose clock is the test's: times are milliseconds after the request.
class RunFixture : public ::testing::Test {
protected:
    void startRun() {
        run_.start();
        run_.requestSent(0ms);
    }
    void receive(const Bytes& datagram, Millis at) { run_.datagramReceived(datagram, at); }
    // Ticks the run at its deadlines until it ends or the time limit passes;
    // returns when it ended. A run ends within a few ticks: one whose
    // deadline stopped moving fails here rather than hanging the suite.
    Millis runOut(Millis limit = 60s) {
        constexpr int MaxTicks = 100;
        for (int ticks = 0; !run_.finished() && run_.deadline() <= limit; ++ticks) {
            if (ticks == MaxTicks) {
                ADD_FAILURE() << "the run has not ended after " << MaxTicks << " ticks, deadline "
                              << run_.deadline().count() << " ms";
                break;
            }
            const Millis at = run_.deadline();
            run_.tick(at);
            if (run_.finished()) {
                return at;
            }
        }
        return Millis{-1};
    }

    DeviceTable table_;
    RecordingListener listener_;
    DiscoveryRun run_{table_, listener_};
};

TEST_F(RunFixture, NobodyAnswersEndsAfterTwoSecondsWithAnEmptyList) {
    startRun();
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"started"}));
    run_.tick(999ms);
    EXPECT_EQ(run_.state(), RunState::Pausing);
    run_.tick(1000ms);
    EXPECT_EQ(run_.state(), RunState::Collecting);
    run_.tick(1999ms);
    EXPECT_FALSE(run_.finished());
    run_.tick(2000ms);
    EXPECT_TRUE(run_.finished());
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"started", "finished"}));
}

// Replies read during the pause are stored at once, in order, and the
// listener hears of each; the collection's first wait still starts when the
// pause is over, as if they had waited in the socket until then.
TEST_F(RunFixture, RepliesDuringThePauseAreStoredAsReadAndTheWaitStartsAfterIt) {
    startRun();
    receive(deviceReply("second", 10, 0, 0, 2), 100ms);
    receive(deviceReply("first", 10, 0, 0, 1), 300ms);
    receive(deviceReply("second", 10, 0, 0, 2), 400ms);
    EXPECT_EQ(table_.count(), 2u);
    EXPECT_EQ(listener_.stored, (std::vector<std::string>{"second 10.0.0.2", "first 10.0.0.1"}));
    EXPECT_EQ(table_.deviceArrival(0).answeredAfter, 100ms);
    EXPECT_EQ(table_.deviceArrival(1).answeredAfter, 300ms);
    EXPECT_EQ(run_.deadline(), 1000ms) << "nothing read during the pause ends it early or late";
    run_.tick(1000ms);
    EXPECT_EQ(run_.deadline(), 2000ms);
    EXPECT_EQ(runOut(), 2000ms);
    EXPECT_EQ(listener_.captions, (std::vector<std::string>{"second 10.0.0.2", "first 10.0.0.1"}));
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"started", "finished"}));
}

TEST_F(RunFixture, ADatagramReadBeforeThePauseTickEndsThePauseFirst) {
    startRun();
    receive(deviceReply("queued", 10, 0, 0, 1), 500ms);
    receive(deviceReply("late", 10, 0, 0, 2), 1200ms);
    EXPECT_EQ(run_.state(), RunState::Collecting);
    EXPECT_EQ(runOut(), 2200ms);
    EXPECT_EQ(listener_.captions, (std::vector<std::string>{"queued 10.0.0.1", "late 10.0.0.2"}));
}

TEST_F(RunFixture, EveryDatagramStartsAFreshWait) {
    startRun();
    run_.tick(1000ms);
    receive(deviceReply("in", 10, 0, 0, 1), 1900ms);  // 900 ms after the pause: in
    receive(hex("02 00 00 00"), 2800ms);              // not a reply: still a fresh wait
    receive(deviceReply("in", 10, 0, 0, 1), 3700ms);  // a repeat: a fresh wait too
    receive(Bytes{}, 4600ms);                         // length 0: a datagram, not a time-out
    receive(deviceReply("last", 10, 0, 0, 2), 5500ms);
    EXPECT_EQ(runOut(), 6500ms);
    EXPECT_EQ(listener_.captions, (std::vector<std::string>{"in 10.0.0.1", "last 10.0.0.2"}));
}

TEST_F(RunFixture, ADatagramAfterASecondOfSilenceIsNotPartOfTheRun) {
    startRun();
    run_.tick(1000ms);
    receive(deviceReply("in", 10, 0, 0, 1), 1900ms);
    EXPECT_EQ(runOut(3000ms), 2900ms);  // one arriving at 3000 ms, 1100 ms after, is the next run's
    EXPECT_EQ(listener_.captions, (std::vector<std::string>{"in 10.0.0.1"}));
    EXPECT_FALSE(run_.wantsDatagrams());
}

struct LongDatagramCase : testing::NamedCase {
    std::size_t length;
};

class DatagramLength : public RunFixture, public ::testing::WithParamInterface<LongDatagramCase> {};

// A reply padded to the given length: its field area fills the whole buffer.
TEST_P(DatagramLength, IsReadUpToTheBufferAndNeverEndsTheRun) {
    Bytes datagram = reply(field(NameFieldType, Bytes(194, 'w')));
    datagram.resize(GetParam().length, 0xEE);
    startRun();
    run_.tick(1000ms);
    receive(datagram, 1500ms);
    receive(deviceReply("after", 1, 1, 1, 1), 1600ms);
    EXPECT_EQ(runOut(), 2600ms);
    ASSERT_EQ(listener_.captions.size(), 2u);
    EXPECT_EQ(listener_.captions[0], std::string(64, 'w') + " 0.0.0.0");
}

INSTANTIATE_TEST_SUITE_P(Lengths, DatagramLength,
                         ::testing::Values(LongDatagramCase{"Exact", 201}, LongDatagramCase{"OneOver", 202},
                                           LongDatagramCase{"Huge", 65507}),
                         testing::CaseName());

TEST_F(RunFixture, BytesBehindAShortDatagramAreZeros) {
    startRun();
    run_.tick(1000ms);
    // A long reply from one sender, then a single byte 01 from another: the
    // single byte reads as an empty reply, never as the tail of the first.
    receive(deviceReply("long-name-from-one-sender", 10, 9, 9, 9), 1100ms);
    receive(hex("01"), 1200ms);
    runOut();
    EXPECT_EQ(listener_.captions, (std::vector<std::string>{"long-name-from-one-sender 10.9.9.9", " 0.0.0.0"}));
}

TEST_F(RunFixture, AnEndlessStreamIsCutOffAfterFifteenSecondsOfCollecting) {
    startRun();
    run_.tick(1000ms);
    Millis at = 1000ms;
    std::uint16_t sent = 0;
    while (!run_.finished() && at < 60s) {
        at += 100ms;
        run_.tick(at);
        if (!run_.finished()) {
            receive(deviceReply("flood", 10, 0, static_cast<std::uint8_t>(sent >> 8), static_cast<std::uint8_t>(sent)),
                    at);
            ++sent;
        }
    }
    EXPECT_EQ(at, 16000ms);
    EXPECT_EQ(listener_.captions.size(), table_.count());
    EXPECT_EQ(listener_.captions.size(), sent);
    EXPECT_EQ(listener_.events.back(), "finished");
}

TEST_F(RunFixture, AFailedRunListsTheDevicesItHadStored) {
    // Devices of an earlier run are gone: the table holds this run's only.
    table_.addReply(bufferWith(deviceReply("old", 1, 1, 1, 1)));
    startRun();
    run_.tick(1000ms);
    receive(deviceReply("kept", 10, 0, 0, 1), 1100ms);
    run_.fail(SocketError("recv", ENETDOWN));
    EXPECT_TRUE(run_.finished());
    EXPECT_EQ(listener_.captions, (std::vector<std::string>{"kept 10.0.0.1"}));
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"started", "failed recv"}));
    run_.fail(SocketError("recv", ENETDOWN));
    run_.tick(60s);
    EXPECT_EQ(listener_.events.size(), 2u) << "a run ends once";
}

TEST_F(RunFixture, EachDeviceKeepsWhereAndWhenItsFirstReplyCameFrom) {
    startRun();
    run_.tick(1000ms);
    const Arrival first{3, {10, 77, 1, 2}, 10001, Millis{0}};
    const Arrival repeat{7, {10, 77, 2, 2}, 10002, Millis{0}};
    run_.datagramReceived(deviceReply("A", 10, 77, 1, 20), 1250ms, first);
    run_.datagramReceived(deviceReply("A", 10, 77, 1, 20), 1300ms, repeat);
    runOut();
    ASSERT_EQ(table_.count(), 1u);
    const Arrival& kept = table_.deviceArrival(0);
    EXPECT_EQ(kept.interfaceIndex, 3);
    EXPECT_EQ(kept.sender, first.sender);
    EXPECT_EQ(kept.senderPort, 10001);
    EXPECT_EQ(kept.answeredAfter, 1250ms) << "milliseconds after the request was sent";
}

TEST_F(RunFixture, AFailedSendEndsTheRunWithNoDevices) {
    run_.start();
    run_.fail(SocketError("sendmsg", ENETUNREACH));
    EXPECT_TRUE(run_.finished());
    EXPECT_TRUE(listener_.captions.empty());
    EXPECT_EQ(listener_.events, (std::vector<std::string>{"started", "failed sendmsg"}));
}

TEST_F(RunFixture, AFloodDuringThePauseIsStoredInOrderUpToTheTableLimit) {
    startRun();
    // Every device a distinct one, the ten past the limit too: 10.1.0.0 to 10.1.0.9.
    const auto octet = [](std::size_t i, int shift) { return static_cast<std::uint8_t>(i >> shift); };
    for (std::size_t i = 0; i < DeviceLimit + 10; ++i) {
        ASSERT_TRUE(run_.wantsDatagrams());
        receive(deviceReply("d", 10, octet(i, 16), octet(i, 8), octet(i, 0)), 500ms);
    }
    EXPECT_TRUE(table_.limitReached()) << "devices past the limit were turned away";
    EXPECT_EQ(table_.count(), DeviceLimit);
    EXPECT_EQ(listener_.stored.size(), DeviceLimit);
    EXPECT_EQ(listener_.stored.back(), "d 10.0.255.255");
    EXPECT_EQ(runOut(), 2000ms);
    EXPECT_EQ(listener_.captions, listener_.stored) << "the list is what was stored, in that order";
}

TEST_F(RunFixture, StartsOnceAndClearsTheTable) {
    table_.addReply(bufferWith(deviceReply("stale", 1, 1, 1, 1)));
    run_.start();
    EXPECT_EQ(table_.count(), 0u);
    EXPECT_THROW(run_.start(), std::logic_error);
    EXPECT_THROW(receive(hex("01"), 0ms), std::logic_error) << "no reading before the request is sent";
}

}  // namespace
}  // namespace lumivex
