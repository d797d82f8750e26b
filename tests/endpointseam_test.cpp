// SPDX-License-Identifier: MIT
// Endpoint tests through SocketCalls: interfaces that refuse a send, reads
// that fail, sockets that cannot be had. Nothing here reaches the network:
// every call goes to FakeSocketCalls (tests/support), whose descriptor is
// not a socket.
#include "blockingdriver.h"
#include "casename.h"
#include "endpointfeed.h"
#include "fakesocketcalls.h"
#include "recordinglistener.h"
#include "testbytes.h"
#include "udpendpoint.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumivex {
namespace {

using namespace lumivex::testing;

// The error a case expects, or none.
struct ExpectedError {
    std::string call;
    int errorNumber = 0;
};

void expectError(const std::optional<SocketError>& caught, const std::optional<ExpectedError>& expected) {
    ASSERT_EQ(caught.has_value(), expected.has_value()) << (caught ? caught->what() : "no SocketError");
    if (expected) {
        EXPECT_EQ(caught->call(), expected->call);
        EXPECT_EQ(caught->errorNumber(), expected->errorNumber);
    }
}

// Opening: only a refused socket or a refused broadcast permission is an
// error; a smaller receive queue than asked for is not.
struct OpenCase : testing::NamedCase {
    int socketErrno;
    std::map<int, int> optionErrno;
    std::optional<ExpectedError> error;
    std::vector<std::string> chosenInterfaces = {};
};

class OpeningThroughTheSeam : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpeningThroughTheSeam, FailsWithTheCallAndErrnoThatFailed) {
    const OpenCase& c = GetParam();
    FakeSocketCalls calls;
    calls.socketErrno = c.socketErrno;
    calls.optionErrno = c.optionErrno;
    calls.interfaceNames = {{"lan1", 3}};
    EndpointSettings settings;
    settings.interfaces = c.chosenInterfaces;
    std::optional<SocketError> caught;
    try {
        UdpEndpoint endpoint(settings, calls);
        EXPECT_GE(endpoint.fd(), 0);
    } catch (const SocketError& error) {
        caught = error;
    }
    expectError(caught, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OpeningThroughTheSeam,
    ::testing::Values(OpenCase{"NoSocketToBeHad", EMFILE, {}, ExpectedError{"socket", EMFILE}},
                      OpenCase{"BroadcastNotAllowed", 0, {{SO_BROADCAST, EACCES}}, ExpectedError{"setsockopt", EACCES}},
                      OpenCase{"SmallerQueueIsNoError", 0, {{SO_RCVBUF, ENOBUFS}}, std::nullopt},
                      OpenCase{"ArrivalInterfaceUntoldIsNoError", 0, {{IP_PKTINFO, ENOPROTOOPT}}, std::nullopt},
                      // Replies taken on chosen interfaces only would all be dropped.
                      OpenCase{"ArrivalInterfaceNeededForChosenInterfaces",
                               0,
                               {{IP_PKTINFO, ENOPROTOOPT}},
                               ExpectedError{"setsockopt", ENOPROTOOPT},
                               {"lan1"}}),
    testing::CaseName());

// Sending to the limited broadcast address: one datagram per broadcast
// interface, every interface tried even after a refusal; an error only when
// every send was refused, and then the first refusal's.
struct SendCase : testing::NamedCase {
    std::vector<int> interfaces;
    std::map<int, int> sendErrno;  // interface index -> errno
    std::vector<int> sentOn;
    std::size_t sentCount;  // what SendDatagram returns when it does not throw
    std::optional<ExpectedError> error;
};

class BroadcastThroughTheSeam : public ::testing::TestWithParam<SendCase> {};

TEST_P(BroadcastThroughTheSeam, TriesEveryInterfaceAndFailsOnlyWhenNoneTookIt) {
    const SendCase& c = GetParam();
    FakeSocketCalls calls;
    calls.interfaces = c.interfaces;
    calls.sendErrno = c.sendErrno;
    UdpEndpoint endpoint(EndpointSettings{}, calls);  // 255.255.255.255, port 10001
    std::optional<SocketError> caught;
    std::size_t sentCount = 0;
    try {
        sentCount = endpoint.sendDatagram(DiscoveryRequest);
    } catch (const SocketError& error) {
        caught = error;
    }
    expectError(caught, c.error);
    if (!c.error) {
        EXPECT_EQ(sentCount, c.sentCount);
    }
    EXPECT_EQ(calls.sentOn(), c.sentOn);
    for (const SentDatagram& datagram : calls.sent) {
        EXPECT_EQ(datagram.host, "255.255.255.255");
        EXPECT_EQ(datagram.port, 10001);
        EXPECT_EQ(datagram.bytes, Bytes(DiscoveryRequest.begin(), DiscoveryRequest.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, BroadcastThroughTheSeam,
    ::testing::Values(
        SendCase{"TakenByBoth", {3, 7}, {}, {3, 7}, 2, std::nullopt},
        SendCase{"RefusedByTheFirst", {3, 7}, {{3, ENETUNREACH}}, {3, 7}, 1, std::nullopt},
        SendCase{"RefusedByTheSecond", {3, 7}, {{7, EPERM}}, {3, 7}, 1, std::nullopt},
        SendCase{
            "RefusedByBoth", {3, 7}, {{3, ENETUNREACH}, {7, EPERM}}, {3, 7}, 0, ExpectedError{"sendmsg", ENETUNREACH}},
        // With no broadcast interface listed, the route decides.
        SendCase{"NoInterfaceListed", {}, {}, {0}, 1, std::nullopt},
        SendCase{"NoInterfaceListedAndRefused", {}, {{0, ENETUNREACH}}, {0}, 0, ExpectedError{"sendmsg", ENETUNREACH}}),
    testing::CaseName());

// A whole blocking search on the fake. The clock moves on by a whole pause at
// every look, so the run passes its deadlines at once and no test waits.
struct RunCase : testing::NamedCase {
    std::map<int, int> sendErrno;
    std::vector<Read> reads;
    ExpectedError error;
    std::vector<std::string> captions;
    int readCalls;
};

class SearchThroughTheSeam : public ::testing::TestWithParam<RunCase> {};

TEST_P(SearchThroughTheSeam, EndsFailedWithTheErrorAndTheDevicesStoredSoFar) {
    const RunCase& c = GetParam();
    FakeSocketCalls calls;
    calls.interfaces = {3, 7};
    calls.sendErrno = c.sendErrno;
    calls.reads.assign(c.reads.begin(), c.reads.end());
    UdpEndpoint endpoint(EndpointSettings{}, calls);
    DeviceTable table;
    table.addReply(bufferWith(deviceReply("old", 1, 1, 1, 1)));  // from an earlier run
    RecordingListener listener;
    Millis now{0};
    const MonotonicClock clock = [&now] { return now += PauseAfterRequest; };

    std::optional<SocketError> caught;
    try {
        runBlockingSearch(endpoint, table, listener, clock);
    } catch (const SocketError& error) {
        caught = error;
    }
    expectError(caught, c.error);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started", "failed " + c.error.call}));
    EXPECT_EQ(listener.captions, c.captions);
    EXPECT_EQ(calls.readCalls, c.readCalls) << "reads after the run ended, or none before it";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SearchThroughTheSeam,
    ::testing::Values(
        // No request went out: the run must not go on to wait for replies.
        RunCase{"EverySendRefused", {{3, ENETUNREACH}, {7, EPERM}}, {}, {"sendmsg", ENETUNREACH}, {}, 0},
        RunCase{"ReadFailsAfterTwoReplies",
                {},
                {deviceReply("A", 10, 0, 0, 1), deviceReply("B", 10, 0, 0, 2), EIO, deviceReply("C", 10, 0, 0, 3)},
                {"recvmmsg", EIO},
                {"A 10.0.0.1", "B 10.0.0.2"},
                2}),  // one batch brings A and B, the next read fails
    testing::CaseName());

// Where each reply came from reaches the table with the device it stored,
// read from the datagram that stored it: a repeat changes nothing.
TEST(ArrivalThroughTheSeam, EachDeviceKeepsTheInterfaceSenderAndTimeOfItsFirstReply) {
    FakeSocketCalls calls;
    calls.interfaces = {3, 7};
    calls.reads = {Incoming{deviceReply("A", 10, 77, 1, 20), 3, {10, 77, 1, 2}, 10001},
                   Incoming{deviceReply("A", 10, 77, 1, 20), 7, {10, 77, 2, 2}, 10002},
                   Incoming{deviceReply("B", 192, 168, 1, 20), 7, {10, 77, 2, 2}, 10001}};
    UdpEndpoint endpoint(EndpointSettings{}, calls);
    DeviceTable table;
    RecordingListener listener;
    Millis now{0};
    const MonotonicClock clock = [&now] { return now += Millis{300}; };
    runBlockingSearch(endpoint, table, listener, clock);

    ASSERT_EQ(table.count(), 2u);
    const Arrival& a = table.deviceArrival(0);
    EXPECT_EQ(a.interfaceIndex, 3);
    EXPECT_EQ(a.sender, (Ipv4Address{10, 77, 1, 2}));
    EXPECT_EQ(a.senderPort, 10001);
    const Arrival& b = table.deviceArrival(1);
    EXPECT_EQ(b.interfaceIndex, 7);
    EXPECT_EQ(b.sender, (Ipv4Address{10, 77, 2, 2}));
    EXPECT_GT(a.answeredAfter, Millis{0});
    EXPECT_LT(a.answeredAfter, b.answeredAfter);
}

// Chosen interfaces: the request leaves through them only, to each host,
// and replies that arrive elsewhere are not read into the run.
TEST(ArrivalThroughTheSeam, ChosenInterfacesSendAndReceiveOnTheirOwn) {
    FakeSocketCalls calls;
    calls.interfaces = {3, 7, 9};
    calls.interfaceNames = {{"lan1", 3}, {"lan2", 7}, {"wan", 9}};
    calls.reads = {Incoming{deviceReply("elsewhere", 10, 9, 9, 9), 9, {10, 9, 9, 9}, 10001},
                   Incoming{deviceReply("here", 10, 77, 2, 20), 7, {10, 77, 2, 20}, 10001}};
    EndpointSettings settings;
    settings.hosts = {"255.255.255.255", "10.77.1.255"};
    settings.interfaces = {"lan2", "lan1"};
    UdpEndpoint endpoint(settings, calls);
    EXPECT_EQ(endpoint.sendDatagram(DiscoveryRequest), 4u);
    EXPECT_EQ(calls.sentOn(), (std::vector<int>{7, 3, 7, 3}));
    ASSERT_EQ(calls.sent.size(), 4u);
    EXPECT_EQ(calls.sent[0].host, "255.255.255.255");
    EXPECT_EQ(calls.sent[2].host, "10.77.1.255");

    std::array<std::uint8_t, ReplyBufferSize> buffer{};
    Arrival arrival;
    ASSERT_TRUE(endpoint.receiveDatagram(buffer, arrival).has_value());
    EXPECT_EQ(arrival.interfaceIndex, 7) << "the reply on wan is passed over";
    EXPECT_FALSE(endpoint.receiveDatagram(buffer, arrival).has_value());
}

// A flood on an interface that was not chosen: each call reads the socket
// once at most, so a driver gets back to its clock and its other events.
TEST(ArrivalThroughTheSeam, RepliesPassedOverCostOneReadACall) {
    FakeSocketCalls calls;
    calls.interfaceNames = {{"lan1", 3}, {"wan", 9}};
    for (std::size_t n = 0; n < 2 * ReceiveBatchSize; ++n) {
        calls.reads.push_back(Incoming{deviceReply("elsewhere", 10, 9, 9, 9), 9, {10, 9, 9, 9}, 10001});
    }
    calls.reads.push_back(Incoming{deviceReply("here", 10, 77, 1, 20), 3, {10, 77, 1, 20}, 10001});
    EndpointSettings settings;
    settings.interfaces = {"lan1"};
    UdpEndpoint endpoint(settings, calls);

    EXPECT_FALSE(endpoint.nextDatagram().has_value());
    EXPECT_EQ(calls.readCalls, 1);
    EXPECT_FALSE(endpoint.nextDatagram().has_value());
    EXPECT_EQ(calls.readCalls, 2);
    const std::optional<ReceivedDatagram> here = endpoint.nextDatagram();
    ASSERT_TRUE(here.has_value());
    EXPECT_EQ(here->arrival.interfaceIndex, 3);
    EXPECT_EQ(calls.readCalls, 3);
}

TEST(ArrivalThroughTheSeam, AnInterfaceThatIsNotThereIsRefusedAtOnce) {
    FakeSocketCalls calls;
    calls.interfaceNames = {{"lan1", 3}};
    EndpointSettings settings;
    settings.interfaces = {"lan9"};
    EXPECT_THROW(UdpEndpoint(settings, calls), std::invalid_argument);
    EXPECT_TRUE(calls.sent.empty());
}

// Several hosts: one request each, from the one socket; a refusal of one
// does not stop the others.
TEST(ArrivalThroughTheSeam, EveryHostGetsARequestFromTheOneSocket) {
    FakeSocketCalls calls;
    calls.sendErrno = {};
    EndpointSettings settings;
    settings.hosts = {"10.77.1.255", "10.77.2.255"};
    UdpEndpoint endpoint(settings, calls);
    EXPECT_EQ(endpoint.sendDatagram(DiscoveryRequest), 2u);
    ASSERT_EQ(calls.sent.size(), 2u);
    EXPECT_EQ(calls.sent[0].host, "10.77.1.255");
    EXPECT_EQ(calls.sent[1].host, "10.77.2.255");
    EXPECT_EQ(calls.sentOn(), (std::vector<int>{0, 0})) << "a directed host follows the route";
}

// One system call brings what waits; the endpoint hands it out one datagram
// at a time and says that it holds some, so that no driver waits on a quiet
// socket while datagrams are already here.
TEST(ArrivalThroughTheSeam, ABatchIsReadWithOneCallAndHandedOutInOrder) {
    FakeSocketCalls calls;
    calls.reads = {deviceReply("A", 10, 0, 0, 1), Bytes{}, deviceReply("C", 10, 0, 0, 3)};
    UdpEndpoint endpoint(EndpointSettings{}, calls);
    std::vector<std::size_t> lengths;
    std::vector<bool> held;
    while (const std::optional<ReceivedDatagram> datagram = endpoint.nextDatagram()) {
        lengths.push_back(datagram->bytes.size());
        held.push_back(endpoint.holdsDatagrams());
    }
    EXPECT_EQ(
        lengths,
        (std::vector<std::size_t>{deviceReply("A", 10, 0, 0, 1).size(), 0, deviceReply("C", 10, 0, 0, 3).size()}));
    EXPECT_EQ(held, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(calls.readCalls, 2) << "one call for the batch, one that found nothing more";
}

// A part batch, then a full one: the driver's read stops at one batch's
// worth with datagrams of the second batch left in the endpoint, where no
// poll of the socket can see them. The driver must read again at once.
TEST(ArrivalThroughTheSeam, DatagramsHeldAfterAFullReadLeaveNoWait) {
    FakeSocketCalls calls;
    calls.batchLimits = {10};
    const unsigned waiting = 10 + ReceiveBatchSize;
    for (unsigned n = 0; n < waiting; ++n) {
        calls.reads.push_back(deviceReply("d", 10, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)));
    }
    UdpEndpoint endpoint(EndpointSettings{}, calls);
    DeviceTable table;
    RecordingListener listener;
    DiscoveryRun run(table, listener);
    run.start();
    run.requestSent(Millis{0});
    const Millis now{100};
    const MonotonicClock clock = [now] { return now; };

    EXPECT_EQ(readWaitingDatagrams(endpoint, run, clock), static_cast<int>(ReceiveBatchSize));
    EXPECT_EQ(calls.readCalls, 2) << "a batch of 10, then one of 64";
    EXPECT_TRUE(endpoint.holdsDatagrams());
    EXPECT_EQ(waitBeforeNextRead(endpoint, run, now), Millis{0});

    EXPECT_EQ(readWaitingDatagrams(endpoint, run, clock), 10);
    EXPECT_FALSE(endpoint.holdsDatagrams());
    EXPECT_EQ(waitBeforeNextRead(endpoint, run, now), PauseAfterRequest - now)
        << "the socket is quiet: until the pause ends";
    EXPECT_EQ(table.count(), waiting);
}

}  // namespace
}  // namespace lumivex
