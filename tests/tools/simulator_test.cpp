// SPDX-License-Identifier: MIT
// The simulator on 127.0.0.1 only, driven one wake-up at a time.
#include "httpanswer.h"
#include "loopback.h"
#include "simulator.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lumivex {
namespace {

// A datagram socket on 127.0.0.1 that plays the discovering side.
class LoopbackClient {
public:
    // Sends from this client's own bound socket, so the simulator sees this client's port as the
    // sender.
    void send(const Datagram& bytes, std::uint16_t port) {
        ASSERT_TRUE(testing::sendToLoopback(bound_.socket, port, bytes.data(), bytes.size()));
    }

    // Every datagram already waiting: loopback delivers within the send call.
    std::vector<Datagram> waiting() {
        // Reads without waiting until recv fails, which is when the queue is empty; each datagram
        // is copied at its true length, so a zero-length datagram comes back as an empty Datagram.
        std::vector<Datagram> datagrams;
        // MaxDatagramLength is room enough for each datagram the simulator sends whole.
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
    // Each client binds its own loopback socket, so two clients have two different ports, which
    // AnswersOnlyTheSenderOfTheRequest relies on.
    testing::LoopbackSocket bound_ = testing::bindLoopback();
};

// The exact discovery request as a Datagram, to send as the client would.
const Datagram Request(DiscoveryRequest.begin(), DiscoveryRequest.end());

class SimulatorTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port; tests learn it from localPort.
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
        // An empty signal set, handed to serveOnce.
        sigset_t mask;
        sigemptyset(&mask);
        ASSERT_TRUE(simulator.serveOnce(&mask));
    }

    // The empty datagram in the middle checks that a zero-length reply is sent too and keeps its
    // place between the others.
    std::vector<Datagram> replies_ = {
        encodeDeviceReply("Roof-AP", {192, 168, 1, 20}), Datagram{}, encodeDeviceReply("Barn", {10, 0, 0, 7})};
};

// answersSent counts answered requests, not datagrams: three replies go out but the count is 1.
TEST_F(SimulatorTest, AnswersARequestWithEveryReplyInOrder) {
    Simulator simulator(loopbackSettings(), nullptr);
    LoopbackClient client;
    client.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_EQ(client.waiting(), replies_);
    EXPECT_EQ(simulator.answersSent(), 1u);
}

// The listening client never sends, so any datagram it gets would mean the answer went somewhere
// other than the sender.
TEST_F(SimulatorTest, AnswersOnlyTheSenderOfTheRequest) {
    Simulator simulator(loopbackSettings(), nullptr);
    LoopbackClient asking;
    LoopbackClient listening;
    asking.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_EQ(asking.waiting().size(), replies_.size());
    EXPECT_TRUE(listening.waiting().empty());
}

// Datagrams of other lengths and contents, including a device reply, all go unanswered; the real
// request sent afterwards is still answered, so the ignored datagrams leave the simulator serving.
TEST_F(SimulatorTest, IgnoresEverythingButTheExactRequest) {
    Simulator simulator(loopbackSettings(), nullptr);
    LoopbackClient client;
    const std::vector<Datagram> hostile = {Datagram{},
                                           Datagram{0x01},
                                           Datagram{0x01, 0x00, 0x00},
                                           Datagram{0x01, 0x00, 0x00, 0x01},
                                           Datagram{0x01, 0x00, 0x00, 0x00, 0x00},
                                           Datagram(MaxDatagramLength, 0x01),
                                           replies_[0]};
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

// Both requests wait before the single wake-up, and both are answered in it: 2 * 3 datagrams and
// an answersSent of 2.
TEST_F(SimulatorTest, EveryRequestGetsItsOwnAnswer) {
    Simulator simulator(loopbackSettings(), nullptr);
    LoopbackClient client;
    client.send(Request, simulator.localPort());
    client.send(Request, simulator.localPort());
    serve(simulator);
    EXPECT_EQ(client.waiting().size(), 2 * replies_.size());
    EXPECT_EQ(simulator.answersSent(), 2u);
}

// With the longest delay allowed, the answer is only scheduled, so nothing has gone out and
// nothing is counted yet.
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
    // Four replies over a 4 ms spread after a 100 ms delay: each reply's offset is index * 4 ms /
    // 4, so they fall due at 100, 101, 102 and 103 ms after the request.
    replies_ = {encodeDeviceReply("A", {10, 0, 0, 1}),
                encodeDeviceReply("B", {10, 0, 0, 2}),
                encodeDeviceReply("C", {10, 0, 0, 3}),
                encodeDeviceReply("D", {10, 0, 0, 4})};
    SimulatorSettings settings = loopbackSettings(Millis{100});
    settings.spread = Millis{4};
    // The request is served with the clock at 1000 s, so each step's time is counted from there.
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
    // The 110 ms step is past both 102 and 103 ms, so both overdue replies go out in one wake-up
    // and still in order.
    const std::vector<Step> steps = {
        {100ms, {replies_[0]}},               // the first at the end of the delay
        {101ms - 1ns, {}},                    // none early
        {101ms, {replies_[1]}},               // one gap of 4 ms / 4 later
        {110ms, {replies_[2], replies_[3]}},  // late ones go at once, in order
    };
    for (const Step& step : steps) {
        now = 1000s + step.at;
        serve(simulator);
        EXPECT_EQ(client.waiting(), step.sent) << "at " << step.at.count() << " ns";
    }
    // Four datagrams over several wake-ups are still one answer.
    EXPECT_EQ(simulator.answersSent(), 1u);
}

