// SPDX-License-Identifier: MIT
// The facts of a search beside its devices, which both programs word: the
// joining of places, an incomplete list, and names as they may be shown.
#include "searchfacts.h"

#include "casename.h"
#include "testbytes.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace lumivex {
namespace {

struct JoinCase : testing::NamedCase {
    std::vector<std::string> places;
    std::string orWord;
    std::string joined;
};

class JoinedPlaces : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinedPlaces, CommasAndTheWordForOrBeforeTheLast) {
    EXPECT_EQ(joinedAlternatives(GetParam().places, GetParam().orWord), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(Lists, JoinedPlaces,
                         ::testing::Values(JoinCase{"None", {}, "or", ""},
                                           JoinCase{"One", {"eth0 (10.0.0.5/24)"}, "or", "eth0 (10.0.0.5/24)"},
                                           JoinCase{"Two", {"A", "B"}, "or", "A or B"},
                                           JoinCase{"Three", {"A", "B", "at 10.0.0.9"}, "or", "A, B or at 10.0.0.9"},
                                           JoinCase{"Translated", {"A", "B", "C", "D"}, "oder", "A, B, C oder D"}),
                         testing::CaseName());

TEST(IncompleteList, TellsTheLimitOnlyWhenItWasReached) {
    DeviceTable table(nullptr, 2);
    table.addReply(testing::bufferWith(testing::deviceReply("AP", 10, 0, 0, 1)));
    table.addReply(testing::bufferWith(testing::deviceReply("AP", 10, 0, 0, 2)));
    EXPECT_FALSE(incompleteList(table, 0).incomplete());
    table.addReply(testing::bufferWith(testing::deviceReply("AP", 10, 0, 0, 3)));
    const IncompleteList cut = incompleteList(table, 0);
    EXPECT_TRUE(cut.incomplete());
    EXPECT_EQ(cut.tableLimit, 2U);
    const IncompleteList dropped = incompleteList(DeviceTable(), 17);
    EXPECT_TRUE(dropped.incomplete());
    EXPECT_EQ(dropped.tableLimit, 0U);
    EXPECT_EQ(dropped.droppedDatagrams, 17U);
}

// A name is the system's or a user's bytes: a control character in it must
// not reach a terminal or a label as it is.
TEST(ShownNames, ControlCharactersAreNotShownAsThemselves) {
    const SocketError error("sendmsg", ENETDOWN, SendProblem::InterfaceDown, "eth\x1b[2J1");
    EXPECT_EQ(shownInterfaceName(error).find('\x1b'), std::string::npos);
    EndpointSettings chosen;
    chosen.interfaces = {"wl\tan"};
    const InterfaceList interfaces{
        NetworkInterface{3, "wl\tan", {InterfaceNetwork{{192, 168, 1, 7}, {255, 255, 255, 0}}}, true, true, false}};
    const std::vector<std::string> places = shownRequestPlaces(chosen, interfaces);
    ASSERT_EQ(places.size(), 1U);
    EXPECT_EQ(places.front().find('\t'), std::string::npos);
    EXPECT_NE(places.front().find("(192.168.1.7/24)"), std::string::npos);
}

}  // namespace
}  // namespace lumivex
