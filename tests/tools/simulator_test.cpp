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
    void send(const Datagram& bytes, std::uint16_t port) {
        ASSERT_TRUE(testing::sendToLoopback(bound_.socket, port, bytes.data(), bytes.size()));
    }

    // Every datagram already waiting: loopback delivers within the send call.
    std::vector<Datagram> waiting() {
        std::vector<Datagram> datagrams;
        Datagram buffer(MaxDatagramLength);
        for (;;) {
            const ssize_t length = ::recv(bound_.socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (length < 0) {
                return datagrams;
            }
            datagrams.emplace_back(buffer.begin(), buffer.begin() + length);
        }
    }

private:
    testing::LoopbackSocket bound_ = testing::bindLoopback();
};

const Datagram Request(DiscoveryRequest.begin(), DiscoveryRequest.end());

class SimulatorTest : public ::testing::Test {
protected:
    SimulatorSettings loopbackSettings(Millis delay = Millis{0}) {
        SimulatorSettings settings;
        settings.listenAddress = "127.0.0.1";
        settings.port = 0;
        settings.replies = replies_;
        settings.delay = delay;
        return settings;
    }

    // Lets the simulator handle what waits; it never blocks here because
    // every test sends before it serves.
    static void serve(Simulator& simulator) {
        sigset_t mask;
        sigemptyset(&mask);
        ASSERT_TRUE(simulator.serveOnce(&mask));
    }

    std::vector<Datagram> replies_ = {encodeDeviceReply("Roof-AP", {192, 168, 1, 20}), Datagram{},
                                      encodeDeviceReply("Barn", {10, 0, 0, 7})};
};

TEST_F(SimulatorTest, AnswersARequestWithEveryReplyInOrder) {
    Simulator simulator(loopbackSettings(), nullptr);
    LoopbackClient client;
    client.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_EQ(client.waiting(), replies_);
    EXPECT_EQ(simulator.answersSent(), 1u);
}

TEST_F(SimulatorTest, AnswersOnlyTheSenderOfTheRequest) {
    Simulator simulator(loopbackSettings(), nullptr);
    LoopbackClient asking;
    LoopbackClient listening;
    asking.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_EQ(asking.waiting().size(), replies_.size());
    EXPECT_TRUE(listening.waiting().empty());
}

TEST_F(SimulatorTest, IgnoresEverythingButTheExactRequest) {
    Simulator simulator(loopbackSettings(), nullptr);
    LoopbackClient client;
    const std::vector<Datagram> hostile = {
        Datagram{},           Datagram{0x01},       Datagram{0x01, 0x00, 0x00}, Datagram{0x01, 0x00, 0x00, 0x01},
        Datagram{0x01, 0x00, 0x00, 0x00, 0x00}, Datagram(MaxDatagramLength, 0x01), replies_[0]};
    for (const Datagram& datagram : hostile) {
        client.send(datagram, simulator.localPort());
    }
    serve(simulator);
    EXPECT_TRUE(client.waiting().empty());
    EXPECT_EQ(simulator.answersSent(), 0u);

    client.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_EQ(client.waiting().size(), replies_.size());
}

TEST_F(SimulatorTest, EveryRequestGetsItsOwnAnswer) {
    Simulator simulator(loopbackSettings(), nullptr);
    LoopbackClient client;
    client.send(Request, simulator.localPort());
    client.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_EQ(client.waiting().size(), 2 * replies_.size());
    EXPECT_EQ(simulator.answersSent(), 2u);
}

TEST_F(SimulatorTest, ADelayedAnswerIsNotSentAtOnce) {
    Simulator simulator(loopbackSettings(Millis{MaxAnswerDelayMs}), nullptr);
    LoopbackClient client;
    client.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_TRUE(client.waiting().empty());
    EXPECT_EQ(simulator.answersSent(), 0u);
}

// The clock is the test's: each step sets it and lets the simulator send
// what is due by then. The waits are never longer than a nanosecond or two,
// because every step moves the clock onto or past the next reply.
TEST_F(SimulatorTest, SpreadRepliesGoOnScheduleInOrder) {
    using namespace std::chrono_literals;
    replies_ = {encodeDeviceReply("A", {10, 0, 0, 1}), encodeDeviceReply("B", {10, 0, 0, 2}), encodeDeviceReply("C", {10, 0, 0, 3}),
                encodeDeviceReply("D", {10, 0, 0, 4})};
    SimulatorSettings settings = loopbackSettings(Millis{100});
    settings.spread = Millis{4};
    Nanos now = 1000s;
    Simulator simulator(settings, nullptr, [&now] { return now; });
    LoopbackClient client;
    client.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_TRUE(client.waiting().empty()) << "sent before the delay";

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
        serve(simulator);
        EXPECT_EQ(client.waiting(), step.sent) << "at " << step.at.count() << " ns";
    }
    EXPECT_EQ(simulator.answersSent(), 1u);
}

TEST_F(SimulatorTest, ABusyPortIsASocketError) {
    Simulator first(loopbackSettings(), nullptr);
    SimulatorSettings settings = loopbackSettings();
    settings.port = first.localPort();
    try {
        Simulator second(settings, nullptr);
        FAIL() << "bound twice";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.call(), "bind");
        EXPECT_EQ(error.errorNumber(), EADDRINUSE);
    }
}

}  // namespace
}  // namespace lumivex