// The second simulator asks for the port the first holds; its constructor must throw a SocketError
// naming bind with EADDRINUSE, and FAIL runs only if it does not throw.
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

// Device pages over TCP; the page itself, request bytes to answer bytes, is
// tested in devicepage_test.cpp.

TEST(PageOptionsTest, OptionsKeepTheDevicesForTheirPages) {
    // One named device, one reply in hex, two generated devices and --http: three devices result,
    // the named one first, and four replies, so the hex reply joins the replies without adding a
    // device.
    const std::vector<std::string> arguments = {
        "--device", "Roof-AP,10.77.1.20", "--reply", "01 00", "--devices", "2", "--http"};
    const SimOptions options = parseSimArguments(arguments);
    EXPECT_TRUE(options.settings.http);
    // --http alone listens on port 80.
    EXPECT_EQ(options.settings.httpPort, 80);
    ASSERT_EQ(options.settings.devices.size(), 3u);
    EXPECT_EQ(options.settings.devices[0].name, "Roof-AP");
    EXPECT_EQ(options.settings.devices[0].address, (Ipv4Address{10, 77, 1, 20}));
    EXPECT_EQ(options.settings.devices[1].name, generatedDeviceName(1));
    EXPECT_EQ(options.settings.replies.size(), 4u);
    // A device alone leaves pages off, and --http-port alone turns them on.
    EXPECT_FALSE(parseSimArguments(std::vector<std::string>{"--device", "A,10.0.0.1"}).settings.http);
    const SimOptions port = parseSimArguments(std::vector<std::string>{"--http-port", "8080"});
    EXPECT_TRUE(port.settings.http);
    EXPECT_EQ(port.settings.httpPort, 8080);
    // --http takes no value, so a value after it is a usage error; 65536 is past the largest
    // 16-bit port.
    EXPECT_THROW(parseSimArguments(std::vector<std::string>{"--http", "x"}), UsageError);
    EXPECT_THROW(parseSimArguments(std::vector<std::string>{"--http-port", "65536"}), UsageError);
}

// Device pages on 127.0.0.1.

// A blocking connection to 127.0.0.1 that sends at once and reads without waiting.
class PageClientSocket {
public:
    // The socket is blocking, so connect returns once the system has accepted the connection on
    // the listening socket, before the simulator serves; the outcome is kept for tests to assert.
    explicit PageClientSocket(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_in to = testing::loopbackAddress(port);
        connected_ = ::connect(socket_.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        // MSG_NOSIGNAL keeps a send to a closed connection from raising SIGPIPE; the whole piece
        // must go in one call.
        ASSERT_EQ(::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // What has arrived so far; ended is set once the simulator has closed its side.
    std::string received(bool& ended) {
        // Reads without waiting until nothing is left: a return of 0 is the simulator's orderly
        // close, and an error other than EAGAIN or EWOULDBLOCK also counts as ended; errno is read
        // only when recv returned below 0.
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t length = ::recv(socket_.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (length > 0) {
                text.append(buffer, static_cast<std::size_t>(length));
                continue;
            }
            ended = length == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            return text;
        }
    }

private:
    FileDescriptor socket_;
    bool connected_ = false;
};

std::uint16_t portOf(const std::string& endpoint) {
    return static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.rfind(':') + 1)));
}

