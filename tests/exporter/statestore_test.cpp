// SPDX-License-Identifier: MIT
// The exporter's kept state: every field of a known device back as it was,
// against the interfaces as they are now; only what changed written, each
// write one transaction; an unreadable file moved aside, never deleted; a
// directory where nothing can be kept refused at once.
#include "statestore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace lumivex {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;

// A fresh directory, removed with what is in it at the end of the test.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string name = (fs::temp_directory_path() / "statestore-XXXXXX").string();
        path_ = ::mkdtemp(name.data());
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

SystemTime at(std::int64_t micros) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(microseconds(micros)));
}

constexpr std::int64_t T0 = 1797200000000000;  // microseconds since the epoch

CompactRecord recordOf(std::string_view name, const Ipv4Address& address, std::span<const std::uint8_t> more = {}) {
    const Datagram reply = encodeDeviceReply(name, address, more);
    ReplyBuffer buffer{};
    std::copy_n(reply.begin(), std::min(reply.size(), buffer.size()), buffer.begin());
    CompactRecord record;
    record.read(buffer);
    return record;
}

NetworkInterface interfaceOf(int index, std::string name, Ipv4Address address) {
    return {.index = index,
            .name = std::move(name),
            .networks = {{address, {255, 255, 255, 0}}},
            .up = true,
            .broadcast = true};
}

// Before the restart: eth1 was index 5 and wlan0 was there; now eth1 came
// back as index 12 and wlan0 has gone.
const InterfaceList Before{interfaceOf(2, "eth0", {10, 77, 1, 1}),
                           interfaceOf(5, "eth1", {10, 88, 0, 1}),
                           interfaceOf(9, "wlan0", {10, 99, 0, 1})};
const InterfaceList Now{interfaceOf(2, "eth0", {10, 77, 1, 1}), interfaceOf(12, "eth1", {10, 88, 0, 1})};

Arrival arrivalOn(int interfaceIndex, Ipv4Address sender, std::uint16_t port) {
    return {.interfaceIndex = interfaceIndex,
            .sender = sender,
            .senderPort = port,
            .answeredAfter = Millis(37),
            .droppedBefore = 4};
}

KnownDevice known(std::uint64_t id, const CompactRecord& record, const Arrival& arrival) {
    KnownDevice entry;
    entry.id = id;
    entry.device = deviceFacts(record, arrival, Before);
    entry.firstAnswered = at(T0 + 1) + std::chrono::nanoseconds(7);  // the clock's own unit, kept exactly
    entry.lastAnswered = at(T0 + 5000001);
    entry.confirmed = true;
    return entry;
}

// Every field, as one text: a difference shows which.
std::string text(const KnownDevice& entry) {
    std::ostringstream out;
    const DeviceFacts& device = entry.device;
    out << "id " << entry.id << " name " << device.name << " address " << device.address << " url " << device.url
        << " record";
    for (const std::uint8_t byte : device.record.bytes()) {
        out << ' ' << int{byte};
    }
    const Arrival& arrival = device.arrival;
    out << " interface " << arrival.interfaceIndex << ' ' << device.interfaceName << " networks";
    for (const InterfaceNetwork& network : device.interfaceNetworks) {
        out << ' ' << networkText(network);
    }
    out << " sender " << dottedText(arrival.sender) << ':' << arrival.senderPort << ' '
        << device.sender.value_or("none") << (device.senderDiffers ? " differs" : "") << " answered "
        << arrival.answeredAfter.count() << ' ' << device.answeredMs << " dropped " << arrival.droppedBefore << ' '
        << reachabilityName(device.reachability) << ' ' << deviceStateName(entry.state) << " missed " << entry.missed
        << " first " << entry.firstAnswered.time_since_epoch().count() << " last "
        << entry.lastAnswered.time_since_epoch().count() << " lost "
        << (entry.lostSince ? std::to_string(entry.lostSince->time_since_epoch().count()) : "none")
        << (entry.confirmed ? " confirmed" : "") << (entry.foundInBurst ? " burst" : "");
    return out.str();
}

