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

// What a completion offers for an option's value, beside the choices.
enum class ValueCompletion { Nothing, InterfaceName, FileName };

// One option of a program. The help line is written without the range and
// the default, which are added from the values themselves: "(1 to 10,
// default 3)". The manual page's paragraph (scdoc) is written the same way.
struct OptionEntry {
    int id;                             // the program's own number for it
    std::string_view name;              // the long form without its dashes, e.g. "port"
    char letter = 0;                    // the short form, e.g. 'p'; 0 when there is none
    std::string_view argument = {};     // the value's name, e.g. "N"; empty for an option without value
    std::string_view choices = {};      // "lines|json|jsonl|csv": shown for the value in the usage line
    bool repeatable = false;            // "[--host ADDRESS]..."
    std::optional<ValueRange> range{};  // for a number
    std::optional<std::uint32_t> defaultNumber{};
    // How the default number is written when not in decimal: ":19410", "24h".
    std::string (*defaultFormat)(std::uint32_t) = nullptr;
    std::string_view defaultValue = {};  // a default that is no number, e.g. "/metrics"
    std::string_view defaultNote = {};   // words after the default: ", which needs root"
    ValueCompletion completion = ValueCompletion::Nothing;
    std::string_view help = {};
    // The manual page's paragraph, in scdoc markup; "@name@" stands for the
    // option --name of the same program. Empty: the help line's words.
    std::string_view manual = {};

    bool takesValue() const { return !argument.empty(); }
    bool hasDefault() const { return defaultNumber || !defaultValue.empty(); }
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

// "1 to 10, default 3", "default :19410, every IPv4 address" or nothing:
// what the help and the manual page add to an option's words.
std::string rangeAndDefault(const OptionEntry& option);

// The default as its value is written, without the note: "10001", "24h",
// "/metrics"; empty when there is none.
std::string defaultValueText(const OptionEntry& option);

// The words of a text laid out in lines of at most width columns, each line
// ending in a line feed; the first line continues after `start` columns.
std::string wrappedText(std::string_view text, std::size_t width, std::size_t start = 0);

// The option of the table with this long name; nullptr when there is none.
const OptionEntry* findOption(std::span<const OptionEntry> options, std::string_view name);

// The value of an option with a range, checked against it; UsageError
// (commandlinevalues.h) names the option as typed.
std::uint32_t numberValue(const OptionEntry& option, std::string_view typedName, std::string_view text);

}  // namespace lumivex