class DevicePageServerTest : public ::testing::Test {
protected:
    // An httpPort of 0 lets the system choose each page's port, found through pageAddresses.
    static SimulatorSettings pageSettings(std::uint16_t httpPort, std::vector<SimulatedDevice> devices) {
        SimulatorSettings settings;
        settings.listenAddress = "127.0.0.1";
        settings.port = 0;
        settings.http = true;
        settings.httpPort = httpPort;
        settings.devices = std::move(devices);
        return settings;
    }

    // Serves until the simulator has closed the connection, a bounded number
    // of wake-ups; each is short, because a connected client has a time limit.
    static std::string exchange(Simulator& simulator, PageClientSocket& client) {
        sigset_t mask;
        sigemptyset(&mask);
        std::string text;
        bool ended = false;
        // At most 20 wake-ups, reading after each, stopping as soon as the simulator has closed;
        // EXPECT rather than ASSERT, as this returns a value.
        for (int wake = 0; wake < 20 && !ended; ++wake) {
            EXPECT_TRUE(simulator.serveOnce(&mask));
            text += client.received(ended);
        }
        EXPECT_TRUE(ended) << "the simulator kept the connection open";
        return text;
    }

    // Any path gets the page; the name must appear HTML-escaped, & as &amp;, and once sent the
    // client must be gone from pageClients.
    static void fetchesThePage(Simulator& simulator, std::uint16_t port) {
        PageClientSocket client(port);
        ASSERT_TRUE(client.connected());
        client.send("GET /anything HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const testing::HttpAnswer answer = testing::splitHttpAnswer(exchange(simulator, client));
        EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
        EXPECT_NE(answer.body.find(R"(<h1 id="device-name">Lo &amp; Behold</h1>)"), std::string::npos) << answer.body;
        EXPECT_EQ(simulator.pagesSent(), 1u);
        EXPECT_EQ(simulator.pageClients(), 0u);
    }
};

TEST_F(DevicePageServerTest, ServesThePageOnTheDevicesAddress) {
    std::ostringstream log;
    Simulator simulator(pageSettings(0, {{"Lo & Behold", {127, 0, 0, 1}}}), &log);
    ASSERT_EQ(simulator.pageAddresses().size(), 1u);
    const std::string endpoint = simulator.pageAddresses()[0];
    // The port is read from the address the simulator reports, since it chose the port itself.
    fetchesThePage(simulator, portOf(endpoint));
    EXPECT_NE(log.str().find("serving the page of Lo & Behold on http://" + endpoint + "/\n"), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("sent the page of Lo & Behold to 127.0.0.1:"), std::string::npos) << log.str();
}

// A head that arrives in pieces is answered once, when its last piece is in.
TEST_F(DevicePageServerTest, ARequestInPiecesIsAnsweredOnceComplete) {
    Simulator simulator(pageSettings(0, {{"Lo & Behold", {127, 0, 0, 1}}}), nullptr);
    PageClientSocket client(portOf(simulator.pageAddresses()[0]));
    ASSERT_TRUE(client.connected());
    sigset_t mask;
    sigemptyset(&mask);
    bool ended = false;
    // Without its final CR LF pair the head is incomplete: the last piece leaves it one newline
    // short, so no answer and no close may come yet.
    for (const std::string_view piece : {"GE", "T / HTTP/1.1\r", "\nHost: 127.0.0.1\r\n", "\r"}) {
        client.send(piece);
        ASSERT_TRUE(simulator.serveOnce(&mask));
        EXPECT_EQ(client.received(ended), "") << "answered after " << piece;
        EXPECT_FALSE(ended);
    }
    // This newline completes the blank line that ends the head.
    client.send("\n");
    const testing::HttpAnswer answer = testing::splitHttpAnswer(exchange(simulator, client));
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(simulator.pagesSent(), 1u);
}

TEST_F(DevicePageServerTest, AMalformedRequestIsAnsweredWithAnError) {
    Simulator simulator(pageSettings(0, {{"Near", {127, 0, 0, 1}}}), nullptr);
    PageClientSocket client(portOf(simulator.pageAddresses()[0]));
    ASSERT_TRUE(client.connected());
    // An unsupported HTTP version gets a 400 with an HTTP/1.0 status line, and the connection is
    // then dropped.
    client.send("GET / HTTP/3\r\n");
    EXPECT_EQ(testing::splitHttpAnswer(exchange(simulator, client)).statusLine, "HTTP/1.0 400 Bad Request");
    EXPECT_EQ(simulator.pageClients(), 0u);
}

// The real port, as a browser given "http://ADDRESS" asks; it needs root.
TEST_F(DevicePageServerTest, ServesThePageOnPort80) {
    // Binding port 80 needs root, so without it the test is skipped.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "port 80 needs root";
    }
    // The optional lets the simulator be built inside try yet used after it; only a busy port is a
    // skip, any other socket error fails the test.
    std::optional<Simulator> simulator;
    try {
        simulator.emplace(pageSettings(80, {{"Lo & Behold", {127, 0, 0, 1}}}), nullptr);
    } catch (const SocketError& error) {
        if (error.errorNumber() == EADDRINUSE) {
            GTEST_SKIP() << "something else serves 127.0.0.1:80";
        }
        throw;
    }
    ASSERT_EQ(simulator->pageAddresses(), std::vector<std::string>{"127.0.0.1:80"});
    fetchesThePage(*simulator, 80);
}

