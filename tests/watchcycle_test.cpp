// SPDX-License-Identifier: MIT
// The watch on a test clock: which devices of two searches are the same one,
// when a device is lost and forgotten, and when the next search is due.
#include "watchcycle.h"
#include "watchevents.h"

#include "casename.h"
#include "discoveryrun.h"
#include "recordinglistener.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace lumivex {
namespace {

using namespace std::chrono_literals;

const InterfaceList Interfaces = {
    {2, "eth0", {{{10, 0, 0, 1}, {255, 255, 255, 0}}}},
    {3, "eth1", {{{192, 168, 9, 1}, {255, 255, 255, 0}}}},
};
constexpr int GoneInterface = 9;

// A device as one search saw it; the label names it in the expected events.
struct Seen {
    std::string label;
    std::string name;
    Ipv4Address address;
    std::uint8_t serial = 1;  // a field of type 7
    int interfaceIndex = 2;
    Ipv4Address sender{10, 0, 0, 9};
    std::uint16_t senderPort = 10001;  // 0: the sender is not known
    Millis answeredAfter{40};

    Datagram reply() const { return encodeDeviceReply(name, address, testing::field(7, {serial})); }
    Arrival arrival() const { return {interfaceIndex, sender, senderPort, answeredAfter}; }
};

DeviceTable tableOf(const std::vector<Seen>& devices) {
    std::vector<Datagram> replies;
    std::vector<Arrival> arrivals;
    for (const Seen& device : devices) {
        replies.push_back(device.reply());
        arrivals.push_back(device.arrival());
    }
    return testing::tableOf(replies, arrivals);
}

Seen with(Seen device, const std::string& label, void (*change)(Seen&)) {
    device.label = label;
    change(device);
    return device;
}

const Seen A{"A", "Roof-AP", {10, 0, 0, 1}};
const Seen B{"B", "Barn", {10, 0, 0, 2}};
const Seen C{"C", "Gate", {10, 0, 0, 3}};
const Seen D{"D", "Dock", {10, 0, 0, 4}};
const Seen AOtherTime = with(A, "A-later", [](Seen& d) {
    d.answeredAfter = 900ms;
    d.senderPort = 40000;
});
const Seen AOtherInterface = with(A, "A-eth1", [](Seen& d) { d.interfaceIndex = 3; });
const Seen AInterfaceUnknown = with(A, "A-unknown-interface", [](Seen& d) { d.interfaceIndex = 0; });
const Seen AOtherSender = with(A, "A-via", [](Seen& d) { d.sender = {10, 0, 0, 254}; });
const Seen ASenderUnknown = with(A, "A-unknown-sender", [](Seen& d) {
    d.sender = {};
    d.senderPort = 0;
});
const Seen AOtherField = with(A, "A-serial", [](Seen& d) { d.serial = 2; });
const Seen AMoved = with(A, "A-moved", [](Seen& d) { d.address = {10, 0, 0, 99}; });
const Seen ARenamed = with(A, "A-renamed", [](Seen& d) { d.name = "Roof-AP2"; });
// Two devices of one name and address whose other fields differ.
const Seen ATwin = with(A, "A-twin", [](Seen& d) { d.serial = 3; });
const Seen ATwinChanged = with(A, "A-twin-eth1", [](Seen& d) {
    d.serial = 3;
    d.interfaceIndex = 3;
});

// A watch on a test clock: each search takes two seconds.
class TestWatch {
public:
    explicit TestWatch(WatchSettings settings = {}) : cycle(settings) {}

