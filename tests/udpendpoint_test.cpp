// SPDX-License-Identifier: MIT
// Endpoint tests. Everything here is sent to 127.0.0.1 and nowhere else.
#include "blockingdriver.h"
#include "loopback.h"
#include "recordinglistener.h"
#include "testbytes.h"
#include "udpendpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace lumivex {
namespace {

using namespace lumivex::testing;

// A plain socket on 127.0.0.1 that plays the devices' side.
class Peer {
public:
    std::uint16_t port() const { return bound_.port; }
    EndpointSettings destination() const { return {"127.0.0.1", bound_.port}; }

    // Waits up to five seconds for a datagram; returns it and its sender's port.
    std::pair<Bytes, std::uint16_t> receive() {
        pollfd watch{bound_.socket.fd(), POLLIN, 0};
        EXPECT_EQ(::poll(&watch, 1, 5000), 1) << "no datagram came";
        Bytes bytes(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(
            bound_.socket.fd(), bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return {bytes, ntohs(from.sin_port)};
    }

    void sendTo(std::uint16_t port, const Bytes& bytes) {
        ASSERT_TRUE(sendToLoopback(bound_.socket, port, bytes.data(), bytes.size()));
    }

private:
    LoopbackSocket bound_ = bindLoopback();
};

// Waits until the endpoint has something to read; the peer sent it already.
std::optional<std::size_t> receiveSent(UdpEndpoint& endpoint, std::span<std::uint8_t> buffer) {
    if (!endpoint.holdsDatagrams()) {
        pollfd watch{endpoint.fd(), POLLIN, 0};
        ::poll(&watch, 1, 5000);
    }
    return endpoint.receiveDatagram(buffer);
}

TEST(UdpEndpoint, SendsTheRequestFromOneLocalPortForItsWholeLife) {
    Peer peer;
    UdpEndpoint endpoint(peer.destination());
    EXPECT_EQ(endpoint.localPort(), 0) << "not bound before the first send";
    EXPECT_EQ(endpoint.sendDatagram(DiscoveryRequest), 1u);
    const auto [first, firstPort] = peer.receive();
    EXPECT_EQ(first, Bytes(DiscoveryRequest.begin(), DiscoveryRequest.end()));
    endpoint.sendDatagram(DiscoveryRequest);
    const auto [second, secondPort] = peer.receive();
    EXPECT_EQ(firstPort, secondPort);
    EXPECT_EQ(endpoint.localPort(), firstPort);
}

// The system grants at most net.core.rmem_max and reports twice what it grants.
TEST(UdpEndpoint, AsksForAReceiveQueueThatHoldsABurstOfReplies) {
    std::ifstream limitFile("/proc/sys/net/core/rmem_max");
    int limit = 0;
    ASSERT_TRUE(limitFile >> limit);
    UdpEndpoint endpoint({"127.0.0.1", 9});
    int granted = 0;
    socklen_t length = sizeof granted;
    ASSERT_EQ(::getsockopt(endpoint.fd(), SOL_SOCKET, SO_RCVBUF, &granted, &length), 0);
    EXPECT_EQ(granted, 2 * std::min(ReceiveQueueBytes, limit));
}

TEST(UdpEndpoint, ReadsADatagramOfLengthZeroAsADatagram) {
    Peer peer;
    UdpEndpoint endpoint(peer.destination());
    std::array<std::uint8_t, ReplyBufferSize> buffer{};
    EXPECT_EQ(endpoint.receiveDatagram(buffer), std::nullopt) << "nothing waits";
    endpoint.sendDatagram(DiscoveryRequest);
    peer.sendTo(endpoint.localPort(), {});
    EXPECT_EQ(receiveSent(endpoint, buffer), std::optional<std::size_t>(0));
}

TEST(UdpEndpoint, CutsALongerDatagramToTheBufferAndDropsTheRest) {
    Peer peer;
    UdpEndpoint endpoint(peer.destination());
    endpoint.sendDatagram(DiscoveryRequest);
    Bytes datagram(202);
    for (std::size_t i = 0; i < datagram.size(); ++i) {
        datagram[i] = static_cast<std::uint8_t>(i);
    }
    peer.sendTo(endpoint.localPort(), datagram);
    peer.sendTo(endpoint.localPort(), hex("01 00 00 00"));
    std::array<std::uint8_t, ReplyBufferSize> buffer{};
    ASSERT_EQ(receiveSent(endpoint, buffer), std::optional<std::size_t>(ReplyBufferSize));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), datagram.begin()));
    EXPECT_EQ(receiveSent(endpoint, buffer), std::optional<std::size_t>(4)) << "the next datagram is whole";
}

