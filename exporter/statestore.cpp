// SPDX-License-Identifier: MIT
#include "statestore.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <string_view>
#include <system_error>

namespace lumivex {

namespace {

// The schema, version 1. A device's row holds what rebuilds its KnownDevice:
// the stored record and its arrival (deviceFacts reads them again), the
// interface as it was named then, and the watch's fields. Times are
// nanoseconds since the epoch, the wall clock's own unit: a time comes back
// exactly, and so do the metrics made of it. A last answer equal to the
// latest answer of any device (watch.latest_answer_ns) is NULL: the devices
// that answered a search share its end, and a search they all answer again
// changes one row.
constexpr const char* Schema = R"(
CREATE TABLE devices (
    id INTEGER PRIMARY KEY,              -- KnownDevice::id, never reused
    record BLOB NOT NULL,                -- CompactRecord::bytes()
    interface_index INTEGER NOT NULL,    -- Arrival
    sender INTEGER NOT NULL,             --   the IPv4 address, its first byte highest
    sender_port INTEGER NOT NULL,
    answered_after_ms INTEGER NOT NULL,
    dropped_before INTEGER NOT NULL,
    interface_name TEXT NOT NULL,        -- as the interface was named then; '' not known
    interface_networks BLOB NOT NULL,    -- its networks then: address and mask, 8 bytes each
    reachability INTEGER NOT NULL,       -- 0 this network, 1 other network, 2 unknown
    state INTEGER NOT NULL,              -- 0 answering, 1 missing, 2 lost
    missed INTEGER NOT NULL,
    first_answered_ns INTEGER NOT NULL,
    last_answered_ns INTEGER,            -- NULL: watch.latest_answer_ns
    lost_since_ns INTEGER,               -- NULL: not lost
    confirmed INTEGER NOT NULL,
    found_in_burst INTEGER NOT NULL
);
CREATE TABLE watch (
    only INTEGER PRIMARY KEY CHECK (only = 1),
    latest_answer_ns INTEGER NOT NULL
);
INSERT INTO watch VALUES (1, 0);
)";

enum Column : int {
    Id,
    Record,
    InterfaceIndex,
    Sender,
    SenderPort,
    AnsweredAfter,
    DroppedBefore,
    InterfaceName,
    InterfaceNetworks,
    ReachabilityColumn,
    State,
    Missed,
    FirstAnswered,
    LastAnswered,
    LostSince,
    Confirmed,
    FoundInBurst,
    ColumnCount
};

// The columns of the devices table, by Column.
constexpr std::array<const char*, ColumnCount> ColumnNames{
    "id",
    "record",
    "interface_index",
    "sender",
    "sender_port",
    "answered_after_ms",
    "dropped_before",
    "interface_name",
    "interface_networks",
    "reachability",
    "state",
    "missed",
    "first_answered_ns",
    "last_answered_ns",
    "lost_since_ns",
    "confirmed",
    "found_in_burst",
};

// "id, record, ...", in the order of Column.
std::string columnList() {
    std::string list;
    for (const char* name : ColumnNames) {
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

// A device's row written whole, its parameters numbered as the columns (?1 the id).
std::string upsertSql() {
    std::string values;
    std::string updates;
    for (std::size_t n = 0; n < ColumnNames.size(); ++n) {
        const std::string parameter = "?" + std::to_string(n + 1);
        values += (n == 0 ? "" : ", ") + parameter;
        if (n != Id) {
            updates += (updates.empty() ? "" : ", ") + std::string(ColumnNames[n]) + " = " + parameter;
        }
    }
    return "INSERT INTO devices (" + columnList() + ") VALUES (" + values + ") ON CONFLICT (id) DO UPDATE SET " +
           updates;
}

// A file that cannot be read as a state: moved aside.
struct Unreadable {
    std::string cause;
};

std::int64_t ticksOf(SystemTime time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

SystemTime timeOf(std::int64_t nanoseconds) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::nanoseconds(nanoseconds)));
}

std::int64_t senderNumber(const Ipv4Address& address) {
    return (std::int64_t{address[0]} << 24) | (std::int64_t{address[1]} << 16) | (std::int64_t{address[2]} << 8) |
           std::int64_t{address[3]};
}

Ipv4Address senderAddressOf(std::int64_t number) {
    return {static_cast<std::uint8_t>(number >> 24),
            static_cast<std::uint8_t>(number >> 16),
            static_cast<std::uint8_t>(number >> 8),
            static_cast<std::uint8_t>(number)};
}

std::vector<std::uint8_t> networkBytes(const std::vector<InterfaceNetwork>& networks) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(networks.size() * 8);
    for (const InterfaceNetwork& network : networks) {
        bytes.insert(bytes.end(), network.address.begin(), network.address.end());
        bytes.insert(bytes.end(), network.mask.begin(), network.mask.end());
    }
    return bytes;
}