    WatchTime at(Millis steady) const { return {steady, SystemTime{} + 1'800'000'000s + steady}; }

    // With a share, the search's devices are paired that many steps at a
    // time, as the window pairs a large search over turns of its loop.
    std::vector<WatchReport> search(const std::vector<Seen>& devices, const InterfaceList& interfaces = Interfaces) {
        now += cycle.timeUntilNextSearch(now).value_or(0ms);
        cycle.searchStarted(at(now));
        now += 2s;
        const DeviceTable table = tableOf(devices);
        if (share == 0) {
            return cycle.searchEnded(at(now), table, interfaces);
        }
        AnswerPairing pairing(cycle, table, interfaces);
        while (!pairing.advance(share)) {}
        return cycle.searchEnded(at(now), std::move(pairing));
    }

    // "found A", in order, each device named by the label of the one seen.
    std::vector<std::string> told(const std::vector<Seen>& devices, const std::vector<Seen>& known = {}) {
        std::vector<Seen> everyone = devices;
        everyone.insert(everyone.end(), known.begin(), known.end());
        everyone.insert(everyone.end(), seenBefore.begin(), seenBefore.end());
        seenBefore = devices;
        std::vector<std::string> lines;
        for (const WatchReport& report : search(devices)) {
            std::string label = "?";
            for (const Seen& seen : everyone) {
                const DeviceTable table = tableOf({seen});
                if (sameProperties(deviceFacts(table, 0, Interfaces), report.device)) {
                    label = seen.label;
                    break;
                }
            }
            lines.push_back(std::string(watchEventName(report.kind)) + " " + label);
        }
        return lines;
    }

    WatchCycle cycle;
    Millis now{0};
    std::vector<Seen> seenBefore;
    std::size_t share = 0;  // 0: each search's end in one go
};

using Lines = std::vector<std::string>;

struct PairingCase : testing::NamedCase {
    std::vector<Seen> previous;
    std::vector<Seen> current;
    Lines events;
};

class WatchPairingTest : public ::testing::TestWithParam<PairingCase> {};

// With lost-after 1, each search is compared with the one before it; in
// one go, or paired a step or a few at a time.
TEST_P(WatchPairingTest, ReportsFoundAndChangedInSearchOrderThenLost) {
    const PairingCase& c = GetParam();
    for (const std::size_t share : {0, 1, 3}) {
        SCOPED_TRACE(share);
        TestWatch watch({.lostAfter = 1});
        watch.share = share;
        watch.told(c.previous);
        EXPECT_EQ(watch.told(c.current), c.events);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatchPairingTest,
    ::testing::Values(
        PairingCase{"NothingEver", {}, {}, {}},
        PairingCase{"FirstSearchFindsAll", {}, {A, B, C}, {"found A", "found B", "found C"}},
        PairingCase{"Unchanged", {A, B}, {A, B}, {}}, PairingCase{"UnchangedInAnotherOrder", {A, B}, {B, A}, {}},
        PairingCase{"AnswerTimeAndSenderPortAreNotCompared", {A}, {AOtherTime}, {}},
        PairingCase{"AllLostInTheOrderKnown", {C, A, B}, {}, {"lost C", "lost A", "lost B"}},
        PairingCase{"SomeLost", {A, B, C}, {B}, {"lost A", "lost C"}},
        PairingCase{"FoundAmongKnown", {A, C}, {A, B, C}, {"found B"}},
        PairingCase{"OtherInterface", {A}, {AOtherInterface}, {"changed A-eth1"}},
        PairingCase{"InterfaceNoLongerKnown", {A}, {AInterfaceUnknown}, {"changed A-unknown-interface"}},
        PairingCase{"OtherSenderAddress", {A}, {AOtherSender}, {"changed A-via"}},
        PairingCase{"SenderNoLongerKnown", {A}, {ASenderUnknown}, {"changed A-unknown-sender"}},
        PairingCase{"OtherField", {A}, {AOtherField}, {"changed A-serial"}},
        PairingCase{"SameNameOtherAddress", {A}, {AMoved}, {"found A-moved", "lost A"}},
        PairingCase{"SameAddressOtherName", {A}, {ARenamed}, {"found A-renamed", "lost A"}},
        PairingCase{"FoundAndChangedInSearchOrderThenLost",
                    {A, B, C},
                    {D, AOtherInterface, B},
                    {"found D", "changed A-eth1", "lost C"}},
        PairingCase{"DuplicatesUnchangedInAnyOrder", {A, ATwin}, {ATwin, A}, {}},
        PairingCase{"DuplicateLost", {A, ATwin}, {ATwin}, {"lost A"}},
        PairingCase{"DuplicateFound", {ATwin}, {A, ATwin}, {"found A"}},
        PairingCase{"DuplicateChangedPairsWithTheUnpairedOne", {A, ATwin}, {ATwinChanged, A}, {"changed A-twin-eth1"}},
        PairingCase{"TwoOfOneBecomeOne", {A, ATwin}, {AOtherField}, {"changed A-serial", "lost A-twin"}}),
    testing::CaseName());

// Two devices that share a name and address and answer in swapped order
// stay two devices, each with its own facts, none lost.
TEST(WatchCycle, TwinsInSwappedOrderKeepTheirOwnFacts) {
    TestWatch watch;
    watch.search({A, ATwin});
    const std::uint64_t first = watch.cycle.devices()[0].id;
    const std::uint64_t second = watch.cycle.devices()[1].id;
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(watch.search({ATwin, A}).empty());
        EXPECT_TRUE(watch.search({A, ATwin}).empty());
    }
    const std::vector<KnownDevice>& known = watch.cycle.devices();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].id, first);
    EXPECT_EQ(known[1].id, second);
    EXPECT_EQ(known[0].device.record, tableOf({A}).device(0));
    EXPECT_EQ(known[1].device.record, tableOf({ATwin}).device(0));
    EXPECT_EQ(watch.cycle.status().answering, 2u);
}

// A device missing lost-after searches in a row is lost, not before; its
// state tells how many it missed, and since when it is lost.
TEST(WatchCycle, LostAfterOneToTen) {
    for (int lostAfter = 1; lostAfter <= MaxLostAfter; ++lostAfter) {
        SCOPED_TRACE(lostAfter);
        TestWatch watch({.lostAfter = lostAfter, .forgetAfter = std::nullopt});
        watch.search({A, B});
        for (int missed = 1; missed < lostAfter; ++missed) {
            EXPECT_TRUE(watch.search({A}).empty());
            const KnownDevice& barn = watch.cycle.devices()[1];
            EXPECT_EQ(barn.state, DeviceState::Missing);
            EXPECT_EQ(barn.missed, missed);
        }
        const std::vector<WatchReport> reports = watch.search({A});
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, WatchEventKind::Lost);
        EXPECT_EQ(reports[0].device.name, "Barn");
        EXPECT_EQ(reports[0].time, watch.at(watch.now).wall);
        const KnownDevice& barn = watch.cycle.devices()[1];
        EXPECT_EQ(barn.state, DeviceState::Lost);
        EXPECT_EQ(barn.lostSince, watch.at(watch.now).wall);
        EXPECT_TRUE(watch.search({A}).empty());  // lost once, not again
        EXPECT_EQ(watch.cycle.status().lost, 1u);
    }
}