TEST_F(DevicePageServerTest, AnAddressOfAnotherHostIsSkippedWithANote) {
    std::ostringstream log;
    // 192.0.2.1 is reserved for documentation: never an address of this host.
    Simulator simulator(pageSettings(0, {{"Far", {192, 0, 2, 1}}, {"Near", {127, 0, 0, 1}}, {"Twin", {127, 0, 0, 1}}}),
                        &log);
    // Far is not an address of this host and Twin repeats Near's address, so only Near gets a
    // page.
    EXPECT_EQ(simulator.pageAddresses().size(), 1u);
    EXPECT_NE(log.str().find("no page for Far: 192.0.2.1 is not an address of this host\n"), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("no page for Twin: 127.0.0.1 serves the page of Near\n"), std::string::npos) << log.str();
}

TEST_F(DevicePageServerTest, WithoutHttpNothingListens) {
    SimulatorSettings settings = pageSettings(0, {{"Near", {127, 0, 0, 1}}});
    // Devices alone open no page listener while http is off.
    settings.http = false;
    Simulator simulator(settings, nullptr);
    EXPECT_TRUE(simulator.pageAddresses().empty());
}

TEST_F(DevicePageServerTest, AnOversizedRequestIsDroppedUnanswered) {
    Simulator simulator(pageSettings(0, {{"Near", {127, 0, 0, 1}}}), nullptr);
    PageClientSocket client(portOf(simulator.pageAddresses()[0]));
    ASSERT_TRUE(client.connected());
    // A head line and MaxPageRequestBytes of padding with no blank line passes the request limit
    // before it can end, so the simulator closes without answering and counts no page.
    client.send("GET / HTTP/1.1\r\nX-Padding: " + std::string(MaxPageRequestBytes, 'a'));
    EXPECT_EQ(exchange(simulator, client), "");
    EXPECT_EQ(simulator.pagesSent(), 0u);
    EXPECT_EQ(simulator.pageClients(), 0u);
}

// The clock is the test's, so the time limit passes without waiting for it.
TEST_F(DevicePageServerTest, AClientThatTakesTooLongIsDropped) {
    using namespace std::chrono_literals;
    // The test's clock, so the time limit can pass in one step.
    Nanos now = 1000s;
    Simulator simulator(pageSettings(0, {{"Near", {127, 0, 0, 1}}}), nullptr, [&now] { return now; });
    PageClientSocket client(portOf(simulator.pageAddresses()[0]));
    ASSERT_TRUE(client.connected());
    client.send("GET / HTTP/1.1\r\n");
    sigset_t mask;
    sigemptyset(&mask);
    ASSERT_TRUE(simulator.serveOnce(&mask));
    bool ended = false;
    EXPECT_EQ(client.received(ended), "");
    EXPECT_FALSE(ended);
    EXPECT_EQ(simulator.pageClients(), 1u);

    // The client connected while the clock read 1000 s; one nanosecond short of
    // PageClientTimeLimit it is kept, and at the full limit it is closed without an answer.
    now += PageClientTimeLimit - 1ns;
    ASSERT_TRUE(simulator.serveOnce(&mask));
    EXPECT_EQ(simulator.pageClients(), 1u) << "dropped early";
    now += 1ns;
    ASSERT_TRUE(simulator.serveOnce(&mask));
    EXPECT_EQ(simulator.pageClients(), 0u);
    EXPECT_EQ(client.received(ended), "");
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace lumivex