std::vector<InterfaceNetwork> networksOf(std::span<const std::uint8_t> bytes) {
    std::vector<InterfaceNetwork> networks(bytes.size() / 8);
    for (std::size_t n = 0; n < networks.size(); ++n) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(8 * n), 4, networks[n].address.begin());
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(8 * n + 4), 4, networks[n].mask.begin());
    }
    return networks;
}

// The record whose stored form these bytes are, read again from a reply
// made of its fields (each field took at least as much room in the reply
// it came in, so they fit); none when they are no record's stored form.
std::optional<CompactRecord> recordOf(std::span<const std::uint8_t> stored) {
    ReplyBuffer reply{};
    std::copy(ReplyPrefix.begin(), ReplyPrefix.end(), reply.begin());
    std::size_t in = 0;
    std::size_t out = ReplyHeaderSize;
    while (in < stored.size()) {
        if (in + 2 > stored.size()) {
            return std::nullopt;
        }
        const std::uint8_t type = stored[in];
        const std::uint8_t length = stored[in + 1];
        const std::size_t kept = std::min<std::size_t>(length, StoredValueLength);
        if (in + 2 + kept > stored.size() || out + FieldHeaderSize + length > reply.size()) {
            return std::nullopt;
        }
        reply[out] = type;
        reply[out + 2] = length;
        std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(in + 2),
                    kept,
                    reply.begin() + static_cast<std::ptrdiff_t>(out + FieldHeaderSize));
        in += 2 + kept;
        out += FieldHeaderSize + length;
    }
    reply[3] = static_cast<std::uint8_t>(out - ReplyHeaderSize);
    CompactRecord record;
    record.read(reply);
    const std::span<const std::uint8_t> again = record.bytes();
    if (!std::equal(again.begin(), again.end(), stored.begin(), stored.end())) {
        return std::nullopt;  // fields out of order or repeated
    }
    return record;
}

// A device's facts against the interfaces as they are now. An interface of
// the same index and name is the one it answered on; one of that name under
// another index is too (indices change when an interface comes back, as
// after a reboot). An interface that has gone leaves the facts as last seen,
// its name kept: so does the watch, which reads a device's facts only from
// its answers.
DeviceFacts restoredFacts(const CompactRecord& record, Arrival arrival, std::string interfaceName,
                          std::vector<InterfaceNetwork> networks, Reachability reachability,
                          const InterfaceList& interfaces) {
    const NetworkInterface* now = findInterface(interfaces, arrival.interfaceIndex);
    if (arrival.interfaceIndex > 0 && (now == nullptr || now->name != interfaceName)) {
        const auto named = std::find_if(interfaces.begin(), interfaces.end(), [&](const NetworkInterface& candidate) {
            return !interfaceName.empty() && candidate.name == interfaceName;
        });
        if (named == interfaces.end()) {
            DeviceFacts facts = deviceFacts(record, arrival, interfaces);
            facts.interfaceName = std::move(interfaceName);
            facts.interfaceNetworks = std::move(networks);
            facts.reachability = reachability;
            return facts;
        }
        arrival.interfaceIndex = named->index;
    }
    return deviceFacts(record, arrival, interfaces);
}

void checkRange(bool ok, std::uint64_t id, const char* what) {
    if (!ok) {
        throw Unreadable{"device " + std::to_string(id) + ": " + what + " out of range"};
    }
}

// "20261214T023512Z"
std::string utcStamp(SystemTime now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &utc);
    return text.data();
}

std::filesystem::path withSuffix(std::filesystem::path path, const std::string& suffix) {
    path += suffix;
    return path;
}

}  // namespace

struct StateStore::Statements {
    explicit Statements(SqliteDatabase& database)
        : begin(database.prepare("BEGIN IMMEDIATE")),
          commit(database.prepare("COMMIT")),
          upsert(database.prepare(upsertSql())),
          remove(database.prepare("DELETE FROM devices WHERE id = ?1")),
          latest(database.prepare("UPDATE watch SET latest_answer_ns = ?1")) {}

    SqliteStatement begin;
    SqliteStatement commit;
    SqliteStatement upsert;
    SqliteStatement remove;
    SqliteStatement latest;
};