TEST(WatchCycle, OneMissIsForgivenByDefault) {
    TestWatch watch;
    EXPECT_EQ(watch.told({A, B}), (Lines{"found A", "found B"}));
    EXPECT_EQ(watch.told({A}), Lines{});
    EXPECT_EQ(watch.told({A, B}), Lines{});
    EXPECT_EQ(watch.told({A}), Lines{});
    EXPECT_EQ(watch.told({A}, {B}), Lines{"lost B"});
    EXPECT_EQ(watch.told({A, B}), Lines{"found B"});
}

// A lost device that answers again is found again, as the same device while
// it is known; forgotten, it is a new one.
TEST(WatchCycle, FoundAgainAfterLostAndForgottenAfterForgetAfter) {
    TestWatch watch({.lostAfter = 1, .forgetAfter = 60s});
    watch.search({A, B});
    const std::uint64_t barn = watch.cycle.devices()[1].id;
    const SystemTime firstSeen = watch.cycle.devices()[1].firstAnswered;
    EXPECT_EQ(watch.search({A}).size(), 1u);
    const std::vector<WatchReport> again = watch.search({A, B});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].kind, WatchEventKind::Found);
    EXPECT_EQ(watch.cycle.devices()[1].id, barn);
    EXPECT_EQ(watch.cycle.devices()[1].firstAnswered, firstSeen);
    EXPECT_EQ(watch.cycle.devices()[1].lastAnswered, watch.at(watch.now).wall);

    watch.search({A});  // lost again
    const SystemTime lostAt = watch.at(watch.now).wall;
    EXPECT_EQ(watch.cycle.forgetLost(lostAt + 59s), 0u);
    EXPECT_EQ(watch.cycle.devices().size(), 2u);
    EXPECT_EQ(watch.cycle.forgetLost(lostAt + 60s), 1u);
    ASSERT_EQ(watch.cycle.devices().size(), 1u);
    watch.search({A, B});
    EXPECT_NE(watch.cycle.devices()[1].id, barn);
}

// A lost device is forgotten the moment it has been lost forget-after long,
// not a moment later: at a search's end as by forgetLost.
struct ForgetCase : testing::NamedCase {
    std::chrono::seconds forgetAfter;
    Millis sinceLost;  // when forgetLost is asked, after the device was lost
    bool forgotten;    // by then
};

class ForgettingAtItsMoment : public ::testing::TestWithParam<ForgetCase> {};

TEST_P(ForgettingAtItsMoment, ByForgetLost) {
    const ForgetCase& c = GetParam();
    TestWatch watch({.lostAfter = 1, .forgetAfter = c.forgetAfter});
    watch.search({A, B});
    watch.search({A});
    const SystemTime lostAt = *watch.cycle.devices()[1].lostSince;
    EXPECT_EQ(watch.cycle.forgetLost(lostAt + c.sinceLost), c.forgotten ? 1u : 0u);
    EXPECT_EQ(watch.cycle.devices().size(), c.forgotten ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Moments, ForgettingAtItsMoment,
                         ::testing::Values(ForgetCase{"AMomentBefore", 5s, 4999ms, false},
                                           ForgetCase{"ExactlyThen", 5s, 5000ms, true},
                                           ForgetCase{"Later", 5s, 5001ms, true},
                                           ForgetCase{"NotYetAtTheNextEnd", 6s, 5000ms, false}),
                         testing::CaseName());

// Searches end five seconds apart on the test watch: the next end comes
// exactly 5 s after the device was lost.
TEST(WatchCycle, ForgetsAtTheEndOfTheSearchThatReachesForgetAfter) {
    for (const auto& [forgetAfter, forgotten] : {std::pair{5s, true}, std::pair{6s, false}}) {
        TestWatch watch({.lostAfter = 1, .forgetAfter = forgetAfter});
        watch.search({A, B});
        watch.search({A});
        const SystemTime lostAt = *watch.cycle.devices()[1].lostSince;
        watch.search({A});
        ASSERT_EQ(watch.at(watch.now).wall - lostAt, 5s);
        EXPECT_EQ(watch.cycle.devices().size(), forgotten ? 1u : 2u) << "forget after " << forgetAfter.count() << " s";
    }
}

// The watch's count of dropped datagrams is over every search, finished or
// failed, however its end is handed over; it never falls.
TEST(WatchCycle, CountsTheDroppedDatagramsOfEverySearch) {
    WatchCycle cycle;
    const DeviceTable table = tableOf({A});
    cycle.searchStarted({0s, {}});
    cycle.searchEnded({2s, {}}, table, Interfaces, 3);
    EXPECT_EQ(cycle.status().droppedDatagrams, 3u);
    cycle.searchStarted({5s, {}});
    cycle.searchFailed({7s, {}}, "recvmmsg: Input/output error", 4);
    EXPECT_EQ(cycle.status().droppedDatagrams, 7u);
    cycle.searchStarted({10s, {}});
    cycle.searchEnded({12s, {}}, AnswerPairing(cycle, table, Interfaces), 5);
    EXPECT_EQ(cycle.status().droppedDatagrams, 12u);
    cycle.searchStarted({15s, {}});
    cycle.searchEnded({17s, {}}, table, Interfaces);
    EXPECT_EQ(cycle.status().droppedDatagrams, 12u);
}

TEST(WatchCycle, ForgetAfterZeroForgetsAtOnceAndNoneKeepsForever) {
    TestWatch forgetting({.lostAfter = 1, .forgetAfter = 0s});
    forgetting.search({A});
    EXPECT_EQ(forgetting.search({}).size(), 1u);
    EXPECT_TRUE(forgetting.cycle.devices().empty());

    TestWatch keeping({.lostAfter = 1, .forgetAfter = std::nullopt});
    keeping.search({A});
    keeping.search({});
    EXPECT_EQ(keeping.cycle.forgetLost(SystemTime::max()), 0u);
    EXPECT_EQ(keeping.cycle.devices().size(), 1u);
}

// A failed search counts as no search: it loses no device.
TEST(WatchCycle, AFailedSearchLosesNoDevice) {
    TestWatch watch({.lostAfter = 1});
    watch.search({A});
    for (int n = 0; n < 3; ++n) {
        watch.cycle.searchStarted(watch.at(watch.now));
        watch.now += 2s;
        watch.cycle.searchFailed(watch.at(watch.now), "sendto: Network is unreachable");
    }
    EXPECT_EQ(watch.cycle.devices()[0].state, DeviceState::Answering);
    EXPECT_EQ(watch.cycle.status().failedSearches, 3u);
    EXPECT_EQ(watch.cycle.status().searches, 4u);
    EXPECT_EQ(watch.cycle.status().lastFailure, "sendto: Network is unreachable");
    EXPECT_TRUE(watch.search({A}).empty());
    EXPECT_FALSE(watch.cycle.status().lastFailure);
}

// The interface went away between the reply and the listing: the device is
// not taken as changed to no interface, but as not having answered.
TEST(WatchCycle, ADeviceOnAVanishedInterfaceIsLostNotChanged) {
    const Seen onGone = with(A, "A-gone", [](Seen& d) { d.interfaceIndex = GoneInterface; });
    TestWatch watch;
    watch.search({A});
    EXPECT_TRUE(watch.search({onGone}).empty());
    const std::vector<WatchReport> reports = watch.search({onGone});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, WatchEventKind::Lost);
    EXPECT_EQ(reports[0].device.interfaceName, "eth0");  // as last seen
    // A reply whose interface was never known is an answer all the same.
    EXPECT_EQ(watch.search({AInterfaceUnknown}).size(), 1u);
}

