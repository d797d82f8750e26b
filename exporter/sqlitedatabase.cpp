// SPDX-License-Identifier: MIT
#include "sqlitedatabase.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace lumivex {

namespace {

// SQLite's message for the connection's last error, and the system's when a
// system call failed under it ("unable to open database file: Permission
// denied").
[[noreturn]] void fail(sqlite3* connection, std::string_view call, int result) {
    // sqlite3_errmsg needs a connection; without one, only the result code's generic text is
    // available.
    std::string message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(result);
    if (connection != nullptr) {
        if (const int error = sqlite3_system_errno(connection); error != 0) {
            message += std::string(": ") + std::strerror(error);
        }
    }
    // The mask keeps the primary code, because extended codes are switched on. Example:
    // SQLITE_IOERR_READ (266) & 0xff gives 10, SQLITE_IOERR.
    throw SqliteError(call, message, result & 0xff);
}

}  // namespace

SqliteError::SqliteError(std::string_view call, std::string_view message, int code)
    : std::runtime_error(std::string(call) + ": " + std::string(message)), code_(code) {}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file) {
    const int result = sqlite3_open_v2(file.c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        // The handle holds the message even when the open failed; it must still be closed.
        sqlite3* failed = std::exchange(handle_, nullptr);
        try {
            fail(failed, "sqlite3_open_v2", result);
        } catch (...) {
            sqlite3_close(failed);
            throw;
        }
    }
    // Extended codes make the message and system errno more specific; the & 0xff in fail and step
    // reduces the code back to a primary one.
    sqlite3_extended_result_codes(handle_, 1);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

// The connection held before is closed first; sqlite3_close_v2 accepts null, so a moved-from
// object can be assigned to.
SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

// A statement still open keeps the connection until it is finalized.
SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(handle_);
}

// sqlite3_exec runs every semicolon-separated statement in sql in turn and stops at the first
// error.
void SqliteDatabase::execute(const std::string& sql) {
    if (const int result = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr); result != SQLITE_OK) {
        fail(handle_, "sqlite3_exec", result);
    }
}

void SqliteDatabase::rollback() noexcept {
    // An autocommit of 0 means a transaction is open. ROLLBACK's own result is ignored, which lets
    // the method stay noexcept.
    if (sqlite3_get_autocommit(handle_) == 0) {
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed, so sql need not end in a zero byte. PERSISTENT tells SQLite the
    // statement will be kept and reused.
    if (const int result = sqlite3_prepare_v3(
            handle_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        result != SQLITE_OK) {
        fail(handle_, "sqlite3_prepare_v3", result);
    }
    return SqliteStatement(statement);
}

std::string SqliteDatabase::text(const std::string& sql) {
    SqliteStatement statement = prepare(sql);
    // A statement that returns no row gives an empty string here and 0 in number; the statement is
    // finalized when the method returns.
    return statement.step() ? statement.text(0) : std::string();
}

std::int64_t SqliteDatabase::number(const std::string& sql) {
    SqliteStatement statement = prepare(sql);
    return statement.step() ? statement.number(0) : 0;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(handle_);
}

void SqliteStatement::check(std::string_view call, int result) const {
    if (result != SQLITE_OK) {
        // A bind error is reported with the message of the connection the statement belongs to.
        fail(sqlite3_db_handle(handle_), call, result);
    }
}

void SqliteStatement::bind(int parameter, std::int64_t value) {
    check("sqlite3_bind_int64", sqlite3_bind_int64(handle_, parameter, value));
}

void SqliteStatement::bind(int parameter, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end as soon as the call
    // returns.
    check("sqlite3_bind_text",
          sqlite3_bind_text64(handle_, parameter, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bind(int parameter, std::span<const std::uint8_t> bytes) {
    // A zero-length blob is an empty blob, not NULL, with any pointer but nullptr.
    static constexpr std::uint8_t Empty = 0;
    check(
        "sqlite3_bind_blob",
        sqlite3_bind_blob64(handle_, parameter, bytes.empty() ? &Empty : bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

void SqliteStatement::bindNull(int parameter) {
    check("sqlite3_bind_null", sqlite3_bind_null(handle_, parameter));
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(handle_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // The statement is ready to run again; its error stays the connection's to read.
    sqlite3* connection = sqlite3_db_handle(handle_);
    // The message is copied before the reset, so the exception carries the text of this step's
    // failure.
    std::string message = sqlite3_errmsg(connection);
    sqlite3_reset(handle_);
    throw SqliteError("sqlite3_step", message, result & 0xff);
}

void SqliteStatement::reset() {
    sqlite3_reset(handle_);
    // Clearing the bindings sets every parameter to NULL, so a value bound for one run is not
    // reused by the next.
    sqlite3_clear_bindings(handle_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::number(int column) const {
    return sqlite3_column_int64(handle_, column);
}

std::string SqliteStatement::text(int column) const {
    // The length is read after the text, as SQLite requires, and bytes up to that length are kept,
    // zero bytes included. A NULL column gives an empty string, just like empty text; isNull tells
    // them apart.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(handle_, column)))
                           : std::string();
}

std::span<const std::uint8_t> SqliteStatement::bytes(int column) const {
    // The span points into SQLite's memory. A NULL column or a zero-length blob gives an empty
    // span.
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(handle_, column));
    return data != nullptr ? std::span(data, size) : std::span<const std::uint8_t>();
}

}  // namespace lumivex