namespace {

// Binds the device's row to the upsert, or, with `digest`, hashes what the
// watch compares of it and its own fields: the time of answer, the sender's
// port and the drops before it differ on every search and are written only
// with the rest of a row that changed.
class DeviceRow {
public:
    DeviceRow(const KnownDevice& entry, std::int64_t latest) : entry_(entry), latest_(latest) {}

    void bind(SqliteStatement& upsert) const {
        const DeviceFacts& device = entry_.device;
        const Arrival& arrival = device.arrival;
        upsert.bind(Id + 1, static_cast<std::int64_t>(entry_.id));
        upsert.bind(Record + 1, device.record.bytes());
        upsert.bind(InterfaceIndex + 1, std::int64_t{arrival.interfaceIndex});
        upsert.bind(Sender + 1, senderNumber(arrival.sender));
        upsert.bind(SenderPort + 1, std::int64_t{arrival.senderPort});
        upsert.bind(AnsweredAfter + 1, std::int64_t{arrival.answeredAfter.count()});
        upsert.bind(DroppedBefore + 1, std::int64_t{arrival.droppedBefore});
        upsert.bind(InterfaceName + 1, std::string_view(device.interfaceName));
        upsert.bind(InterfaceNetworks + 1, networkBytes(device.interfaceNetworks));
        upsert.bind(ReachabilityColumn + 1, static_cast<std::int64_t>(device.reachability));
        upsert.bind(State + 1, static_cast<std::int64_t>(entry_.state));
        upsert.bind(Missed + 1, std::int64_t{entry_.missed});
        upsert.bind(FirstAnswered + 1, ticksOf(entry_.firstAnswered));
        if (const std::int64_t last = ticksOf(entry_.lastAnswered); last != latest_) {
            upsert.bind(LastAnswered + 1, last);
        } else {
            upsert.bindNull(LastAnswered + 1);
        }
        if (entry_.lostSince) {
            upsert.bind(LostSince + 1, ticksOf(*entry_.lostSince));
        } else {
            upsert.bindNull(LostSince + 1);
        }
        upsert.bind(Confirmed + 1, std::int64_t{entry_.confirmed ? 1 : 0});
        upsert.bind(FoundInBurst + 1, std::int64_t{entry_.foundInBurst ? 1 : 0});
    }

    // Made in `buffer`, kept from one device to the next: hashed whole at
    // once, a site of 65,536 devices takes a few milliseconds.
    std::uint64_t digest(std::string& buffer) const {
        const DeviceFacts& device = entry_.device;
        const std::int64_t last = ticksOf(entry_.lastAnswered);
        const std::array<std::int64_t, 11> numbers{
            device.arrival.interfaceIndex,
            device.arrival.senderPort != 0 ? senderNumber(device.arrival.sender) : -1,
            static_cast<std::int64_t>(device.reachability),
            static_cast<std::int64_t>(entry_.state),
            entry_.missed,
            ticksOf(entry_.firstAnswered),
            last != latest_ ? last : -1,
            entry_.lostSince ? ticksOf(*entry_.lostSince) : -1,
            (entry_.confirmed ? 1 : 0) | (entry_.foundInBurst ? 2 : 0),
            static_cast<std::int64_t>(device.record.bytes().size()),
            static_cast<std::int64_t>(device.interfaceName.size()),
        };
        buffer.assign(reinterpret_cast<const char*>(numbers.data()), sizeof(numbers));
        const std::span<const std::uint8_t> record = device.record.bytes();
        buffer.append(reinterpret_cast<const char*>(record.data()), record.size());
        buffer += device.interfaceName;
        for (const InterfaceNetwork& network : device.interfaceNetworks) {
            buffer.append(reinterpret_cast<const char*>(network.address.data()), network.address.size());
            buffer.append(reinterpret_cast<const char*>(network.mask.data()), network.mask.size());
        }
        return std::hash<std::string_view>{}(buffer);
    }

private:
    const KnownDevice& entry_;
    std::int64_t latest_;
};

}  // namespace

std::string movedAsideText(const MovedAside& moved) {
    return "the state file " + moved.from.string() + " cannot be read (" + moved.cause + "): moved aside to " +
           moved.to.string() + "; starting with no devices known";
}

std::string firstStateDirectory(const char* variable) {
    if (variable == nullptr) {
        return {};
    }
    const std::string_view paths(variable);
    return std::string(paths.substr(0, paths.find(':')));
}