// Reachability is read against the interfaces of each search's end.
TEST(WatchCycle, AnotherNetworkOnTheSameInterfaceIsAChange) {
    TestWatch watch;
    watch.search({A});
    const InterfaceList renumbered = {{2, "eth0", {{{172, 16, 0, 1}, {255, 255, 0, 0}}}}};
    const std::vector<WatchReport> reports = watch.search({A}, renumbered);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, WatchEventKind::Changed);
    EXPECT_EQ(reports[0].device.reachability, Reachability::OtherNetwork);
}

struct ScheduleCase : testing::NamedCase {
    std::chrono::seconds period;
    Millis searchTakes;
    bool fails;
    Millis nextStart;  // after a first search that starts at 0
};

class WatchScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(WatchScheduleTest, TheNextSearchIsDueAPeriodAfterTheLastStarted) {
    const ScheduleCase& c = GetParam();
    WatchCycle cycle({.period = c.period});
    EXPECT_EQ(cycle.timeUntilNextSearch(0ms), 0ms);  // the first at once
    cycle.searchStarted({0ms, {}});
    EXPECT_FALSE(cycle.timeUntilNextSearch(1ms));  // none while one runs
    EXPECT_TRUE(cycle.searching());
    if (c.fails) {
        cycle.searchFailed({c.searchTakes, {}}, "recvfrom: Connection refused");
    } else {
        cycle.searchEnded({c.searchTakes, {}}, DeviceTable{}, {});
    }
    EXPECT_EQ(cycle.timeUntilNextSearch(0ms), c.nextStart);
    EXPECT_EQ(cycle.timeUntilNextSearch(c.searchTakes), c.nextStart - c.searchTakes);
    EXPECT_EQ(cycle.timeUntilNextSearch(c.nextStart + 5s), 0ms);  // overdue: at once
    EXPECT_EQ(cycle.status().lastDuration, c.searchTakes);
}

INSTANTIATE_TEST_SUITE_P(Table, WatchScheduleTest,
                         ::testing::Values(ScheduleCase{"FiveSeconds", 5s, 2000ms, false, 5000ms},
                                           ScheduleCase{"ThirtySeconds", 30s, 2000ms, false, 30000ms},
                                           ScheduleCase{"ADay", 86400s, 2000ms, false, 86400000ms},
                                           ScheduleCase{"SearchAsLongAsThePeriod", 2s, 2000ms, false, 4000ms},
                                           ScheduleCase{"SearchLongerThanThePeriod", 1s, 2500ms, false, 3500ms},
                                           ScheduleCase{"FailedSearch", 5s, 10ms, true, 5000ms}),
                         testing::CaseName());

