// SPDX-License-Identifier: MIT
// A request that cannot go out anywhere says why, beyond errno; a chosen
// interface that cannot send is passed over while another one can.
#include "fakesocketcalls.h"
#include "replyformat.h"
#include "udpendpoint.h"
#include "casename.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace lumivex {
namespace {

using testing::FakeSocketCalls;

struct ProblemCase : testing::NamedCase {
    std::vector<std::string> chosen;
    std::vector<int> down;
    std::vector<int> withoutIpv4;
    bool interfaceGone;  // lan1 vanishes between the start and the send
    SendProblem problem;
    int errnum;
    std::string interfaceName;
    std::vector<int> sentOn;
};

// The error the request fails with; a default one, and a test failure, when it goes out.
SocketError sendFailure(UdpEndpoint& endpoint) {
    try {
        endpoint.sendDatagram(DiscoveryRequest);
    } catch (const SocketError& error) {
        return error;
    }
    ADD_FAILURE() << "the send did not fail";
    return SocketError("none", 0);
}

class SendProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(SendProblems, TellWhyNothingWentOut) {
    const ProblemCase& c = GetParam();
    FakeSocketCalls calls;
    calls.interfaceNames = {{"lan1", 3}, {"lan2", 7}};
    calls.downInterfaces = c.down;
    calls.interfacesWithoutIpv4 = c.withoutIpv4;
    EndpointSettings settings;
    settings.interfaces = c.chosen;
    UdpEndpoint endpoint(settings, calls);
    if (c.interfaceGone) {
        calls.interfaceNames.erase("lan1");
    }
    if (c.problem == SendProblem::Unknown) {
        EXPECT_EQ(endpoint.sendDatagram(DiscoveryRequest), c.sentOn.size());
    } else {
        const SocketError error = sendFailure(endpoint);
        EXPECT_EQ(error.problem(), c.problem);
        EXPECT_EQ(error.errorNumber(), c.errnum);
        EXPECT_EQ(error.interfaceName(), c.interfaceName);
    }
    EXPECT_EQ(calls.sentOn(), c.sentOn);
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, SendProblems,
    ::testing::Values(
        ProblemCase{
            "ChosenWithoutIpv4", {"lan1"}, {}, {3}, false, SendProblem::NoIpv4Address, EADDRNOTAVAIL, "lan1", {}},
        ProblemCase{"ChosenDown", {"lan1"}, {3}, {}, false, SendProblem::InterfaceDown, ENETDOWN, "lan1", {}},
        ProblemCase{"ChosenGone", {"lan1"}, {}, {}, true, SendProblem::NoSuchInterface, ENODEV, "lan1", {}},
        ProblemCase{
            "FirstProblemNamed", {"lan2", "lan1"}, {7}, {3}, false, SendProblem::InterfaceDown, ENETDOWN, "lan2", {}},
        ProblemCase{"TheUsableOneSends", {"lan1", "lan2"}, {}, {3}, false, SendProblem::Unknown, 0, "", {7}}),
    testing::CaseName());

// With no interface that can broadcast, the limited broadcast follows the
// route; when that fails too, the error says there was no interface to use.
TEST(SendProblems, NoBroadcastInterfaceIsNamed) {
    FakeSocketCalls calls;
    calls.sendErrno = {{0, ENETUNREACH}};
    UdpEndpoint endpoint(EndpointSettings{}, calls);
    const SocketError error = sendFailure(endpoint);
    EXPECT_EQ(error.problem(), SendProblem::NoBroadcastInterface);
    EXPECT_EQ(error.errorNumber(), ENETUNREACH);
    EXPECT_EQ(error.call(), "sendmsg");
}

// A directed host that fails is no matter of broadcast interfaces.
TEST(SendProblems, ADirectedHostFailsWithItsOwnError) {
    FakeSocketCalls calls;
    calls.sendErrno = {{0, EHOSTUNREACH}};
    UdpEndpoint endpoint(EndpointSettings("10.77.1.255", 10001), calls);
    const SocketError error = sendFailure(endpoint);
    EXPECT_EQ(error.problem(), SendProblem::Unknown);
    EXPECT_EQ(error.errorNumber(), EHOSTUNREACH);
}

}  // namespace
}  // namespace lumivex