StateStore::StateStore(const std::filesystem::path& directory, const InterfaceList& interfaces, SystemTime now)
    : file_(directory / FileName) {
    try {
        try {
            open(interfaces);
        } catch (const Unreadable& unreadable) {
            statements_.reset();
            database_.reset();
            loaded_.clear();
            moveAside(unreadable.cause, now);
            open(interfaces);
        }
    } catch (const Unreadable& unreadable) {
        throw StateError(file_.string() + ": still cannot be read after moving it aside: " + unreadable.cause);
    } catch (const SqliteError& error) {
        std::string text = file_.string() + ": " + error.what();
        if (error.code() == SQLITE_BUSY) {
            text += " (another lumivex-exporter keeping its state there?)";
        }
        throw StateError(text);
    }
}

StateStore::StateStore(StateStore&&) noexcept = default;
StateStore& StateStore::operator=(StateStore&&) noexcept = default;
StateStore::~StateStore() = default;

// The file held by this connection alone (no other process can read it
// half written, and no shared memory file is needed), in write-ahead
// logging: a write appends to the log and syncs only at checkpoints, and a
// crash loses at most the last writes, never the file.
void StateStore::open(const InterfaceList& interfaces) {
    database_.emplace(file_);
    try {
        database_->execute("PRAGMA locking_mode = EXCLUSIVE");
        // Read before anything is written: a file that is not ours stays as it was.
        const std::int64_t version = database_->number("PRAGMA user_version");
        if (version > SchemaVersion) {
            throw Unreadable{"schema version " + std::to_string(version) + ", this lumivex-exporter knows up to " +
                             std::to_string(SchemaVersion)};
        }
        if (version == 0 && database_->number("SELECT count(*) FROM sqlite_schema") != 0) {
            throw Unreadable{"a database with tables but no schema version: not a lumivex-exporter state"};
        }
        if (const std::string mode = database_->text("PRAGMA journal_mode = WAL"); mode != "wal") {
            throw SqliteError("PRAGMA journal_mode = WAL", "the journal mode stays " + mode, SQLITE_CANTOPEN);
        }
        database_->execute("PRAGMA synchronous = NORMAL");
        if (version == 0) {
            makeSchema();
        }
        if (const std::string check = database_->text("PRAGMA quick_check"); check != "ok") {
            throw Unreadable{"PRAGMA quick_check: " + check};
        }
        load(interfaces);
    } catch (const SqliteError& error) {
        // SQLITE_ERROR here: a table or column of the schema is missing.
        if (error.code() == SQLITE_NOTADB || error.code() == SQLITE_CORRUPT || error.code() == SQLITE_ERROR) {
            throw Unreadable{error.what()};
        }
        throw;
    }
    statements_ = std::make_unique<Statements>(*database_);
    // A state that cannot be written fails now, not at the first search's end.
    statements_->begin.step();
    statements_->latest.bind(1, latest_);
    statements_->latest.step();
    statements_->latest.reset();
    statements_->commit.step();
}

void StateStore::makeSchema() {
    database_->execute("BEGIN IMMEDIATE");
    try {
        database_->execute(Schema);
        database_->execute("PRAGMA user_version = " + std::to_string(SchemaVersion));
        database_->execute("COMMIT");
    } catch (...) {
        database_->rollback();
        throw;
    }
}

void StateStore::load(const InterfaceList& interfaces) {
    latest_ = database_->number("SELECT latest_answer_ns FROM watch WHERE only = 1");
    SqliteStatement rows = database_->prepare("SELECT " + columnList() + " FROM devices ORDER BY id");
    while (rows.step()) {
        const auto id = static_cast<std::uint64_t>(rows.number(Id));
        checkRange(rows.number(Id) > 0, id, "id");
        const std::optional<CompactRecord> record = recordOf(rows.bytes(Record));
        if (!record) {
            throw Unreadable{"device " + std::to_string(id) + ": its record cannot be read"};
        }
        const auto inRange = [&](Column column, std::int64_t min, std::int64_t max) {
            const std::int64_t value = rows.number(column);
            checkRange(value >= min && value <= max, id, ColumnNames[column]);
            return value;
        };
        Arrival arrival;
        arrival.interfaceIndex = static_cast<int>(inRange(InterfaceIndex, 0, std::numeric_limits<int>::max()));
        arrival.sender = senderAddressOf(inRange(Sender, 0, 0xffffffff));
        arrival.senderPort = static_cast<std::uint16_t>(inRange(SenderPort, 0, 0xffff));
        arrival.answeredAfter = Millis(rows.number(AnsweredAfter));
        arrival.droppedBefore = static_cast<std::uint32_t>(inRange(DroppedBefore, 0, 0xffffffff));
        const std::span<const std::uint8_t> networks = rows.bytes(InterfaceNetworks);
        checkRange(networks.size() % 8 == 0, id, "interface_networks");

        KnownDevice entry;
        entry.id = id;
        entry.device = restoredFacts(
            *record,
            arrival,
            rows.text(InterfaceName),
            networksOf(networks),
            static_cast<Reachability>(inRange(ReachabilityColumn, 0, static_cast<int>(Reachability::Unknown))),
            interfaces);
        entry.state = static_cast<DeviceState>(inRange(State, 0, static_cast<int>(DeviceState::Lost)));
        entry.missed = static_cast<int>(inRange(Missed, 0, std::numeric_limits<int>::max()));
        entry.firstAnswered = timeOf(rows.number(FirstAnswered));
        entry.lastAnswered = timeOf(rows.isNull(LastAnswered) ? latest_ : rows.number(LastAnswered));
        if (!rows.isNull(LostSince)) {
            entry.lostSince = timeOf(rows.number(LostSince));
        }
        entry.confirmed = inRange(Confirmed, 0, 1) == 1;
        entry.foundInBurst = inRange(FoundInBurst, 0, 1) == 1;
        loaded_.push_back(std::move(entry));
    }
    written_ = digestsOf(loaded_, latest_);
}