// What the window does: a device is listed the moment its reply is read; the
// search's end tells it found once, and a lost one that answers again is
// answering at once and found at the end.
TEST(WatchCycle, AnswersReadDuringASearchAreKnownAtOnceAndToldAtItsEnd) {
    TestWatch watch({.lostAfter = 1, .forgetAfter = std::nullopt});
    watch.search({A, B});
    watch.search({A});  // B lost
    watch.cycle.searchStarted(watch.at(watch.now));
    const DeviceTable search = tableOf({A, B, C});
    for (std::size_t n = 0; n < search.count(); ++n) {
        ASSERT_EQ(watch.cycle.deviceAnswered(deviceFacts(search, n, Interfaces), watch.at(watch.now).wall), n);
    }
    EXPECT_EQ(watch.cycle.devices()[1].state, DeviceState::Answering);
    EXPECT_EQ(watch.cycle.status().answering, 3u);
    const std::vector<WatchReport> reports = watch.cycle.searchEnded(watch.at(watch.now + 2s), search, Interfaces);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, WatchEventKind::Found);
    EXPECT_EQ(reports[0].device.name, "Barn");
    EXPECT_EQ(reports[1].kind, WatchEventKind::Found);
    EXPECT_EQ(reports[1].device.name, "Gate");
    EXPECT_EQ(watch.cycle.devices().size(), 3u);
}

// What a person asked to list: exactly these devices, news to nobody; the
// devices that stay keep who they are.
TEST(WatchCycle, RestartKeepsExactlyTheListedDevices) {
    TestWatch watch({.lostAfter = 1, .forgetAfter = std::nullopt});
    watch.search({A, B});
    watch.search({A});
    const std::uint64_t roof = watch.cycle.devices()[0].id;
    watch.cycle.searchStarted(watch.at(watch.now));
    watch.cycle.restart(watch.at(watch.now + 2s), tableOf({C, A}), Interfaces);
    const std::vector<KnownDevice>& known = watch.cycle.devices();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].id, roof);
    EXPECT_EQ(known[1].device.name, "Gate");
    EXPECT_EQ(watch.cycle.status().lost, 0u);
    EXPECT_FALSE(watch.cycle.searching());
    EXPECT_TRUE(watch.search({C, A}).empty());
}

// Each report carries the id of the device it tells of, a new device's the
// id it is known by from then on, so that a list mirroring the devices
// applies it to its own row; a restart tells the same to whoever asks,
// forgetting the devices that went untold.
TEST(WatchCycle, ReportsCarryTheDevicesIds) {
    TestWatch watch({.lostAfter = 1, .forgetAfter = std::nullopt});
    const auto idOf = [&](const std::string& name) {
        for (const KnownDevice& known : watch.cycle.devices()) {
            if (known.device.name == name) {
                return known.id;
            }
        }
        return std::uint64_t{0};
    };
    const auto told = [&](const std::vector<WatchReport>& reports) {
        std::vector<std::string> lines;
        for (const WatchReport& report : reports) {
            EXPECT_EQ(report.id, idOf(report.device.name)) << report.device.name;
            lines.push_back(std::string(watchEventName(report.kind)) + " " + report.device.name);
        }
        return lines;
    };
    EXPECT_EQ(told(watch.search({A, B})), (std::vector<std::string>{"found Roof-AP", "found Barn"}));
    EXPECT_EQ(told(watch.search({AOtherField, C})),
              (std::vector<std::string>{"changed Roof-AP", "found Gate", "lost Barn"}));
    EXPECT_NE(idOf("Gate"), idOf("Roof-AP"));

    std::vector<WatchReport> restarted;
    std::vector<bool> sameFacts;
    const std::uint64_t gate = idOf("Gate");
    watch.cycle.searchStarted(watch.at(watch.now));
    watch.cycle.restart(watch.at(watch.now + 2s),
                        AnswerPairing(watch.cycle, tableOf({B, D, A}), Interfaces),
                        [&](const WatchNews& news) {
                            restarted.push_back({news.kind, news.device, {}, news.id});
                            sameFacts.push_back(news.sameFacts);
                        });
    EXPECT_EQ(told(restarted), (std::vector<std::string>{"found Barn", "found Dock", "changed Roof-AP"}));
    EXPECT_EQ(sameFacts, (std::vector<bool>{true, false, false})) << "Barn found again as it was";
    EXPECT_EQ(idOf("Gate"), 0u) << "Gate, not in the restart, is forgotten";
    EXPECT_NE(idOf("Dock"), gate) << "ids are never reused";
}