TEST(SocketError, NamesTheCallAndKeepsTheErrorNumber) {
    const SocketError error("sendmsg", ENETUNREACH);
    EXPECT_EQ(error.call(), "sendmsg");
    EXPECT_EQ(error.errorNumber(), ENETUNREACH);
    EXPECT_EQ(error.code(), std::error_code(ENETUNREACH, std::generic_category()));
    EXPECT_EQ(std::string(error.what()), "sendmsg: " + std::generic_category().message(ENETUNREACH));
}

TEST(UdpEndpoint, ARefusedSendRaisesTheSocketError) {
    Peer peer;
    UdpEndpoint endpoint(peer.destination());
    const Bytes tooLong(70000, 0);
    try {
        endpoint.sendDatagram(tooLong);
        FAIL() << "a datagram over 64 KiB cannot be sent";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.call(), "sendmsg");
        EXPECT_EQ(error.errorNumber(), EMSGSIZE);
    }
}

// Runs in a child process: with no file descriptor left, opening fails.
[[noreturn]] void openWithoutFileDescriptors() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_NOFILE, &none);
    try {
        UdpEndpoint endpoint(EndpointSettings{"127.0.0.1", 9});
    } catch (const SocketError& error) {
        std::_Exit(error.call() == "socket" && error.errorNumber() == EMFILE ? 0 : 2);
    }
    std::_Exit(1);
}

// Not in the sanitizer build, whose runtime needs file descriptors of its
// own: left out there rather than skipped, as CI takes a skip for a tool
// that is missing.
#if !defined(__SANITIZE_ADDRESS__)
TEST(UdpEndpoint, ReportsWhenNoSocketCanBeHad) {
    EXPECT_EXIT(openWithoutFileDescriptors(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(UdpEndpoint, RefusesADestinationThatIsNotADottedAddress) {
    EXPECT_THROW(UdpEndpoint({"localhost", 10001}), std::invalid_argument);
    EXPECT_THROW(UdpEndpoint({"256.1.1.1", 10001}), std::invalid_argument);
}

// The blocking driver against real sockets: a peer answers the request with
// replies of two devices, one of them twice, and a reply after the run is
// left for the next run.
TEST(RunBlockingSearch, CollectsTheRepliesToItsRequestOnLoopback) {
    Peer peer;
    UdpEndpoint endpoint(peer.destination());
    std::thread devices([&peer] {
        const auto [request, port] = peer.receive();
        peer.sendTo(port, deviceReply("one", 10, 0, 0, 1));
        peer.sendTo(port, deviceReply("two", 10, 0, 0, 2));
        peer.sendTo(port, deviceReply("one", 10, 0, 0, 1));
    });
    DeviceTable table;
    RecordingListener listener;
    runBlockingSearch(endpoint, table, listener);
    devices.join();
    EXPECT_EQ(listener.captions, (std::vector<std::string>{"one 10.0.0.1", "two 10.0.0.2"}));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "finished"}));
}

TEST(RunBlockingSearch, AFailedSendEndsTheRunWithItsErrorAndTheEndpointServesOn) {
    UdpEndpoint endpoint({"127.0.0.1", 0});  // port 0 cannot be sent to
    DeviceTable table;
    table.addReply(bufferWith(deviceReply("old", 1, 1, 1, 1)));
    RecordingListener listener;
    EXPECT_THROW(runBlockingSearch(endpoint, table, listener), SocketError);
    EXPECT_TRUE(listener.captions.empty());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "failed sendmsg"}));

    RecordingListener again;
    EXPECT_THROW(runBlockingSearch(endpoint, table, again), SocketError);
    EXPECT_EQ(again.events, listener.events) << "the same endpoint takes the next search";
}

}  // namespace
}  // namespace lumivex