void StateStore::moveAside(const std::string& cause, SystemTime now) {
    const std::filesystem::path base = withSuffix(file_, ".unreadable-" + utcStamp(now));
    const auto taken = [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    };
    std::filesystem::path aside = base;
    for (int n = 2; taken(aside) || taken(withSuffix(aside, "-wal")); ++n) {
        aside = withSuffix(base, "-" + std::to_string(n));
    }
    // The log and its index go with it: a log left beside a new file would
    // be read into it.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path from = withSuffix(file_, suffix);
        if (!taken(from)) {
            continue;
        }
        std::error_code error;
        std::filesystem::rename(from, withSuffix(aside, suffix), error);
        if (error) {
            throw StateError(from.string() + " cannot be read (" + cause + ") nor moved aside: rename to " +
                             withSuffix(aside, suffix).string() + ": " + error.message());
        }
    }
    movedAside_ = MovedAside{file_, aside, cause};
}

std::vector<StateStore::Digest> StateStore::digestsOf(const std::vector<KnownDevice>& devices,
                                                      std::int64_t latest) const {
    std::vector<Digest> digests;
    digests.reserve(devices.size());
    std::string buffer;
    for (const KnownDevice& entry : devices) {
        digests.push_back({entry.id, DeviceRow(entry, latest).digest(buffer), digests.size()});
    }
    // A watch's devices are in the order they became known, which is the
    // order of their ids.
    if (!std::is_sorted(digests.begin(), digests.end(), [](const Digest& a, const Digest& b) { return a.id < b.id; })) {
        std::sort(digests.begin(), digests.end(), [](const Digest& a, const Digest& b) { return a.id < b.id; });
    }
    return digests;
}

std::size_t StateStore::save(const std::vector<KnownDevice>& devices) {
    std::int64_t latest = latest_;
    if (!devices.empty()) {
        latest = ticksOf(std::max_element(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
                             return a.lastAnswered < b.lastAnswered;
                         })->lastAnswered);
    }
    std::vector<Digest> digests = digestsOf(devices, latest);
    Statements& sql = *statements_;
    std::size_t rows = 0;
    try {
        sql.begin.step();
        if (latest != latest_) {
            sql.latest.bind(1, latest);
            sql.latest.step();
            sql.latest.reset();
            ++rows;
        }
        // Both by ascending id: a device in the file only is forgotten, one
        // in the watch only is new, one in both is written when it changed.
        auto old = written_.begin();
        for (const Digest& now : digests) {
            for (; old != written_.end() && old->id < now.id; ++old, ++rows) {
                sql.remove.bind(1, static_cast<std::int64_t>(old->id));
                sql.remove.step();
                sql.remove.reset();
            }
            const bool same = old != written_.end() && old->id == now.id && old->digest == now.digest;
            if (old != written_.end() && old->id == now.id) {
                ++old;
            }
            if (!same) {
                DeviceRow(devices[now.index], latest).bind(sql.upsert);
                sql.upsert.step();
                sql.upsert.reset();
                ++rows;
            }
        }
        for (; old != written_.end(); ++old, ++rows) {
            sql.remove.bind(1, static_cast<std::int64_t>(old->id));
            sql.remove.step();
            sql.remove.reset();
        }
        sql.commit.step();
    } catch (const SqliteError& error) {
        sql.upsert.reset();
        sql.remove.reset();
        sql.latest.reset();
        database_->rollback();
        throw StateError(file_.string() + ": " + error.what());
    }
    written_ = std::move(digests);
    latest_ = latest;
    return rows;
}

}  // namespace lumivex