// A pairing made a share at a time against devices that changed before it
// was handed over (a reply read, lost devices forgotten) is made again: no
// device is known twice, none is paired with another's place.
TEST(WatchCycle, APairingMadeBeforeTheDevicesChangedIsMadeAgain) {
    struct Change {
        const char* name;
        void (*apply)(TestWatch&, const DeviceTable&);
    };
    const Change changes[] = {
        {"AReplyOfANewDeviceRead",
         [](TestWatch& watch, const DeviceTable& search) {
             watch.cycle.deviceAnswered(deviceFacts(search, 2, Interfaces), watch.at(watch.now).wall);
         }},
        {"LostDevicesForgotten",
         [](TestWatch& watch, const DeviceTable&) {
             EXPECT_EQ(watch.cycle.forgetLost(watch.at(watch.now + 24h).wall), 1u);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TestWatch watch({.lostAfter = 1, .forgetAfter = 1h});
        watch.search({A, B, C});
        watch.search({B, C});  // A lost
        watch.cycle.searchStarted(watch.at(watch.now));
        const DeviceTable search = tableOf({C, B, D});
        AnswerPairing pairing(watch.cycle, search, Interfaces);
        pairing.advance(5);
        change.apply(watch, search);
        const std::vector<WatchReport> reports = watch.cycle.searchEnded(watch.at(watch.now + 2s), std::move(pairing));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, WatchEventKind::Found);
        EXPECT_EQ(reports[0].device.name, "Dock");
        std::vector<std::string> names;
        for (const KnownDevice& known : watch.cycle.devices()) {
            names.push_back(known.device.name);
            EXPECT_EQ(known.state, known.device.name == "Roof-AP" ? DeviceState::Lost : DeviceState::Answering);
        }
        const Lines expected = std::string(change.name) == "LostDevicesForgotten"
                                   ? Lines{"Barn", "Gate", "Dock"}
                                   : Lines{"Roof-AP", "Barn", "Gate", "Dock"};
        EXPECT_EQ(names, expected);
    }
}

// More devices than the watch keeps: the lost ones go first, oldest first,
// and a device beyond the limit is neither known nor told.
TEST(WatchCycle, TheDeviceLimitForgetsTheLongestLostFirst) {
    TestWatch watch({.lostAfter = 1, .forgetAfter = std::nullopt, .deviceLimit = 3});
    watch.search({A});
    watch.search({B});  // A lost
    watch.search({C});  // B lost
    EXPECT_EQ(watch.cycle.devices().size(), 3u);
    EXPECT_EQ(watch.told({C, D}), Lines{"found D"});
    std::vector<std::string> names;
    for (const KnownDevice& known : watch.cycle.devices()) {
        names.push_back(known.device.name);
    }
    EXPECT_EQ(names, (Lines{"Barn", "Gate", "Dock"}));
    const Seen E{"E", "Pier", {10, 0, 0, 5}};
    const Seen F{"F", "Mast", {10, 0, 0, 6}};
    const std::vector<WatchReport> reports = watch.search({C, D, E, F});
    ASSERT_EQ(reports.size(), 1u);  // Barn made room for one
    EXPECT_EQ(reports[0].device.name, "Pier");
    EXPECT_EQ(watch.cycle.devices().size(), 3u);
}

const Seen Flood1{"F1", "x7Qa", {10, 0, 0, 101}};
const Seen Flood2{"F2", "Lp0c", {10, 0, 0, 102}};
const Seen Flood3{"F3", "9bZe", {10, 0, 0, 103}};

// Who is a member of the site. With forget-unconfirmed, a device heard in
// one search, or only in bursts (here: searches finding 3 or more new
// devices), is forgotten untold the moment it misses a search; one heard
// across searches keeps the usual rules. Lines: what the last search told,
// then the devices still known.
struct MembershipCase : testing::NamedCase {
    bool forgetUnconfirmed;
    std::vector<std::vector<Seen>> searches;
    Lines lastTold;
    Lines known;  // by name, with their state
    std::uint64_t forgottenUnconfirmed;
};

class Membership : public ::testing::TestWithParam<MembershipCase> {};

TEST_P(Membership, UnconfirmedDevicesAreForgottenWhenTheyMissASearch) {
    const MembershipCase& c = GetParam();
    TestWatch watch(
        {.lostAfter = 2, .forgetAfter = std::nullopt, .forgetUnconfirmed = c.forgetUnconfirmed, .burstMinimum = 3});
    Lines told;
    for (const std::vector<Seen>& devices : c.searches) {
        told = watch.told(devices);
    }
    EXPECT_EQ(told, c.lastTold);
    Lines known;
    for (const KnownDevice& device : watch.cycle.devices()) {
        known.push_back(device.device.name + " " + std::string(deviceStateName(device.state)));
    }
    EXPECT_EQ(known, c.known);
    EXPECT_EQ(watch.cycle.status().forgotten.unconfirmed, c.forgottenUnconfirmed);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Membership,
    ::testing::Values(
        MembershipCase{"HeardOnceThenMissingIsForgotten", true, {{A}, {A, B}, {A}}, {}, {"Roof-AP answering"}, 1},
        MembershipCase{"HeardTwiceThenMissingIsMissing",
                       true,
                       {{A, B}, {A, B}, {A}},
                       {},
                       {"Roof-AP answering", "Barn missing"},
                       0},
        MembershipCase{"WithoutTheRuleHeardOnceIsMissing",
                       false,
                       {{A}, {A, B}, {A}},
                       {},
                       {"Roof-AP answering", "Barn missing"},
                       0},
        MembershipCase{"HeardOnlyInBurstsIsForgotten",
                       true,
                       {{A}, {A}, {A, B, C, D}, {A, B, C, D, Flood1, Flood2, Flood3}, {A}},
                       {},
                       {"Roof-AP answering"},
                       6},
        MembershipCase{"ABurstsDevicesAnsweringAfterItAreMembers",
                       true,
                       {{B, C, D}, {B, C, D}, {B}},
                       {},
                       {"Barn answering", "Gate missing", "Dock missing"},
                       0},
        MembershipCase{"AMemberLostInABurstStaysLost", true, {{A}, {A}, {B, C, D}, {}, {}}, {}, {"Roof-AP lost"}, 3},
        MembershipCase{"ComingBackInABurstIsFound",
                       true,
                       {{A}, {A}, {}, {}, {A, B, C}},
                       {"found A", "found B", "found C"},
                       {"Roof-AP answering", "Barn answering", "Gate answering"},
                       0}),
    testing::CaseName());

// Every device a person listed is a member at once: the window's rows
// before it watches stay, missing then lost, when they go unheard.
TEST(WatchCycle, RestartedDevicesAreMembers) {
    TestWatch watch({.forgetAfter = std::nullopt, .forgetUnconfirmed = true});
    watch.cycle.restart(watch.at(watch.now), tableOf({A, B}), Interfaces);
    watch.search({A});
    ASSERT_EQ(watch.cycle.devices().size(), 2u);
    EXPECT_EQ(watch.cycle.devices()[1].state, DeviceState::Missing);
}

// A burst of new names cannot push the site's lost devices out: only a
// search that is no burst makes room, as before. Why each device went is
// counted.
TEST(WatchCycle, ABurstForgetsNoMemberForRoomAndForgettingIsCounted) {
    const Seen E{"E", "Pier", {10, 0, 0, 5}};
    TestWatch watch(
        {.lostAfter = 1, .forgetAfter = 60s, .deviceLimit = 3, .forgetUnconfirmed = true, .burstMinimum = 3});
    watch.search({A, B});
    watch.search({A, B});
    watch.search({A});           // Barn lost
    watch.search({A, C, D, E});  // a burst: one room left, Barn stays
    std::vector<std::string> names;
    for (const KnownDevice& known : watch.cycle.devices()) {
        names.push_back(known.device.name);
    }
    EXPECT_EQ(names, (Lines{"Roof-AP", "Barn", "Gate"}));
    EXPECT_TRUE(watch.cycle.status().limitReached);
    EXPECT_EQ(watch.cycle.status().forgotten.deviceLimit, 0u);

    watch.search({A, C, D});  // no burst: Gate confirmed, Barn makes room for Dock
    EXPECT_EQ(watch.cycle.status().forgotten.deviceLimit, 1u);
    watch.search({A, C});  // Dock, heard once, goes
    EXPECT_EQ(watch.cycle.status().forgotten.unconfirmed, 1u);
    watch.search({A});  // Gate lost
    watch.cycle.forgetLost(watch.at(watch.now).wall + 60s);
    EXPECT_EQ(watch.cycle.status().forgotten.forgetAfter, 1u);
    EXPECT_EQ(watch.cycle.devices().size(), 1u);
}

// The devices that went unheard in the last search, not lost before it: a
// device lost long ago is not news of this search.
TEST(WatchCycle, CountsTheDevicesUnheardInTheLastSearch) {
    TestWatch watch({.lostAfter = 1, .forgetAfter = std::nullopt});
    watch.search({A, B, C});
    watch.search({A, B});
    EXPECT_EQ(watch.cycle.status().lastSearchUnheard, 1u);
    watch.search({A, B});
    EXPECT_EQ(watch.cycle.status().lastSearchUnheard, 0u);
    watch.search({A});
    EXPECT_EQ(watch.cycle.status().lastSearchUnheard, 1u);
}

// A watch kept across a restart of its program: its devices come back as
// they were, ids and all, news to nobody; a new device takes a new id.
TEST(WatchCycle, RestoredDevicesGoOnAsTheyWere) {
    TestWatch before({.lostAfter = 1, .forgetAfter = std::nullopt, .forgetUnconfirmed = true});
    before.search({A, B});
    before.search({A, B});
    before.search({A});
    TestWatch after({.lostAfter = 1, .forgetAfter = std::nullopt, .forgetUnconfirmed = true});
    after.cycle.restore(before.cycle.devices());
    ASSERT_EQ(after.cycle.devices().size(), 2u);
    EXPECT_EQ(after.cycle.status().lost, 1u);
    EXPECT_EQ(after.cycle.devices()[1].id, before.cycle.devices()[1].id);
    EXPECT_EQ(after.cycle.devices()[1].firstAnswered, before.cycle.devices()[1].firstAnswered);
    after.now = before.now;
    after.seenBefore = {A};
    EXPECT_EQ(after.told({A}), Lines{});
    EXPECT_EQ(after.told({A, B}), Lines{"found B"});
    after.told({A, B, C});
    EXPECT_GT(after.cycle.devices()[2].id, after.cycle.devices()[1].id);
}

// A full table of distinct devices, all new, then all the same, then all lost.
TEST(WatchCycle, SixtyFiveThousandDevices) {
    DeviceTable table;
    for (std::uint32_t n = 0; table.count() < DeviceLimit; ++n) {
        const Ipv4Address address{
            10, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        table.addReply(testing::bufferWith(encodeDeviceReply("AP-" + std::to_string(n), address)), {});
    }
    WatchCycle cycle({.lostAfter = 1, .forgetAfter = std::nullopt});
    cycle.searchStarted({0ms, {}});
    EXPECT_EQ(cycle.searchEnded({2s, {}}, table, {}).size(), DeviceLimit);
    cycle.searchStarted({5s, {}});
    EXPECT_TRUE(cycle.searchEnded({7s, {}}, table, {}).empty());
    cycle.searchStarted({10s, {}});
    EXPECT_EQ(cycle.searchEnded({12s, {}}, DeviceTable{}, {}).size(), DeviceLimit);
    EXPECT_EQ(cycle.status().lost, DeviceLimit);
}

class LocalTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        saved_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

// 2026-12-13 14:02:03 UTC.
const SystemTime EventTime = SystemTime{} + 1'797'170'523s + 250ms;

WatchReport reportOf(WatchEventKind kind, const std::string& name, Reachability reachability) {
    WatchReport report{kind, {}, EventTime};
    report.device.name = name;
    report.device.address = "10.77.1.20";
    report.device.reachability = reachability;
    return report;
}

// What a person at a terminal reads of each event: when, what, the name
// shown as the list shows it, never raw.
TEST_F(LocalTime, EventsReadAsLinesWithTheirTime) {
    EXPECT_EQ(watchEventText(reportOf(WatchEventKind::Found, "Roof-AP", Reachability::OtherNetwork)),
              "14:02:03 + Roof-AP 10.77.1.20\n");
    EXPECT_EQ(watchEventText(reportOf(WatchEventKind::Lost, "Roof-AP", Reachability::OtherNetwork)),
              "14:02:03 - Roof-AP 10.77.1.20\n");
    EXPECT_EQ(watchEventText(reportOf(WatchEventKind::Changed, "Roof-AP", Reachability::OtherNetwork)),
              "14:02:03 ~ Roof-AP 10.77.1.20 (other-network)\n");
    EXPECT_EQ(watchEventText(reportOf(WatchEventKind::Found, "Roof\x1b[2J\nAP", Reachability::ThisNetwork)),
              "14:02:03 + Roof\xEF\xBF\xBD[2J\xEF\xBF\xBD"
              "AP 10.77.1.20\n");
}

// The device of an event reads as the search's own JSON output reads it.
TEST_F(LocalTime, EventsAsJsonLinesCarryTheirTimeInUtcAndTheDeviceAsSearched) {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const Seen quoted = with(B, "quoted", [](Seen& d) { d.name = "Barn \"North\"\\"; });
    const DeviceTable table = tableOf({quoted});
    const WatchReport report{WatchEventKind::Lost, deviceFacts(table, 0, Interfaces), EventTime};
    EXPECT_EQ(watchEventLine(report),
              "{\"event\": \"lost\", \"time\": \"2026-12-13T14:02:03Z\", \"device\": " +
                  deviceJson(table, 0, Interfaces) + "}\n");
    EXPECT_NE(deviceJson(table, 0, Interfaces).find("\"interface\": \"eth0\""), std::string::npos);
}

// Steady devices behind a link that drops requests and replies: each search
// is a real run with its three requests on a test clock, the losses drawn
// from a seeded generator. The request is one frame for every device, as a
// broadcast is. A device misses a search with p = (1 - 0.9 * 0.9)^3 = 0.0069,
// two in a row with p = 4.7e-5: over an hour (514 searches of 7 s) and 20
// devices, 0.5 false "lost" are expected with the rule, and some 140
// without it. The bound below is far from both.
struct LossyLink {
    std::mt19937 random;
    std::bernoulli_distribution lost{0.10};
    bool drop() { return lost(random); }
};

DeviceTable lossySearch(LossyLink& link, int devices, int requestCount) {
    DeviceTable table;
    testing::RecordingListener listener;
    DiscoveryRun run(table, listener, requestCount);
    Millis now{0};
    run.start();
    std::vector<std::pair<Millis, int>> replies;  // when, which device
    while (!run.finished()) {
        while (run.requestDue(now)) {
            run.requestSent(now);
            if (link.drop()) {
                continue;
            }
            for (int n = 0; n < devices; ++n) {
                if (!link.drop()) {
                    replies.emplace_back(now + Millis{5 + n}, n);
                }
            }
        }
        Millis next = run.deadline();
        for (const auto& [when, n] : replies) {
            if (when > now && when < next) {
                next = when;
            }
        }
        now = next;
        for (const auto& [when, n] : replies) {
            if (when == now && run.wantsDatagrams()) {
                const std::string name = "AP-" + std::to_string(n);
                run.datagramReceived(encodeDeviceReply(name, {10, 77, 1, static_cast<std::uint8_t>(n)}), now);
            }
        }
        run.tick(now);
    }
    return table;
}

int falseLostInAnHour(int requestCount, int lostAfter) {
    LossyLink link{std::mt19937(20261213)};
    WatchCycle watch({.period = 7s, .requests = requestCount, .lostAfter = lostAfter});
    int lost = 0;
    constexpr int SearchesPerHour = 3600 / 7;
    for (int search = 0; search < SearchesPerHour; ++search) {
        const Millis start = Millis{search * 7000};
        watch.searchStarted({start, {}});
        const DeviceTable table = lossySearch(link, 20, watch.settings().requests);
        for (const WatchReport& report : watch.searchEnded({start + 2s, {}}, table, {})) {
            lost += report.kind == WatchEventKind::Lost ? 1 : 0;
        }
    }
    return lost;
}

TEST(WatchCycle, SteadyDevicesBehindALossyLinkAreNotReportedLost) {
    EXPECT_LE(falseLostInAnHour(3, DefaultLostAfter), 4);
    // Without repeated requests and the rule, the same link raises many.
    EXPECT_GE(falseLostInAnHour(1, 1), 500);
}

}  // namespace
}  // namespace lumivex
