// SPDX-License-Identifier: MIT
#include "watchdiff.h"

#include "casename.h"
#include "devicetable.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumivex {
namespace {

// A device as one search saw it. `json` stands in for deviceJson's object:
// a label that tells duplicates apart in the expected events, and that the
// diff must never compare (it holds answeredMs and the sender's port).
struct Seen {
    // Stands in for the device's JSON object, so the diff must ignore it; the expected events name
    // it, which tells apart devices whose compared members are equal.
    std::string label;
    std::string name;
    std::string address;
    // Goes into fields under type 7, so changing it changes only the field list and keeps the name
    // and address.
    std::string serial = "01";  // a field of type 7
    std::string interfaceName = "eth0";
    // Defaults to one known sender for every device; the cases reset it or swap it to test an
    // unknown or different sender.
    std::optional<Ipv4Address> sender = Ipv4Address{10, 0, 0, 9};
    Reachability reachability = Reachability::ThisNetwork;

    // Builds the fields from the same address and name as the top-level members (types 2 and 12),
    // so a rename or move also changes the field list.
    WatchedDevice watched() const {
        WatchedDevice device;
        device.name = name;
        device.address = address;
        device.fields = {{2, address}, {7, serial}, {12, name}};
        device.interfaceName = interfaceName;
        device.sender = sender;
        device.reachability = reachability;
        device.json = label;
        return device;
    }
};

// Keeps input order, so each event index points at the same position in the Seen list the case
// wrote.
std::vector<WatchedDevice> search(const std::vector<Seen>& devices) {
    std::vector<WatchedDevice> watched;
    std::transform(
        devices.begin(), devices.end(), std::back_inserter(watched), [](const Seen& d) { return d.watched(); });
    return watched;
}

// "found A1", in order: what a reader of the events sees.
std::vector<std::string> described(const std::vector<WatchEvent>& events, const std::vector<WatchedDevice>& previous,
                                   const std::vector<WatchedDevice>& current) {
    std::vector<std::string> out;
    for (const WatchEvent& event : events) {
        // Lost events index the previous search and the other kinds index the current one; at()
        // throws on a bad index, which fails the test instead of reading past the end.
        const auto& list = event.kind == WatchEventKind::Lost ? previous : current;
        out.push_back(std::string(watchEventName(event.kind)) + " " + list.at(event.index).json);
    }
    return out;
}

struct DiffCase : testing::NamedCase {
    std::vector<Seen> previous;
    std::vector<Seen> current;
    // Expected lines in the exact order diffSearches must emit them, formatted by described.
    std::vector<std::string> events;
};

class WatchDiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(WatchDiffTest, ReportsFoundAndChangedInDeviceOrderThenLost) {
    const DiffCase& c = GetParam();
    const std::vector<WatchedDevice> previous = search(c.previous);
    const std::vector<WatchedDevice> current = search(c.current);
    EXPECT_EQ(described(diffSearches(previous, current), previous, current), c.events);
}

// Each of A to D has its own name and address, so none of them pairs with another.
const Seen A{"A", "Roof-AP", "10.0.0.1"};
const Seen B{"B", "Barn", "10.0.0.2"};
const Seen C{"C", "Gate", "10.0.0.3"};
const Seen D{"D", "Dock", "10.0.0.4"};

// Takes the device by value, so the shared constants stay unchanged.
Seen with(Seen device, const std::string& label, void (*change)(Seen&)) {
    device.label = label;
    change(device);
    return device;
}

// Only the label differs, so an empty result shows that json is never compared.
const Seen AOtherTime = with(A, "A-later", [](Seen&) {});
const Seen AOtherInterface = with(A, "A-eth1", [](Seen& d) { d.interfaceName = "eth1"; });
const Seen AInterfaceGone = with(A, "A-nowhere", [](Seen& d) { d.interfaceName.clear(); });
const Seen AOtherSender = with(A, "A-via", [](Seen& d) { d.sender = Ipv4Address{10, 0, 0, 254}; });
const Seen ASenderUnknown = with(A, "A-unknown-sender", [](Seen& d) { d.sender.reset(); });
const Seen AUnreachable = with(A, "A-other-network", [](Seen& d) { d.reachability = Reachability::OtherNetwork; });
const Seen AOtherField = with(A, "A-serial", [](Seen& d) { d.serial = "02"; });
// Moving or renaming is expected to give found plus lost, not changed, because the pairing needs
// name and address to match.
const Seen AMoved = with(A, "A-moved", [](Seen& d) { d.address = "10.0.0.99"; });
const Seen ARenamed = with(A, "A-renamed", [](Seen& d) { d.name = "Roof-AP2"; });
// Two devices of one name and address whose other fields differ.
const Seen ATwin = with(A, "A-twin", [](Seen& d) { d.serial = "03"; });
// Sets both members in one lambda so that the twin differs from A in serial and from ATwin in
// interface.
const Seen ATwinChanged = with(A, "A-twin-eth1", [](Seen& d) {
    d.serial = "03";
    d.interfaceName = "eth1";
});

// The duplicate cases show that an exact match pairs first: in the changed-twin case, A pairs with
// A, and ATwinChanged can only take the leftover ATwin. When two become one, AOtherField pairs
// with A and the twin is lost.
INSTANTIATE_TEST_SUITE_P(
    Table, WatchDiffTest,
    ::testing::Values(
        DiffCase{"NothingEver", {}, {}, {}},
        DiffCase{"FirstSearchFindsAll", {}, {A, B, C}, {"found A", "found B", "found C"}},
        DiffCase{"Unchanged", {A, B}, {A, B}, {}}, DiffCase{"UnchangedInAnotherOrder", {A, B}, {B, A}, {}},
        DiffCase{"AnswerTimeAndSenderPortAreNotCompared", {A}, {AOtherTime}, {}},
        DiffCase{"AllLostInPreviousOrder", {C, A, B}, {}, {"lost C", "lost A", "lost B"}},
        DiffCase{"SomeLost", {A, B, C}, {B}, {"lost A", "lost C"}},
        DiffCase{"FoundAmongKnown", {A, C}, {A, B, C}, {"found B"}},
        DiffCase{"OtherInterface", {A}, {AOtherInterface}, {"changed A-eth1"}},
        DiffCase{"InterfaceGone", {A}, {AInterfaceGone}, {"changed A-nowhere"}},
        DiffCase{"OtherSenderAddress", {A}, {AOtherSender}, {"changed A-via"}},
        DiffCase{"SenderNoLongerKnown", {A}, {ASenderUnknown}, {"changed A-unknown-sender"}},
        DiffCase{"OtherReachability", {A}, {AUnreachable}, {"changed A-other-network"}},
        DiffCase{"OtherField", {A}, {AOtherField}, {"changed A-serial"}},
        DiffCase{"SameNameOtherAddress", {A}, {AMoved}, {"found A-moved", "lost A"}},
        DiffCase{"SameAddressOtherName", {A}, {ARenamed}, {"found A-renamed", "lost A"}},
        DiffCase{"FoundAndChangedInDeviceOrderThenLost",
                 {A, B, C},
                 {D, AOtherInterface, B},
                 {"found D", "changed A-eth1", "lost C"}},
        DiffCase{"DuplicatesUnchangedInAnyOrder", {A, ATwin}, {ATwin, A}, {}},
        DiffCase{"DuplicateLost", {A, ATwin}, {ATwin}, {"lost A"}},
        DiffCase{"DuplicateFound", {ATwin}, {A, ATwin}, {"found A"}},
        DiffCase{"DuplicateChangedPairsWithTheUnpairedOne", {A, ATwin}, {ATwinChanged, A}, {"changed A-twin-eth1"}},
        DiffCase{"TwoOfOneBecomeOne", {A, ATwin}, {AOtherField}, {"changed A-serial", "lost A-twin"}}),
    testing::CaseName());

TEST(WatchEventLine, WrapsTheDeviceObjectWithTheEvent) {
    // The labels are JSON text, so the expected line shows json spliced in verbatim as the device
    // value.
    const std::vector<WatchedDevice> previous = search({with(A, "{\"name\": \"old\"}", [](Seen&) {})});
    const std::vector<WatchedDevice> current = search({with(B, "{\"name\": \"new\"}", [](Seen&) {})});
    // Found and Changed read index 0 of current and Lost reads index 0 of previous, so the two
    // "name" values show which list was used; each line ends in a newline.
    EXPECT_EQ(watchEventLine({WatchEventKind::Found, 0}, previous, current),
              "{\"event\": \"found\", \"device\": {\"name\": \"new\"}}\n");
    EXPECT_EQ(watchEventLine({WatchEventKind::Changed, 0}, previous, current),
              "{\"event\": \"changed\", \"device\": {\"name\": \"new\"}}\n");
    EXPECT_EQ(watchEventLine({WatchEventKind::Lost, 0}, previous, current),
              "{\"event\": \"lost\", \"device\": {\"name\": \"old\"}}\n");
}

// From real tables: what watchedDevices keeps decides what counts as a change.
struct ArrivalCase : testing::NamedCase {
    // Arrival for the second search; the first always uses FirstArrival.
    Arrival later;
    // Whether a single Changed event at index 0 is expected, or no events at all.
    bool changed;
};

class WatchedArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

const Arrival FirstArrival{2, {10, 77, 1, 20}, 10001, Millis{40}};

// Copies FirstArrival and applies one edit, so each case differs from the first search in exactly
// the member it names.
Arrival changedArrival(void (*change)(Arrival&)) {
    Arrival arrival = FirstArrival;
    change(arrival);
    return arrival;
}

TEST_P(WatchedArrivalTest, ChangesOnlyWithWhatTheDeviceShowsOtherThanItsTimeAndPort) {
    const InterfaceList interfaces = {
        {2, "eth0", {{{10, 77, 1, 1}, {255, 255, 255, 0}}}},
        {3, "eth1", {{{192, 168, 9, 1}, {255, 255, 255, 0}}}},
        {4, "eth2", {{{10, 77, 1, 2}, {255, 255, 255, 0}}}},
    };
    const Datagram reply = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const DeviceTable first = testing::tableOf({reply}, {FirstArrival});
    const DeviceTable later = testing::tableOf({reply}, {GetParam().later});
    // Checks that tableOf kept the one reply in each table, so index 0 below is that device.
    EXPECT_EQ(first.count(), 1u);
    EXPECT_EQ(later.count(), 1u);
    const std::vector<WatchedDevice> previous = watchedDevices(first, interfaces);
    const std::vector<WatchedDevice> current = watchedDevices(later, interfaces);
    ASSERT_EQ(current.size(), 1u);
    // The watched json is the full deviceJson output, which can hold time and port, yet the Same,
    // LaterAnswer and OtherSenderPort cases still expect no event.
    EXPECT_EQ(current[0].json, deviceJson(later, 0, interfaces));
    const std::vector<WatchEvent> expected =
        GetParam().changed ? std::vector<WatchEvent>{{WatchEventKind::Changed, 0}} : std::vector<WatchEvent>{};
    EXPECT_EQ(diffSearches(previous, current), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatchedArrivalTest,
    ::testing::Values(
        ArrivalCase{"Same", FirstArrival, false},
        ArrivalCase{"LaterAnswer", changedArrival([](Arrival& a) { a.answeredAfter = Millis{900}; }), false},
        ArrivalCase{"OtherSenderPort", changedArrival([](Arrival& a) { a.senderPort = 40000; }), false},
        ArrivalCase{"OtherSenderAddress",
                    changedArrival([](Arrival& a) {
                        // Same network as the device but another host, so only the sender address
                        // differs.
                        a.sender = {10, 77, 1, 21};
                    }),
                    true},
        ArrivalCase{"SenderNotKnown", changedArrival([](Arrival& a) { a.senderPort = 0; }), true},
        // eth1 is another interface and not the device's network: two members differ, one event.
        ArrivalCase{"OtherInterface", changedArrival([](Arrival& a) { a.interfaceIndex = 3; }), true},
        ArrivalCase{"OtherInterfaceOnTheSameNetwork", changedArrival([](Arrival& a) { a.interfaceIndex = 4; }), true},
        ArrivalCase{"InterfaceNotKnown", changedArrival([](Arrival& a) { a.interfaceIndex = 0; }), true}),
    testing::CaseName());

TEST(WatchedDevices, ComparesTheRepliesFields) {
    // With no interfaces, neither search can resolve an interface, so only the reply's fields
    // differ between the two tables.
    const InterfaceList none;
    const Datagram plain = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    // Adds a type-7 field to an otherwise identical reply with the same arrival, so any event must
    // come from the field list.
    const Datagram withSerial = encodeDeviceReply("Roof-AP", {10, 77, 1, 20}, testing::field(7, {0xbe, 0xef}));
    const DeviceTable first = testing::tableOf({plain}, {FirstArrival});
    const DeviceTable second = testing::tableOf({withSerial}, {FirstArrival});
    EXPECT_EQ(first.count(), 1u);
    EXPECT_EQ(second.count(), 1u);
    const std::vector<WatchedDevice> previous = watchedDevices(first, none);
    const std::vector<WatchedDevice> current = watchedDevices(second, none);
    EXPECT_EQ(diffSearches(previous, current), (std::vector<WatchEvent>{{WatchEventKind::Changed, 0}}));
}

}  // namespace
}  // namespace lumivex
