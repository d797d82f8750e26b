// SPDX-License-Identifier: MIT
// Keeping watch: searching again every period and telling what changed. The
// one home of the watch's rules (when the next search is due, when a device
// counts as lost, which devices of two searches are the same one, when a
// lost one is forgotten) for every program that watches. It reads no clock
// and owns no socket, timer or thread: its driver tells it when a search
// starts and ends, and asks it when the next one is due.
#pragma once

#include "arrival.h"
#include "devicefacts.h"
#include "devicetable.h"
#include "discoveryrun.h"
#include "networkinterfaces.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumivex {

// A moment as a watch sees it: on the driver's monotonic clock, for the
// schedule, and on the wall clock, for what it reports (event times, last
// answers), which a person or a monitoring system reads as dates.
struct WatchTime {
    Millis steady{0};
    SystemTime wall{};
};

// A device is "lost" only after it has been missing from this many searches
// in a row: on Wi-Fi a device may miss one search by chance.
inline constexpr int DefaultLostAfter = 2;
inline constexpr int MaxLostAfter = 10;

// A search that finds this many new devices is a burst (see WatchSettings).
inline constexpr std::size_t DefaultBurstMinimum = 64;

// The periods a watch may search at, in seconds.
inline constexpr std::uint32_t MinWatchSeconds = 1;
inline constexpr std::uint32_t MaxWatchSeconds = 86400;

struct WatchSettings {
    // The time from the start of one search to the start of the next. A
    // search that took longer than the period is followed by the next one a
    // period after it ended, so that a watch never searches without a pause.
    std::chrono::seconds period{5};
    int requests = DefaultRequestCount;  // how many times each search sends its request
    int lostAfter = DefaultLostAfter;    // 1 to MaxLostAfter
    // How long a lost device stays known (and reported lost) before it is
    // forgotten; zero forgets it the moment it is lost, none keeps it until
    // the watch restarts. A device forgotten and seen again is found anew.
    std::optional<std::chrono::seconds> forgetAfter = std::chrono::seconds{0};
    // The most devices known at once: past it, the lost ones that have
    // been lost longest are forgotten first, and a new device beyond it is
    // not taken (a flood of forged names cannot grow the watch unbounded).
    std::size_t deviceLimit = DeviceLimit;
    // A device heard in one search only, or only in bursts (searches that
    // found at least burstMinimum new devices), is no member of the site
    // yet: a forged name, a passing laptop, a flood. With this on, such a
    // device is forgotten, untold, the moment it misses a search; it is
    // confirmed once it answers a second search that is not part of the
    // burst it came in. A burst never forgets a known device to make room.
    bool forgetUnconfirmed = false;
    std::size_t burstMinimum = DefaultBurstMinimum;
};

enum class DeviceState {
    Answering,  // answered the last finished search
    Missing,    // missed fewer than lost-after searches in a row
    Lost,       // missed lost-after searches in a row
};

// "answering", "missing", "lost".
std::string_view deviceStateName(DeviceState state);

// A device the watch knows, with what it knows of it.
struct KnownDevice {
    // Stays the device's for as long as the watch knows it; never reused.
    std::uint64_t id = 0;
    DeviceFacts device;  // as last seen
    DeviceState state = DeviceState::Answering;
    int missed = 0;  // finished searches missed in a row
    SystemTime firstAnswered{};
    SystemTime lastAnswered{};            // the end of the last search it answered (or its reply, see deviceAnswered)
    std::optional<SystemTime> lostSince;  // when it was reported lost
    bool confirmed = false;               // answered across searches (see WatchSettings::forgetUnconfirmed)
    bool foundInBurst = false;            // became known in a search that was a burst
};

// Why devices were forgotten, counted over the watch's life.
struct ForgottenCounts {
    std::uint64_t unconfirmed = 0;  // heard in one search or one burst only, then missing
    std::uint64_t forgetAfter = 0;  // lost longer than forget-after
    std::uint64_t deviceLimit = 0;  // lost, and their room taken by new devices
};

