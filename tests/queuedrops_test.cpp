// SPDX-License-Identifier: MIT
// The endpoint reads the system's count of datagrams dropped at its socket:
// a burst larger than the receive queue is reported, not silently cut.
#include "loopback.h"
#include "replyformat.h"
#include "udpendpoint.h"

#include <gtest/gtest.h>

#include <cstdint>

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
}

}  // namespace
}  // namespace lumivex
