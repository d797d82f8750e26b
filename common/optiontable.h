// SPDX-License-Identifier: MIT
// What a program's options are, written once as a table: reading the
// command line, checking a value's range and writing the usage line and the
// help's list of options all come from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumivex {

// The numbers a value may take, both included.
struct ValueRange {
    std::uint32_t min;
    std::uint32_t max;
};

// One option of a program. The help line is written without the range and
// the default, which are added from the numbers themselves: "(1 to 10,
// default 3)".
struct OptionEntry {
    int id;                             // the program's own number for it
    std::string_view name;              // the long form without its dashes, e.g. "port"
    char letter = 0;                    // the short form, e.g. 'p'; 0 when there is none
    std::string_view argument = {};     // the value's name, e.g. "N"; empty for an option without value
    std::string_view choices = {};      // "lines|json|jsonl|csv": shown for the value in the usage line
    bool repeatable = false;            // "[--host ADDRESS]..."
    std::optional<ValueRange> range{};  // for a number
    std::optional<std::uint32_t> defaultNumber{};
    std::string_view defaultText = {};  // a default that is no number, or words after the number
    std::string_view help = {};

    bool takesValue() const { return !argument.empty(); }
};

// The options every program answers without running.
inline constexpr int HelpOptionId = -1;
inline constexpr int VersionOptionId = -2;

// "Usage: PROGRAM [--format lines|json|jsonl|csv] [--json] ...": every option
// but --help and --version, wrapped at 80 columns under the first one, and a
// line feed.
std::string usageLine(std::string_view program, std::span<const OptionEntry> options);

// One entry per option, "  -p, --port N  destination port (1 to 65535,
// default 10001)", the help lines starting in one column and wrapped at 80.
std::string optionHelp(std::span<const OptionEntry> options);

// The option of the table with this long name; nullptr when there is none.
const OptionEntry* findOption(std::span<const OptionEntry> options, std::string_view name);

// The value of an option with a range, checked against it; UsageError
// (commandlinevalues.h) names the option as typed.
std::uint32_t numberValue(const OptionEntry& option, std::string_view typedName, std::string_view text);

}  // namespace lumivex
