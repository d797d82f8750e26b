#include "discoveryrun.h"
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
    void StartRun() {
        run.Start();
        run.RequestSent(0ms);
    }
    void Receive(const Bytes& datagram, Millis at) { run.DatagramReceived(datagram, at); }
    // Ticks the run at its deadlines until it ends or the time limit passes;
    // returns when it ended.
    Millis RunOut(Millis limit = 60s) {
        while (!run.Finished() && run.Deadline() <= limit) {
            const Millis at = run.Deadline();
            run.Tick(at);
            if (run.Finished()) {
                return at;
            }
        }
        return Millis{-1};
    }

    DeviceTable table;
    RecordingListener listener;
    DiscoveryRun run{table, listener};
};

TEST_F(RunFixture, NobodyAnswersEndsAfterTwoSecondsWithAnEmptyList) {
    StartRun();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started"}));
    run.Tick(999ms);
    EXPECT_EQ(run.State(), RunState::Pausing);
    run.Tick(1000ms);
    EXPECT_EQ(run.State(), RunState::Collecting);
    run.Tick(1999ms);
    EXPECT_FALSE(run.Finished());
    run.Tick(2000ms);
    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "finished"}));
}

TEST_F(RunFixture, RepliesDuringThePauseAreReadInOrderAfterIt) {
    StartRun();
    Receive(DeviceReply("second", 10, 0, 0, 2), 100ms);
    Receive(DeviceReply("first", 10, 0, 0, 1), 300ms);
    EXPECT_EQ(table.Count(), 0u) << "nothing is read during the pause";
    EXPECT_EQ(run.QueuedDatagrams(), 2u);
    run.Tick(1000ms);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(RunOut(), 2000ms);
    EXPECT_EQ(listener.captions, (std::vector<std::string>{"second 10.0.0.2", "first 10.0.0.1"}));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "finished"}));
}

TEST_F(RunFixture, ADatagramReadBeforeThePauseTickEndsThePauseFirst) {
    StartRun();
    Receive(DeviceReply("queued", 10, 0, 0, 1), 500ms);
    Receive(DeviceReply("late", 10, 0, 0, 2), 1200ms);
    EXPECT_EQ(run.State(), RunState::Collecting);
    EXPECT_EQ(RunOut(), 2200ms);
    EXPECT_EQ(listener.captions, (std::vector<std::string>{"queued 10.0.0.1", "late 10.0.0.2"}));
}

TEST_F(RunFixture, EveryDatagramStartsAFreshWait) {
    StartRun();
    run.Tick(1000ms);
    Receive(DeviceReply("in", 10, 0, 0, 1), 1900ms);       // 900 ms after the pause: in
    Receive(Hex("02 00 00 00"), 2800ms);                    // not a reply: still a fresh wait
    Receive(DeviceReply("in", 10, 0, 0, 1), 3700ms);       // a repeat: a fresh wait too
    Receive(Bytes{}, 4600ms);                               // length 0: a datagram, not a time-out
    Receive(DeviceReply("last", 10, 0, 0, 2), 5500ms);
    EXPECT_EQ(RunOut(), 6500ms);
    EXPECT_EQ(listener.captions, (std::vector<std::string>{"in 10.0.0.1", "last 10.0.0.2"}));
}

TEST_F(RunFixture, ADatagramAfterASecondOfSilenceIsNotPartOfTheRun) {
    StartRun();
    run.Tick(1000ms);
    Receive(DeviceReply("in", 10, 0, 0, 1), 1900ms);
    EXPECT_EQ(RunOut(3000ms), 2900ms);  // one arriving at 3000 ms, 1100 ms after, is the next run's
    EXPECT_EQ(listener.captions, (std::vector<std::string>{"in 10.0.0.1"}));
    EXPECT_FALSE(run.WantsDatagrams());
}

struct LongDatagramCase {
    const char* name;
    std::size_t length;
};

class DatagramLength : public RunFixture, public ::testing::WithParamInterface<LongDatagramCase> {};

// A reply padded to the given length: its field area fills the whole buffer.
TEST_P(DatagramLength, IsReadUpToTheBufferAndNeverEndsTheRun) {
    Bytes datagram = Reply(Field(NameFieldType, Bytes(194, 'w')));
    datagram.resize(GetParam().length, 0xEE);
    StartRun();
    run.Tick(1000ms);
    Receive(datagram, 1500ms);
    Receive(DeviceReply("after", 1, 1, 1, 1), 1600ms);
    EXPECT_EQ(RunOut(), 2600ms);
    ASSERT_EQ(listener.captions.size(), 2u);
    EXPECT_EQ(listener.captions[0], std::string(64, 'w') + " 0.0.0.0");
}