std::vector<std::string> texts(const std::vector<KnownDevice>& devices) {
    std::vector<std::string> all;
    std::transform(devices.begin(), devices.end(), std::back_inserter(all), text);
    return all;
}

std::vector<KnownDevice> reopened(const fs::path& directory, const InterfaceList& interfaces = Before) {
    StateStore store(directory, interfaces);
    EXPECT_FALSE(store.movedAside()) << movedAsideText(*store.movedAside());
    return store.takeDevices();
}

// A site: an answering device with a long field, one missing, one lost in
// a burst, twins of one name and address on two interfaces, and one that
// answered with no sender known.
std::vector<KnownDevice> site() {
    const std::vector<std::uint8_t> longField = encodeField(40, std::vector<std::uint8_t>(100, 0x5a));
    std::vector<KnownDevice> devices;
    devices.push_back(known(3, recordOf("Roof-AP", {10, 77, 1, 20}, longField), arrivalOn(2, {10, 77, 1, 20}, 10001)));
    KnownDevice missing = known(4, recordOf("Barn", {10, 77, 1, 21}), arrivalOn(2, {10, 77, 1, 99}, 40000));
    missing.state = DeviceState::Missing;
    missing.missed = 1;
    missing.lastAnswered = at(T0 + 1000);
    devices.push_back(missing);
    KnownDevice lost = known(7, recordOf("Shed", {10, 88, 0, 5}), arrivalOn(5, {10, 88, 0, 5}, 10001));
    lost.state = DeviceState::Lost;
    lost.missed = 6;
    lost.lastAnswered = at(T0 + 2000);
    lost.lostSince = at(T0 + 3000);
    lost.confirmed = false;
    lost.foundInBurst = true;
    devices.push_back(lost);
    devices.push_back(known(8, recordOf("Twin", {10, 77, 1, 30}), arrivalOn(2, {10, 77, 1, 30}, 10001)));
    devices.push_back(known(9, recordOf("Twin", {10, 77, 1, 30}), arrivalOn(9, {10, 77, 1, 30}, 10001)));
    devices.push_back(known(12, recordOf("Quiet", {0, 0, 0, 0}), arrivalOn(0, {}, 0)));
    return devices;
}

// Each device as deviceFacts reads it against the interfaces of now, but
// the one whose interface has gone, which stays as last seen.
std::vector<KnownDevice> siteAfterTheRestart() {
    std::vector<KnownDevice> devices = site();
    for (KnownDevice& entry : devices) {
        Arrival arrival = entry.device.arrival;
        if (arrival.interfaceIndex == 9) {
            continue;
        }
        arrival.interfaceIndex = arrival.interfaceIndex == 5 ? 12 : arrival.interfaceIndex;
        entry.device = deviceFacts(entry.device.record, arrival, Now);
    }
    return devices;
}

TEST(StateStore, KeepsEveryFieldOfEveryDevice) {
    const TemporaryDirectory directory;
    {
        StateStore store(directory.path(), Before);
        EXPECT_EQ(store.file(), directory.path() / "devices.sqlite");
        EXPECT_TRUE(store.takeDevices().empty());
        store.save(site());
    }
    EXPECT_EQ(texts(reopened(directory.path())), texts(site()));
}

// An interface that came back under another index is the same one; one
// that has gone leaves its name, networks and reachability as last seen.
TEST(StateStore, ReadsTheDevicesAgainstTheInterfacesOfNow) {
    const TemporaryDirectory directory;
    StateStore(directory.path(), Before).save(site());
    const std::vector<KnownDevice> restored = reopened(directory.path(), Now);
    EXPECT_EQ(texts(restored), texts(siteAfterTheRestart()));
    EXPECT_EQ(restored.at(4).device.interfaceName, "wlan0");
    EXPECT_EQ(restored.at(2).device.arrival.interfaceIndex, 12);
}

