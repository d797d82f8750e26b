// SPDX-License-Identifier: MIT
#include "searchnotes.h"

#include "casename.h"

#include "socketerrortext.h"
#include "testbytes.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace lumivex {
namespace {

// The first warning comes from the table holding more devices than its bound of 2, the second from
// the count of dropped replies passed beside the table; with neither, the warnings are empty.
TEST(SearchNotes, AListCutByTheBoundOrByDropsSaysSo) {
    DeviceTable table(nullptr, 2);
    // Three replies from three different addresses, one more than the table's bound.
    for (std::uint8_t n = 1; n <= 3; ++n) {
        table.addReply(testing::bufferWith(testing::deviceReply("AP", 10, 0, 0, n)));
    }
    EXPECT_EQ(incompleteListWarnings(table, 0),
              "lumivex-discover: more than 2 devices answered; only the first 2 are listed\n");
    EXPECT_EQ(incompleteListWarnings(DeviceTable(), 17),
              "lumivex-discover: the system dropped 17 replies that came faster than they were read; "
              "the list may be incomplete\n");
    EXPECT_EQ(incompleteListWarnings(DeviceTable(), 0), "");
}

NetworkInterface interfaceNamed(std::string name, int index, Ipv4Address address, bool up = true) {
    return NetworkInterface{index, std::move(name), {InterfaceNetwork{address, {255, 255, 255, 0}}}, up, true, false};
}

TEST(SearchNotes, NoAnswerNamesWhereTheRequestWent) {
    const InterfaceList interfaces{
        NetworkInterface{1, "lo", {InterfaceNetwork{{127, 0, 0, 1}, {255, 0, 0, 0}}}, true, false, true},
        interfaceNamed("eth0", 2, {10, 0, 0, 5}),
        interfaceNamed("wlan0", 3, {192, 168, 1, 7}),
        interfaceNamed("eth1", 4, {10, 1, 0, 5}, false)};
    EXPECT_EQ(noAnswerNote(EndpointSettings{}, interfaces),
              "lumivex-discover: no device answered on eth0 (10.0.0.5/24) or wlan0 (192.168.1.7/24)\n");
    EndpointSettings chosen;
    chosen.interfaces = {"wlan0"};
    EXPECT_EQ(noAnswerNote(chosen, interfaces), "lumivex-discover: no device answered on wlan0 (192.168.1.7/24)\n");
    EndpointSettings hosts;
    hosts.hosts = {"10.77.1.255", "10.77.2.255", "255.255.255.255"};
    EXPECT_EQ(noAnswerNote(hosts, {interfaceNamed("eth0", 2, {10, 0, 0, 5})}),
              "lumivex-discover: no device answered on eth0 (10.0.0.5/24), at 10.77.1.255 or at 10.77.2.255\n");
    EXPECT_EQ(noAnswerNote(EndpointSettings{}, {}), "lumivex-discover: no device answered\n");
}

// One send or read failure and the first line expected in its text.
struct FailureCase : testing::NamedCase {
    SocketError error;
    std::string firstLine;
};

class SearchFailure : public ::testing::TestWithParam<FailureCase> {};

// The text is the program-prefixed cause on its first line, then the system's own wording from
// socketErrorText on the rest.
TEST_P(SearchFailure, NamesTheProgramAndTheCauseBesideTheSystemsText) {
    const std::string text = searchFailureText(GetParam().error);
    EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().firstLine);
    // Taking everything after the first newline also checks that exactly one trailing newline
    // follows the system's text.
    EXPECT_EQ(text.substr(text.find('\n') + 1), socketErrorText(GetParam().error) + "\n");
}

// Errors that carry a SendProblem name the interface involved; errors without one fall back to a
// short line, such as naming the failed call.
INSTANTIATE_TEST_SUITE_P(
    Causes, SearchFailure,
    ::testing::Values(
        FailureCase{"NoBroadcastInterface",
                    SocketError("sendmsg", ENETUNREACH, SendProblem::NoBroadcastInterface),
                    "lumivex-discover: cannot send the request: no interface has an IPv4 broadcast address"},
        FailureCase{"NoSuchInterface",
                    SocketError("sendmsg", ENODEV, SendProblem::NoSuchInterface, "eth9"),
                    "lumivex-discover: cannot send the request: interface 'eth9' does not exist"},
        FailureCase{"InterfaceDown",
                    SocketError("sendmsg", ENETDOWN, SendProblem::InterfaceDown, "eth1"),
                    "lumivex-discover: cannot send the request: interface 'eth1' is down"},
        FailureCase{"NoIpv4Address",
                    SocketError("sendmsg", EADDRNOTAVAIL, SendProblem::NoIpv4Address, "wlan0"),
                    "lumivex-discover: cannot send the request: interface 'wlan0' has no IPv4 address"},
        FailureCase{"ReadFailed", SocketError("recvmmsg", ENOMEM), "lumivex-discover: recvmmsg failed"},
        FailureCase{"NoSocket", SocketError("socket", EMFILE), "lumivex-discover: no socket"}),
    testing::CaseName());

}  // namespace
}  // namespace lumivex
