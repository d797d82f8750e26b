// SPDX-License-Identifier: MIT
// Endpoint tests through SocketCalls: interfaces that refuse a send, reads
// that fail, sockets that cannot be had. Nothing here reaches the network:
// every call goes to FakeSocketCalls, whose descriptor is not a socket.
#include "blockingdriver.h"
#include "casename.h"
#include "recordinglistener.h"
#include "socketcalls.h"
#include "testbytes.h"
#include "udpendpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace lumivex {
namespace {

using namespace lumivex::testing;

// What a datagram sent through the fake carried, and where it was headed.
struct SentDatagram {
    int interfaceIndex = 0;  // 0: no interface chosen, the route decides
    std::string host;
    std::uint16_t port = 0;
    Bytes bytes;
};

// A datagram as it arrives: on which interface, from whom.
struct Incoming {
    Bytes bytes;
    int interfaceIndex = 0;
    Ipv4Address sender{};
    std::uint16_t senderPort = 0;
};

// One read: a datagram (with or without where it came from), or the errno
// the read fails with.
using Read = std::variant<Bytes, int, Incoming>;

// Stands in for the system. Its socket is an eventfd: a real descriptor the
// endpoint may poll and close, always readable so that a driver's poll never
// waits, and one through which no datagram can leave even if a call went
// around the fake.
class FakeSocketCalls : public SocketCalls {
public:
    int socketErrno = 0;                // socket() fails with this when set
    std::map<int, int> optionErrno;     // socket option -> errno setsockopt fails with
    std::vector<int> interfaces;        // what broadcastInterfaces() lists
    std::map<int, int> sendErrno;       // interface index -> errno sendmsg fails with
    std::deque<Read> reads;             // then EAGAIN when none is left
    std::map<std::string, int> interfaceNames;  // what interfaceIndex() knows

    std::vector<SentDatagram> sent;     // every sendmsg, refused or not
    int readCalls = 0;

    int socket(int, int, int) override {
        if (socketErrno != 0) {
            errno = socketErrno;
            return -1;
        }
        return ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    int setsockopt(int, int, int name, const void*, socklen_t) override {
        return refuse(optionErrno.contains(name) ? optionErrno[name] : 0, 0);
    }

    ssize_t sendmsg(int, const msghdr* message, int) override {
        SentDatagram datagram;
        datagram.interfaceIndex = interfaceOf(*message);
        sockaddr_in to{};
        std::memcpy(&to, message->msg_name, std::min<std::size_t>(message->msg_namelen, sizeof to));
        char host[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &to.sin_addr, host, sizeof host);
        datagram.host = host;
        datagram.port = ntohs(to.sin_port);
        for (std::size_t i = 0; i < message->msg_iovlen; ++i) {
            const auto* begin = static_cast<const std::uint8_t*>(message->msg_iov[i].iov_base);
            datagram.bytes.insert(datagram.bytes.end(), begin, begin + message->msg_iov[i].iov_len);
        }
        const auto length = static_cast<ssize_t>(datagram.bytes.size());
        const int index = datagram.interfaceIndex;
        sent.push_back(std::move(datagram));
        return refuse(sendErrno.contains(index) ? sendErrno[index] : 0, length);
    }

    // As the system does: as many waiting datagrams as fit, and an error
    // only when it comes first (a later one waits for the next call).
    int recvmmsg(int, mmsghdr* messages, unsigned count, int) override {
        ++readCalls;
        unsigned read = 0;
        while (read < count && !reads.empty()) {
            const Read next = reads.front();
            if (const int* error = std::get_if<int>(&next)) {
                if (read > 0) {
                    break;
                }
                reads.pop_front();
                return static_cast<int>(refuse(*error, 0));
            }
            reads.pop_front();
            const Incoming incoming = std::holds_alternative<Incoming>(next) ? std::get<Incoming>(next)
                                                                             : Incoming{std::get<Bytes>(next)};
            msghdr& message = messages[read].msg_hdr;
            const std::size_t kept = std::min(message.msg_iov[0].iov_len, incoming.bytes.size());
            std::copy_n(incoming.bytes.begin(), kept, static_cast<std::uint8_t*>(message.msg_iov[0].iov_base));
            tellWhereFrom(message, incoming);
            messages[read].msg_len = static_cast<unsigned>(kept);
            ++read;
        }
        return read > 0 ? static_cast<int>(read) : static_cast<int>(refuse(EAGAIN, 0));
    }

    int interfaceIndex(const char* name) override {
        const auto found = interfaceNames.find(name);
        return found != interfaceNames.end() ? found->second : 0;
    }

    std::vector<int> broadcastInterfaces() override { return interfaces; }

    std::vector<int> sentOn() const {
        std::vector<int> indices;
        for (const SentDatagram& datagram : sent) {
            indices.push_back(datagram.interfaceIndex);
        }
        return indices;
    }

private:
    // As the system fills them in: the sender's address, and the interface
    // in an IP_PKTINFO message when the datagram says where it arrived.
    static void tellWhereFrom(msghdr& message, const Incoming& incoming) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        std::memcpy(&from.sin_addr.s_addr, incoming.sender.data(), incoming.sender.size());
        from.sin_port = htons(incoming.senderPort);
        std::memcpy(message.msg_name, &from, sizeof from);
        message.msg_namelen = sizeof from;
        if (incoming.interfaceIndex == 0 || message.msg_controllen < CMSG_SPACE(sizeof(in_pktinfo))) {
            message.msg_controllen = 0;
            return;
        }
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = incoming.interfaceIndex;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        message.msg_controllen = CMSG_SPACE(sizeof(in_pktinfo));
    }

