// SPDX-License-Identifier: MIT
// What the exporter's watch knows, kept across restarts, upgrades and
// crashes: every known device in a SQLite database in the state directory
// (systemd's StateDirectory=, or --state.directory). Each search's changes
// are one transaction, so that a crash at any moment leaves the state of
// one search or of the one before; a file that cannot be read as a state is
// moved aside, never deleted, and the watch starts empty.
#pragma once

#include "sqlitedatabase.h"
#include "watchcycle.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lumivex {

// The state cannot be kept: the directory or the file cannot be opened,
// read or written (or another exporter holds it). Names the file, the
// SQLite or system call and its message.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that could not be read as a state, and where it went.
struct MovedAside {
    std::filesystem::path from;
    std::filesystem::path to;
    std::string cause;
};

// "the state file A cannot be read (CAUSE): moved aside to B; starting with no devices known"
std::string movedAsideText(const MovedAside& moved);

// The first of systemd's colon-separated $STATE_DIRECTORY paths; empty for none.
std::string firstStateDirectory(const char* variable);

class StateStore {
public:
    static constexpr const char* FileName = "devices.sqlite";
    static constexpr int SchemaVersion = 1;

    // Opens (or makes) the state in the directory and reads its devices,
    // against the interfaces as they are now. A file that is not a
    // database, is damaged or has a schema this program does not know is
    // moved aside (movedAside()), named with `now`, and a new one is made.
    // StateError when the state cannot be kept there.
    StateStore(const std::filesystem::path& directory, const InterfaceList& interfaces,
               SystemTime now = std::chrono::system_clock::now());
    StateStore(StateStore&&) noexcept;
    StateStore& operator=(StateStore&&) noexcept;
    ~StateStore();

    const std::filesystem::path& file() const { return file_; }
    const std::optional<MovedAside>& movedAside() const { return movedAside_; }
    // The devices as the last write left them, in the order they became
    // known, for WatchCycle::restore; once.
    std::vector<KnownDevice> takeDevices() { return std::exchange(loaded_, {}); }

    // Writes, in one transaction, the devices that changed since the last
    // write (or the load) and deletes the ones no longer known; returns the
    // rows written. StateError: nothing of it is written, and the next
    // write writes all that changed since the last one that succeeded.
    std::size_t save(const std::vector<KnownDevice>& devices);

private:
    struct Statements;
    struct Digest {
        std::uint64_t id;
        std::uint64_t digest;
        std::size_t index;  // in the devices it was made of
    };

    void open(const InterfaceList& interfaces);
    void makeSchema();
    void load(const InterfaceList& interfaces);
    void moveAside(const std::string& cause, SystemTime now);
    std::vector<Digest> digestsOf(const std::vector<KnownDevice>& devices, std::int64_t latest) const;

    std::filesystem::path file_;
    std::optional<MovedAside> movedAside_;
    std::vector<KnownDevice> loaded_;
    std::optional<SqliteDatabase> database_;
    std::unique_ptr<Statements> statements_;
    // As the file holds them: each device's digest, by ascending id, and
    // the time of the latest answer, which the devices that gave it share.
    std::vector<Digest> written_;
    std::int64_t latest_ = 0;
};

}  // namespace lumivex
