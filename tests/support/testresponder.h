// SPDX-License-Identifier: MIT
// A device stand-in on 127.0.0.1 for the window tests: it answers the
// discovery requests that wait in its socket with canned replies, when the
// test says so, so that nothing depends on the event loop's timing.
#pragma once

#include "discoveryrun.h"
#include "endpointfeed.h"
#include "replyformat.h"
#include "testbytes.h"
#include "udpendpoint.h"
#include "watchcycle.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The window tests name datagrams as the discovery tests do.
using lumivex::testing::Bytes;

// A reply with a name field and an address field, as a device sends it.
using lumivex::encodeDeviceReply;

class TestResponder {
public:
    TestResponder();

    lumivex::EndpointSettings destination() const;
    void setReplies(std::vector<Bytes> replies) { replies_ = std::move(replies); }

    // Answers every request waiting now; returns how many replies it sent.
    int answerRequests();
    int requestsSeen() const { return requestsSeen_; }
    std::uint16_t lastSenderPort() const { return lastSenderPort_; }

private:
    lumivex::FileDescriptor socket_;
    std::uint16_t port_ = 0;
    std::vector<Bytes> replies_;
    int requestsSeen_ = 0;
    std::uint16_t lastSenderPort_ = 0;
};

// Waits, up to two seconds, for a datagram at the endpoint. Loopback hands
// a datagram over within the send; this only guards against a late one, and
// is no pause when they are there.
void waitForReplies(const lumivex::UdpEndpoint& endpoint);

// The clock the window's search is measured on; tests move it by hand.
struct TestClock {
    lumivex::Millis now{100000};
    // The wall clock of a watch moves with it, from this moment.
    lumivex::SystemTime wallAtZero = std::chrono::sys_days{std::chrono::December / 13 / 2026} + std::chrono::hours{10};

    lumivex::MonotonicClock function() {
        return [this] { return now; };
    }
    std::function<lumivex::WatchTime()> watchClock() {
        return [this] { return lumivex::WatchTime{now, wallAtZero + now}; };
    }
};