    static ssize_t refuse(int error, ssize_t result) {
        if (error == 0) {
            return result;
        }
        errno = error;
        return -1;
    }

    static int interfaceOf(const msghdr& sent) {
        msghdr message = sent;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO &&
                header->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                return info.ipi_ifindex;
            }
        }
        return 0;
    }
};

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
struct OpenCase {
    const char* name;
    int socketErrno;
    std::map<int, int> optionErrno;
    std::optional<ExpectedError> error;
    std::vector<std::string> chosenInterfaces = {};
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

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
                      OpenCase{"ArrivalInterfaceNeededForChosenInterfaces", 0, {{IP_PKTINFO, ENOPROTOOPT}},
                               ExpectedError{"setsockopt", ENOPROTOOPT}, {"lan1"}}),
    testing::CaseName());

// Sending to the limited broadcast address: one datagram per broadcast
// interface, every interface tried even after a refusal; an error only when
// every send was refused, and then the first refusal's.
struct SendCase {
    const char* name;
    std::vector<int> interfaces;
    std::map<int, int> sendErrno;  // interface index -> errno
    std::vector<int> sentOn;
    std::size_t sentCount;  // what SendDatagram returns when it does not throw
    std::optional<ExpectedError> error;
};

void PrintTo(const SendCase& c, std::ostream* out) { *out << c.name; }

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
        SendCase{"RefusedByBoth", {3, 7}, {{3, ENETUNREACH}, {7, EPERM}}, {3, 7}, 0,
                 ExpectedError{"sendmsg", ENETUNREACH}},
        // With no broadcast interface listed, the route decides.
        SendCase{"NoInterfaceListed", {}, {}, {0}, 1, std::nullopt},
        SendCase{"NoInterfaceListedAndRefused", {}, {{0, ENETUNREACH}}, {0}, 0,
                 ExpectedError{"sendmsg", ENETUNREACH}}),
    testing::CaseName());

// A whole blocking search on the fake. The clock moves on by a whole pause at
// every look, so the run passes its deadlines at once and no test waits.
struct RunCase {
    const char* name;
    std::map<int, int> sendErrno;
    std::vector<Read> reads;
    ExpectedError error;
    std::vector<std::string> captions;
    int readCalls;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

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
    EXPECT_EQ(lengths, (std::vector<std::size_t>{deviceReply("A", 10, 0, 0, 1).size(), 0,
                                                 deviceReply("C", 10, 0, 0, 3).size()}));
    EXPECT_EQ(held, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(calls.readCalls, 2) << "one call for the batch, one that found nothing more";
}

}  // namespace
}  // namespace lumivex