// A search that every device answers again changes the latest answer only;
// the rows of the devices that changed are written, the forgotten deleted.
// The time of answer and the sender's port, which differ at every search,
// are written with a row that changed for another reason.
TEST(StateStore, WritesOnlyWhatChanged) {
    const TemporaryDirectory directory;
    std::optional<StateStore> store(std::in_place, directory.path(), Before);
    std::vector<KnownDevice> devices = site();
    EXPECT_EQ(store->save(devices), devices.size() + 1);
    EXPECT_EQ(store->save(devices), 0U);

    // The answering devices answer a search ending then, but those missing it.
    const auto answer = [](std::vector<KnownDevice>& all, std::int64_t end, std::uint64_t missing = 0) {
        for (KnownDevice& entry : all) {
            if (entry.id == missing) {
                entry.state = DeviceState::Missing;
                entry.missed = 1;
            } else if (entry.state == DeviceState::Answering) {
                entry.lastAnswered = at(end);
                entry.device.arrival.answeredAfter += Millis(5);
                entry.device.arrival.senderPort += entry.device.arrival.senderPort != 0 ? 1 : 0;
                entry.device = deviceFacts(entry.device.record, entry.device.arrival, Before);
            }
        }
    };
    struct Search {
        const char* what;
        std::function<void(std::vector<KnownDevice>&)> change;
        std::size_t rows;
    };
    const std::vector<Search> searches{
        {"all answer again", [&](std::vector<KnownDevice>& all) { answer(all, T0 + 10000000); }, 1},
        {"one misses a search", [&](std::vector<KnownDevice>& all) { answer(all, T0 + 15000000, 3); }, 2},
        {"one forgotten, one new",
         [](std::vector<KnownDevice>& all) {
             all.erase(all.begin() + 1);
             all.push_back(known(13, recordOf("New", {10, 77, 1, 40}), arrivalOn(2, {10, 77, 1, 40}, 10001)));
             all.back().lastAnswered = at(T0 + 15000000);
         },
         2},
    };
    for (const Search& search : searches) {
        search.change(devices);
        EXPECT_EQ(store->save(devices), search.rows) << search.what;
        EXPECT_EQ(store->save(devices), 0U) << search.what << ", again";
    }
    store.reset();
    const std::vector<KnownDevice> restored = reopened(directory.path());
    // The ones that answered all along were last written before the searches.
    std::vector<KnownDevice> expected = devices;
    for (KnownDevice& entry : expected) {
        for (const KnownDevice& first : site()) {
            if (first.id == entry.id && (entry.id == 8 || entry.id == 9 || entry.id == 12)) {
                entry.device = first.device;
            }
        }
    }
    EXPECT_EQ(texts(restored), texts(expected));
}

void expectRefused(StateStore& store, const std::vector<KnownDevice>& devices) {
    try {
        store.save(devices);
        ADD_FAILURE() << "the write went through";
    } catch (const StateError& error) {
        EXPECT_NE(std::string(error.what()).find("sqlite3_step: refused for the test"), std::string::npos)
            << error.what();
    }
}

