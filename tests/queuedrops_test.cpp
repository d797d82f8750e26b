// SPDX-License-Identifier: MIT
// The endpoint reads the system's count of datagrams dropped at its socket:
// a burst larger than the receive queue is reported, not silently cut.
#include "casename.h"
#include "fakesocketcalls.h"
#include "loopback.h"
#include "replyformat.h"
#include "udpendpoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace lumivex {
namespace {

TEST(QueueDrops, ABurstBeyondTheQueueIsCountedOnTheNextDatagram) {
    const testing::LoopbackSocket sink = testing::bindLoopback();
    UdpEndpoint endpoint(EndpointSettings("127.0.0.1", sink.port));
    endpoint.sendDatagram(DiscoveryRequest);  // the system gives the endpoint its port
    const testing::LoopbackSocket device = testing::bindLoopback(SOCK_NONBLOCK);
    const Datagram reply = encodeDeviceReply("AP", {10, 0, 0, 1});
    // Far more than a queue of 1 MiB (or the system's cap on it) holds.
    constexpr int Burst = 40000;
    int sent = 0;
    for (int n = 0; n < Burst; ++n) {
        sent += testing::sendToLoopback(device.socket, endpoint.localPort(), reply.data(), reply.size()) ? 1 : 0;
    }
    ASSERT_GT(sent, 0);
    std::uint64_t read = 0;
    std::uint64_t dropped = 0;
    const auto readAll = [&] {
        while (const std::optional<ReceivedDatagram> datagram = endpoint.nextDatagram()) {
            ++read;
            dropped += datagram->arrival.droppedBefore;
        }
    };
    readAll();
    // The counter comes with the datagrams queued after the drops, as the
    // replies to a run's later requests are; each of them carries the
    // system's total, and the drops are counted once, not once per datagram.
    constexpr int After = 3;
    for (int n = 0; n < After; ++n) {
        ASSERT_TRUE(testing::sendToLoopback(device.socket, endpoint.localPort(), reply.data(), reply.size()));
        ++sent;
    }
    const std::uint64_t readBefore = read;
    readAll();
    EXPECT_EQ(read - readBefore, static_cast<std::uint64_t>(After));
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(read + dropped, static_cast<std::uint64_t>(sent)) << "every datagram sent was read or counted once";
    // The socket's total, asked for, is the same count.
    EXPECT_EQ(endpoint.droppedSoFar(), std::optional<std::uint32_t>(static_cast<std::uint32_t>(dropped)));
}

// The system's counter, as each datagram brings it, is a total that only
// grows (and wraps); a datagram's drops are what it gained since the last.
struct CounterCase : testing::NamedCase {
    std::vector<std::uint32_t> counters;  // as each datagram brings it; 0: none brought
    std::vector<std::uint32_t> dropped;   // droppedBefore of each
};

class DropCounter : public ::testing::TestWithParam<CounterCase> {};

TEST_P(DropCounter, EachDatagramCarriesTheIncreaseOnly) {
    testing::FakeSocketCalls calls;
    for (const std::uint32_t counter : GetParam().counters) {
        calls.reads.emplace_back(
            testing::Incoming{encodeDeviceReply("AP", {10, 0, 0, 1}), 0, {10, 0, 0, 1}, 10001, counter});
    }
    UdpEndpoint endpoint(EndpointSettings("127.0.0.1", 10001), calls);
    std::vector<std::uint32_t> dropped;
    while (const std::optional<ReceivedDatagram> datagram = endpoint.nextDatagram()) {
        dropped.push_back(datagram->arrival.droppedBefore);
    }
    EXPECT_EQ(dropped, GetParam().dropped);
}

constexpr std::uint32_t Top = std::numeric_limits<std::uint32_t>::max();

INSTANTIATE_TEST_SUITE_P(Counters, DropCounter,
                         ::testing::Values(CounterCase{"NoneDropped", {0, 0, 0}, {0, 0, 0}},
                                           CounterCase{"OneOverflowReadThreeTimes", {0, 40, 40, 40}, {0, 40, 0, 0}},
                                           CounterCase{"TwoOverflows", {5, 5, 7, 7}, {5, 0, 2, 0}},
                                           CounterCase{"CounterWraps", {Top - 1, Top, 3}, {Top - 1, 1, 4}}),
                         testing::CaseName());

}  // namespace
}  // namespace lumivex
