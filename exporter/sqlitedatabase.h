// SPDX-License-Identifier: MIT
// A SQLite database and its prepared statements, each owning its handle:
// closed and finalized however a scope is left. Every failing call throws
// SqliteError naming the call, SQLite's message and, when the system said
// why, the system's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace lumivex {

class SqliteError : public std::runtime_error {
public:
    // "sqlite3_step: database disk image is malformed"
    SqliteError(std::string_view call, std::string_view message, int code);
    int code() const { return code_; }  // SQLite's primary result code (SQLITE_CORRUPT, ...)

private:
    int code_;
};

class SqliteStatement;

class SqliteDatabase {
public:
    // Opens the file read-write, creating it when it is not there.
    explicit SqliteDatabase(const std::filesystem::path& file);
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Runs statements that return nothing to read.
    void execute(const std::string& sql);
    SqliteStatement prepare(std::string_view sql);
    // Ends the transaction under way, if a failure has not ended it already,
    // without its changes.
    void rollback() noexcept;
    // The one value of the first row of a statement that returns one (a pragma).
    std::string text(const std::string& sql);
    std::int64_t number(const std::string& sql);

private:
    sqlite3* handle_ = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters count from 1, columns from 0, as in SQLite.
    void bind(int parameter, std::int64_t value);
    void bind(int parameter, std::string_view text);
    void bind(int parameter, std::span<const std::uint8_t> bytes);
    void bindNull(int parameter);
    // True while there is a row to read; false when the statement is done.
    bool step();
    // Ready to run again, its parameters cleared.
    void reset();

    bool isNull(int column) const;
    std::int64_t number(int column) const;
    std::string text(int column) const;
    std::span<const std::uint8_t> bytes(int column) const;  // valid until the next step

private:
    friend class SqliteDatabase;
    explicit SqliteStatement(sqlite3_stmt* handle) : handle_(handle) {}
    void check(std::string_view call, int result) const;

    sqlite3_stmt* handle_;
};

}  // namespace lumivex