// What the last searches were, for a status line or a metric.
struct WatchStatus {
    std::uint64_t searches = 0;        // finished or failed
    std::uint64_t failedSearches = 0;  // the endpoint failed
    bool searching = false;
    std::optional<SystemTime> lastEnd;       // of the last search, finished or failed
    Millis lastDuration{0};                  // of that search
    std::optional<std::string> lastFailure;  // why the last search failed; none when it finished
    std::uint64_t droppedDatagrams = 0;      // by the system, over every search
    std::uint64_t lastSearchDropped = 0;     // by the system in the last finished search
    bool limitReached = false;               // the last finished search kept fewer devices than answered
    // Of the last finished search: the devices it found (new to the watch),
    // whether that made it a burst, and the confirmed devices that went
    // unheard in it that were not lost already.
    std::size_t lastSearchFound = 0;
    bool lastSearchBurst = false;
    std::size_t lastSearchUnheard = 0;
    ForgottenCounts forgotten;
    std::size_t answering = 0;
    std::size_t missing = 0;
    std::size_t lost = 0;
};

// A report as the watch makes it, for a driver that takes them one at a
// time: one that mirrors the devices applies it to its copy by the id.
struct WatchNews {
    WatchEventKind kind;
    const DeviceFacts& device;  // the watch's own, to be read (or copied) during the call
    std::uint64_t id;           // the device's KnownDevice::id
    bool sameFacts;             // found again, its facts as they were (sameProperties)
};

// Takes a search's reports one at a time. A driver that needs only some of
// tens of thousands of reports copies no more.
using WatchReportSink = std::function<void(const WatchNews& news)>;

class WatchCycle;
class PairingIndex;

// A finished search's devices, read and paired with the devices a watch
// knows a share at a time. Reading and pairing are most of what a search's
// end costs (some 40 ms at 65,536 devices); a driver on an event loop does
// a share each turn and hands the pairing to the watch once it is done,
// so that no turn is long. Small searches are done in one share.
//
// The table must stay as it is until the pairing is done. Should the
// watch's devices change before it is handed over, the watch pairs the
// answers read again.
class AnswerPairing {
public:
    AnswerPairing(const WatchCycle& watch, const DeviceTable& devices, const InterfaceList& interfaces);
    AnswerPairing(AnswerPairing&&) noexcept;
    AnswerPairing& operator=(AnswerPairing&&) noexcept;
    ~AnswerPairing();

    // Does up to `steps` more steps, a step being about one device's share
    // of the work; returns whether the pairing is done.
    bool advance(std::size_t steps);
    bool done() const { return phase_ == Phase::Done; }

private:
    friend class WatchCycle;

    // The devices by a hash of all their facts, then answers paired with
    // unchanged ones (read from the table on the way); when some are left,
    // the devices by name and address, then those answers paired by them.
    enum class Phase : std::uint8_t { IndexUnchanged, PairUnchanged, IndexSame, PairSame, Done };

    void pairAgain(const std::vector<KnownDevice>& known, std::uint64_t generation);
    bool readAnswer();
    void nextPhase();

    const std::vector<KnownDevice>* known_;
    std::uint64_t generation_;  // of the watch's devices, when paired
    const DeviceTable* devices_;
    InterfaceList interfaces_;
    Phase phase_ = Phase::IndexUnchanged;
    std::size_t next_ = 0;  // the next device or answer of the phase
    std::size_t read_ = 0;  // the devices of the table read so far
    std::size_t paired_ = 0;
    std::vector<DeviceFacts> answers_;
    std::vector<std::size_t> partner_;  // for each answer, its known device
    std::vector<bool> taken_;           // for each known device
    std::unique_ptr<PairingIndex> index_;
};

class WatchCycle {
public:
    explicit WatchCycle(WatchSettings settings = {});

    const WatchSettings& settings() const { return settings_; }