INSTANTIATE_TEST_SUITE_P(Lengths, DatagramLength,
                         ::testing::Values(LongDatagramCase{"Exact", 201}, LongDatagramCase{"OneOver", 202},
                                           LongDatagramCase{"Huge", 65507}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFixture, BytesBehindAShortDatagramAreZeros) {
    StartRun();
    run.Tick(1000ms);
    // A long reply from one sender, then a single byte 01 from another: the
    // single byte reads as an empty reply, never as the tail of the first.
    Receive(DeviceReply("long-name-from-one-sender", 10, 9, 9, 9), 1100ms);
    Receive(Hex("01"), 1200ms);
    RunOut();
    EXPECT_EQ(listener.captions, (std::vector<std::string>{"long-name-from-one-sender 10.9.9.9", " 0.0.0.0"}));
}

TEST_F(RunFixture, AnEndlessStreamIsCutOffAfterFifteenSecondsOfCollecting) {
    StartRun();
    run.Tick(1000ms);
    Millis at = 1000ms;
    std::uint16_t sent = 0;
    while (!run.Finished() && at < 60s) {
        at += 100ms;
        run.Tick(at);
        if (!run.Finished()) {
            Receive(DeviceReply("flood", 10, 0, static_cast<std::uint8_t>(sent >> 8), static_cast<std::uint8_t>(sent)), at);
            ++sent;
        }
    }
    EXPECT_EQ(at, 16000ms);
    EXPECT_EQ(listener.captions.size(), table.Count());
    EXPECT_EQ(listener.captions.size(), sent);
    EXPECT_EQ(listener.events.back(), "finished");
}

TEST_F(RunFixture, AFailedRunListsTheDevicesItHadStored) {
    // Devices of an earlier run are gone: the table holds this run's only.
    table.AddReply(BufferWith(DeviceReply("old", 1, 1, 1, 1)));
    StartRun();
    run.Tick(1000ms);
    Receive(DeviceReply("kept", 10, 0, 0, 1), 1100ms);
    run.Fail(SocketError("recv", ENETDOWN));
    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(listener.captions, (std::vector<std::string>{"kept 10.0.0.1"}));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "failed recv"}));
    run.Fail(SocketError("recv", ENETDOWN));
    run.Tick(60s);
    EXPECT_EQ(listener.events.size(), 2u) << "a run ends once";
}

TEST_F(RunFixture, AFailedSendEndsTheRunWithNoDevices) {
    run.Start();
    run.Fail(SocketError("sendmsg", ENETUNREACH));
    EXPECT_TRUE(run.Finished());
    EXPECT_TRUE(listener.captions.empty());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "failed sendmsg"}));
}

TEST_F(RunFixture, ThePauseQueueIsBoundedAndTheRestWaitsInTheSocket) {
    StartRun();
    for (std::size_t i = 0; i < PauseQueueLimit; ++i) {
        ASSERT_TRUE(run.WantsDatagrams());
        Receive(Hex("02"), 10ms);
    }
    EXPECT_FALSE(run.WantsDatagrams());
    EXPECT_THROW(Receive(Hex("02"), 20ms), std::logic_error);
    for (Millis at = 1000ms; run.QueuedDatagrams() > 0; at += 1ms) {
        run.Tick(at);
    }
    EXPECT_TRUE(run.WantsDatagrams());
}

// After the pause the held datagrams go to the table a bounded piece per
// tick, due at once, while later ones wait in the socket behind them.
TEST_F(RunFixture, HeldDatagramsAreHandedOverInBoundedPiecesInOrder) {
    StartRun();
    const std::size_t devices = 2 * QueuedPerTick + 10;
    for (std::size_t i = 0; i < devices; ++i) {
        Receive(DeviceReply("d", 10, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)), 500ms);
    }
    run.Tick(1000ms);
    EXPECT_EQ(table.Count(), QueuedPerTick);
    EXPECT_FALSE(run.WantsDatagrams());
    EXPECT_EQ(run.Deadline(), 1000ms) << "the next piece is due at once";
    run.Tick(1003ms);
    EXPECT_EQ(table.Count(), 2 * QueuedPerTick);
    run.Tick(1005ms);
    EXPECT_EQ(table.Count(), devices);
    EXPECT_TRUE(run.WantsDatagrams());
    EXPECT_EQ(run.Deadline(), 2005ms) << "the last one handed over starts the wait";
    EXPECT_EQ(RunOut(), 2005ms);
    ASSERT_EQ(listener.captions.size(), devices);
    EXPECT_EQ(listener.captions.back(), "d 10.0.2.9");
}

TEST_F(RunFixture, StartsOnceAndClearsTheTable) {
    table.AddReply(BufferWith(DeviceReply("stale", 1, 1, 1, 1)));
    run.Start();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_THROW(run.Start(), std::logic_error);
    EXPECT_THROW(Receive(Hex("01"), 0ms), std::logic_error) << "no reading before the request is sent";
}

}  // namespace
}  // namespace lumivex
