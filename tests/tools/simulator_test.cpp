// The simulator on 127.0.0.1 only, driven one wake-up at a time.
#include "loopback.h"
#include "simulator.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <optional>
#include <vector>

namespace lumivex {
namespace {

// A datagram socket on 127.0.0.1 that plays the discovering side.
class LoopbackClient {
public:
    void Send(const Datagram& bytes, std::uint16_t port) {
        ASSERT_TRUE(testing::SendToLoopback(bound_.socket, port, bytes.data(), bytes.size()));
    }

    // Every datagram already waiting: loopback delivers within the send call.
    std::vector<Datagram> Waiting() {
        std::vector<Datagram> datagrams;
        Datagram buffer(MaxDatagramLength);
        for (;;) {
            const ssize_t length = ::recv(bound_.socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (length < 0) {
                return datagrams;
            }
            datagrams.emplace_back(buffer.begin(), buffer.begin() + length);
        }
    }

private:
    testing::LoopbackSocket bound_ = testing::BindLoopback();
};

const Datagram Request(DiscoveryRequest.begin(), DiscoveryRequest.end());

class SimulatorTest : public ::testing::Test {
protected:
    SimulatorSettings Settings(Millis delay = Millis{0}) {
        SimulatorSettings settings;
        settings.ListenAddress = "127.0.0.1";
        settings.Port = 0;
        settings.Replies = replies_;
        settings.Delay = delay;
        return settings;
    }

    // Lets the simulator handle what waits; it never blocks here because
    // every test sends before it serves.
    static void Serve(Simulator& simulator) {
        sigset_t mask;
        sigemptyset(&mask);
        ASSERT_TRUE(simulator.ServeOnce(&mask));
    }

    std::vector<Datagram> replies_ = {EncodeDeviceReply("Roof-AP", {192, 168, 1, 20}), Datagram{},
                                      EncodeDeviceReply("Barn", {10, 0, 0, 7})};
};

TEST_F(SimulatorTest, AnswersARequestWithEveryReplyInOrder) {
    Simulator simulator(Settings(), nullptr);
    LoopbackClient client;
    client.Send(Request, simulator.LocalPort());
    Serve(simulator);
    EXPECT_EQ(client.Waiting(), replies_);
    EXPECT_EQ(simulator.AnswersSent(), 1u);
}

TEST_F(SimulatorTest, AnswersOnlyTheSenderOfTheRequest) {
    Simulator simulator(Settings(), nullptr);
    LoopbackClient asking;
    LoopbackClient listening;
    asking.Send(Request, simulator.LocalPort());
    Serve(simulator);
    EXPECT_EQ(asking.Waiting().size(), replies_.size());
    EXPECT_TRUE(listening.Waiting().empty());
}

TEST_F(SimulatorTest, IgnoresEverythingButTheExactRequest) {
    Simulator simulator(Settings(), nullptr);
    LoopbackClient client;
    const std::vector<Datagram> hostile = {
        Datagram{},           Datagram{0x01},       Datagram{0x01, 0x00, 0x00}, Datagram{0x01, 0x00, 0x00, 0x01},
        Datagram{0x01, 0x00, 0x00, 0x00, 0x00}, Datagram(MaxDatagramLength, 0x01), replies_[0]};
    for (const Datagram& datagram : hostile) {
        client.Send(datagram, simulator.LocalPort());
    }
    Serve(simulator);
    EXPECT_TRUE(client.Waiting().empty());
    EXPECT_EQ(simulator.AnswersSent(), 0u);

    client.Send(Request, simulator.LocalPort());
    Serve(simulator);
    EXPECT_EQ(client.Waiting().size(), replies_.size());
}

TEST_F(SimulatorTest, EveryRequestGetsItsOwnAnswer) {
    Simulator simulator(Settings(), nullptr);
    LoopbackClient client;
    client.Send(Request, simulator.LocalPort());
    client.Send(Request, simulator.LocalPort());
    Serve(simulator);
    EXPECT_EQ(client.Waiting().size(), 2 * replies_.size());
    EXPECT_EQ(simulator.AnswersSent(), 2u);
}

TEST_F(SimulatorTest, ADelayedAnswerIsNotSentAtOnce) {
    Simulator simulator(Settings(Millis{MaxAnswerDelayMs}), nullptr);
    LoopbackClient client;
    client.Send(Request, simulator.LocalPort());
    Serve(simulator);
    EXPECT_TRUE(client.Waiting().empty());
    EXPECT_EQ(simulator.AnswersSent(), 0u);
}

// The clock is the test's: each step sets it and lets the simulator send
// what is due by then. The waits are never longer than a nanosecond or two,
// because every step moves the clock onto or past the next reply.
TEST_F(SimulatorTest, SpreadRepliesGoOnScheduleInOrder) {
    using namespace std::chrono_literals;
    replies_ = {EncodeDeviceReply("A", {10, 0, 0, 1}), EncodeDeviceReply("B", {10, 0, 0, 2}), EncodeDeviceReply("C", {10, 0, 0, 3}),
                EncodeDeviceReply("D", {10, 0, 0, 4})};
    SimulatorSettings settings = Settings(Millis{100});
    settings.Spread = Millis{4};
    Nanos now = 1000s;
    Simulator simulator(settings, nullptr, [&now] { return now; });
    LoopbackClient client;
    client.Send(Request, simulator.LocalPort());
    Serve(simulator);
    EXPECT_TRUE(client.Waiting().empty()) << "sent before the delay";

    struct Step {
        Nanos at;  // since the request
        std::vector<Datagram> sent;
    };
    const std::vector<Step> steps = {
        {100ms, {replies_[0]}},                    // the first at the end of the delay
        {101ms - 1ns, {}},                         // none early
        {101ms, {replies_[1]}},                    // one gap of 4 ms / 4 later
        {110ms, {replies_[2], replies_[3]}},       // late ones go at once, in order
    };
    for (const Step& step : steps) {
        now = 1000s + step.at;
        Serve(simulator);
        EXPECT_EQ(client.Waiting(), step.sent) << "at " << step.at.count() << " ns";
    }
    EXPECT_EQ(simulator.AnswersSent(), 1u);
}

TEST_F(SimulatorTest, ABusyPortIsASocketError) {
    Simulator first(Settings(), nullptr);
    SimulatorSettings settings = Settings();
    settings.Port = first.LocalPort();
    try {
        Simulator second(settings, nullptr);
        FAIL() << "bound twice";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.Call(), "bind");
        EXPECT_EQ(error.Errno(), EADDRINUSE);
    }
}

}  // namespace
}  // namespace lumivex