    // The schedule. The first search is due at once; after each one, the
    // next is due a period after its start (or its end, when it took longer).
    bool searching() const { return status_.searching; }
    // How long the driver may sleep from `now` before it starts the next
    // search; zero when it is due; none while a search runs.
    std::optional<Millis> timeUntilNextSearch(Millis now) const;

    void searchStarted(WatchTime at);
    // The search ended with these devices (read against these interfaces):
    // the devices that are new, answer with other facts, or are lost by it,
    // found and changed ones in the search's order, then lost ones in the
    // order they became known. A device that answered on an interface that
    // has gone since is no answer: it will be lost, not changed to none.
    std::vector<WatchReport> searchEnded(WatchTime at, const DeviceTable& devices, const InterfaceList& interfaces,
                                         std::uint64_t droppedDatagrams = 0);
    // The same, from its devices paired a share at a time (AnswerPairing),
    // done or not: what is left is done now.
    std::vector<WatchReport> searchEnded(WatchTime at, AnswerPairing pairing, std::uint64_t droppedDatagrams = 0);
    // The same, each report handed to `tell` (dated at.wall) in that order.
    void searchEnded(WatchTime at, AnswerPairing pairing, std::uint64_t droppedDatagrams, const WatchReportSink& tell);
    // The search failed: it counts as no search, so no device misses it.
    void searchFailed(WatchTime at, std::string why, std::uint64_t droppedDatagrams = 0);
    // Forgets the devices lost longer than forget-after; returns how many.
    std::size_t forgetLost(SystemTime now);

    // A reply read during the running search, before its end: a device that
    // is not known becomes known now (and is reported found at the search's
    // end), and a missing or lost one is answering again. Returns the index
    // in devices() of the device it is, or none when the watch is full.
    std::optional<std::size_t> deviceAnswered(DeviceFacts device, SystemTime at);

    // Starts anew from exactly these devices, none of them news: what a
    // person asked to list (the window's F5, or what it listed before
    // watching). The schedule and the counts go on.
    void restart(WatchTime at, const DeviceTable& devices, const InterfaceList& interfaces);
    void restart(WatchTime at, AnswerPairing pairing);
    // The same, telling `tell` what the devices that stay have become (found
    // when lost before or answering since the search started, changed when
    // their facts did) and what is new (found); the devices that go are
    // forgotten untold.
    void restart(WatchTime at, AnswerPairing pairing, const WatchReportSink& tell);

    // Takes these devices as known, as a watch left them (e.g. one kept
    // across a restart of its program): none of them is news, and each keeps
    // its id (unique, not zero); new devices take ids above them. Only
    // before the first search.
    void restore(std::vector<KnownDevice> devices);

    // Every device known, in the order they became known.
    const std::vector<KnownDevice>& devices() const { return known_; }
    const WatchStatus& status() const { return status_; }

private:
    friend class AnswerPairing;

    // How a device came to answer during the running search, before its end.
    enum class EarlyAnswer : std::uint8_t { None, Returned, New };

    void finishPairing(AnswerPairing& pairing) const;
    void takeAnswers(SystemTime at, AnswerPairing pairing, bool exactly, const WatchReportSink* tell);
    KnownDevice newDevice(DeviceFacts device, SystemTime at);
    std::optional<std::size_t> findKnown(const DeviceFacts& device);
    void endSearch(WatchTime at, std::uint64_t droppedDatagrams);
    void devicesChanged();
    void countStates();
    std::size_t& stateCount(DeviceState state);

    WatchSettings settings_;
    std::vector<KnownDevice> known_;
    std::vector<EarlyAnswer> early_;  // by index into known_
    // Indices into known_ by a hash of name and address; made when needed.
    std::optional<std::unordered_multimap<std::size_t, std::size_t>> identities_;
    // Counts the changes to the devices' list: a pairing made before one is stale.
    std::uint64_t generation_ = 0;
    std::uint64_t nextId_ = 1;
    WatchStatus status_;
    std::optional<Millis> startedAt_;
    std::optional<Millis> nextDue_{Millis{0}};
};

}  // namespace lumivex