// A write that fails on its last row leaves none of its rows; the next
// write writes all that changed since the last one written.
TEST(StateStore, EachWriteIsOneTransaction) {
    const TemporaryDirectory directory;
    const std::vector<KnownDevice> before = site();
    StateStore(directory.path(), Before).save(before);
    {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open((directory.path() / "devices.sqlite").c_str(), &database), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(database,
                               "CREATE TRIGGER refuse BEFORE INSERT ON devices WHEN NEW.id = 666 "
                               "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END",
                               nullptr,
                               nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(database);
    }
    std::vector<KnownDevice> after = before;
    for (KnownDevice& entry : after) {
        entry.missed = 1;
        entry.state = DeviceState::Missing;
    }
    after.erase(after.begin());
    after.push_back(known(666, recordOf("Refused", {10, 77, 1, 66}), arrivalOn(2, {10, 77, 1, 66}, 10001)));
    {
        StateStore store(directory.path(), Before);
        expectRefused(store, after);
    }
    EXPECT_EQ(texts(reopened(directory.path())), texts(before));
    {
        StateStore store(directory.path(), Before);
        expectRefused(store, after);
        after.pop_back();
        EXPECT_EQ(store.save(after), 4U + 1U);  // the changed ones (one was missing already), the forgotten one
    }
    EXPECT_EQ(texts(reopened(directory.path())), texts(after));
}

std::vector<std::uint8_t> contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void runSql(const fs::path& file, const char* sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(database);
    sqlite3_close(database);
}

// Many devices, so that the file has many pages to lose.
std::vector<KnownDevice> manyDevices(std::size_t count, std::int64_t end = T0) {
    std::vector<KnownDevice> devices;
    for (std::size_t n = 0; n < count; ++n) {
        const Ipv4Address address{10, 77, static_cast<std::uint8_t>(n / 250), static_cast<std::uint8_t>(n % 250 + 1)};
        devices.push_back(known(n + 1, recordOf("AP-" + std::to_string(n), address), arrivalOn(2, address, 10001)));
        devices.back().lastAnswered = at(end);
    }
    return devices;
}

// Whatever makes the file unreadable, it is moved aside whole (with its
// log), named by the time, and a new state starts empty and is written.
TEST(StateStore, MovesAnUnreadableFileAside) {
    struct Damage {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* cause;
    };
    const std::vector<Damage> damages{
        {"garbage",
         [](const fs::path& file) { write(file, std::vector<std::uint8_t>(5000, 0x42)); },
         "file is not a database"},
        {"truncated",
         [](const fs::path& file) {
             std::vector<std::uint8_t> bytes = contents(file);
             bytes.resize(bytes.size() / 2);
             write(file, bytes);
         },
         "malformed"},
        {"a later schema",
         [](const fs::path& file) { runSql(file, "PRAGMA user_version = 2"); },
         "schema version 2, this lumivex-exporter knows up to 1"},
        {"another program's database",
         [](const fs::path& file) {
             fs::remove(file);
             runSql(file, "CREATE TABLE devices (name TEXT)");
         },
         "not a lumivex-exporter state"},
        {"a record that is none",
         [](const fs::path& file) { runSql(file, "UPDATE devices SET record = x'0c05414243' WHERE id = 7"); },
         "device 7: its record cannot be read"},
        {"a state out of range",
         [](const fs::path& file) { runSql(file, "UPDATE devices SET state = 3 WHERE id = 7"); },
         "device 7: state out of range"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const TemporaryDirectory directory;
        const fs::path file = directory.path() / "devices.sqlite";
        StateStore(directory.path(), Before).save(manyDevices(2000));
        damage.damage(file);
        const std::vector<std::uint8_t> damaged = contents(file);
        const SystemTime now = at(T0);  // 2026-12-13T22:13:20Z
        std::optional<StateStore> opened(std::in_place, directory.path(), Before, now);
        StateStore& store = *opened;
        ASSERT_TRUE(store.movedAside());
        const fs::path aside = directory.path() / "devices.sqlite.unreadable-20261213T221320Z";
        EXPECT_EQ(store.movedAside()->from, file);
        EXPECT_EQ(store.movedAside()->to, aside);
        EXPECT_NE(store.movedAside()->cause.find(damage.cause), std::string::npos) << store.movedAside()->cause;
        EXPECT_EQ(movedAsideText(*store.movedAside()),
                  "the state file " + file.string() + " cannot be read (" + store.movedAside()->cause +
                      "): moved aside to " + aside.string() + "; starting with no devices known");
        EXPECT_TRUE(contents(aside) == damaged) << "the file moved aside is the damaged file";
        EXPECT_TRUE(store.takeDevices().empty());
        store.save(site());
        opened.reset();
        EXPECT_EQ(texts(reopened(directory.path())), texts(site()));
    }
}

// The same second twice: the second file moved aside does not take the
// first one's name.
TEST(StateStore, NeverMovesOntoAFileMovedAsideBefore) {
    const TemporaryDirectory directory;
    const fs::path file = directory.path() / "devices.sqlite";
    for (const char* second : {"", "-2", "-3"}) {
        write(file, std::vector<std::uint8_t>(100, 0x42));
        const StateStore store(directory.path(), Before, at(T0));
        ASSERT_TRUE(store.movedAside());
        EXPECT_EQ(store.movedAside()->to.filename().string(),
                  std::string("devices.sqlite.unreadable-20261213T221320Z") + second);
    }
}

// A state that cannot be kept is refused at once, naming the file and why.
TEST(StateStore, RefusesADirectoryWhereNothingCanBeKept) {
    const TemporaryDirectory directory;
    struct Place {
        const char* name;
        fs::path directory;
        const char* why;
    };
    write(directory.path() / "plain-file", {});
    fs::create_directory(directory.path() / "read-only");
    fs::permissions(directory.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<Place> places{
        {"missing", directory.path() / "missing", "sqlite3_open_v2: unable to open database file"},
        {"a file", directory.path() / "plain-file", "sqlite3_open_v2: unable to open database file"},
    };
    if (::geteuid() != 0) {  // root writes anyway
        places.push_back({"read-only", directory.path() / "read-only", "unable to open database file"});
    }
    for (const Place& place : places) {
        try {
            StateStore store(place.directory, Before);
            ADD_FAILURE() << place.name << ": opened";
        } catch (const StateError& error) {
            const std::string what = error.what();
            EXPECT_TRUE(what.starts_with((place.directory / "devices.sqlite").string() + ": ")) << what;
            EXPECT_NE(what.find(place.why), std::string::npos) << place.name << ": " << what;
        }
    }
}

// Two exporters on one state would overwrite each other's devices.
TEST(StateStore, IsHeldByOneExporterAtATime) {
    const TemporaryDirectory directory;
    const StateStore first(directory.path(), Before);
    try {
        StateStore second(directory.path(), Before);
        ADD_FAILURE() << "opened twice";
    } catch (const StateError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("database is locked (another lumivex-exporter keeping its state "
                            "there?)"),
                  std::string::npos)
            << error.what();
    }
}

// Killed at any moment of its writes, a state loads: the devices of the
// last write that ended, or of one after it. A seeded random moment each.
TEST(StateStore, LoadsAfterAKillAtAnyMoment) {
    std::mt19937 random(20261214);
    for (int round = 0; round < 8; ++round) {
        const TemporaryDirectory directory;
        std::array<int, 2> written{};
        ASSERT_EQ(::pipe(written.data()), 0);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            try {
                StateStore store(directory.path(), Before);
                for (std::int64_t search = 1;; ++search) {
                    std::vector<KnownDevice> devices = manyDevices(static_cast<std::size_t>(500 + search % 7 * 100));
                    for (KnownDevice& entry : devices) {
                        entry.missed = static_cast<int>(search);
                    }
                    store.save(devices);
                    if (search == 1) {
                        (void)!::write(written[1], "w", 1);
                    }
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(written[1]);
        char first = 0;
        ASSERT_EQ(::read(written[0], &first, 1), 1) << "the first write";
        ::close(written[0]);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 150000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::vector<KnownDevice> restored = reopened(directory.path());
        ASSERT_FALSE(restored.empty()) << "round " << round;
        const int search = restored.front().missed;
        EXPECT_EQ(restored.size(), static_cast<std::size_t>(500 + search % 7 * 100)) << "round " << round;
        EXPECT_TRUE(std::all_of(
            restored.begin(), restored.end(), [&](const KnownDevice& entry) { return entry.missed == search; }))
            << "round " << round << ": a write half there";
    }
}

TEST(StateStore, TakesTheFirstOfSystemdsStateDirectories) {
    EXPECT_EQ(firstStateDirectory(nullptr), "");
    EXPECT_EQ(firstStateDirectory(""), "");
    EXPECT_EQ(firstStateDirectory("/var/lib/lumivex-exporter"), "/var/lib/lumivex-exporter");
    EXPECT_EQ(firstStateDirectory("/var/lib/private/a:/var/lib/b"), "/var/lib/private/a");
}

}  // namespace
}  // namespace lumivex
