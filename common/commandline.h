// SPDX-License-Identifier: MIT
// What the headless programs share in reading their command lines.
#pragma once

#include "commandlinevalues.h"
#include "optiontable.h"

#include <span>
#include <string>
#include <vector>

namespace lumivex {

// What a program does after reading its command line.
enum class ToolAction { Run, Help, Version };

// One option as given on the command line.
struct ReadOption {
    const OptionEntry* entry;  // the table's entry
    std::string name;          // as typed, an abbreviation spelt out: "--port" or "-p", for messages
    std::string value;         // empty when the option takes none

    int id() const { return entry->id; }
    // The value as a number in the entry's range; UsageError names the option as typed.
    std::uint32_t number() const { return numberValue(*entry, name, value); }
};

// The options of the arguments after the program name, in their order, read
// as getopt_long reads them: "--port N", "--port=N", "--po N" (any
// unambiguous abbreviation), "-p N", "-pN", grouped flags ("-sq"), and "--"
// ending the options. UsageError on an unknown, ambiguous or misused option,
// and on any argument that is not an option. Not thread-safe: getopt_long
// keeps its state in globals.
std::vector<ReadOption> readOptions(std::span<const std::string> arguments, std::span<const OptionEntry> options);

// Sets action for --help and --version; false for any other option.
bool readCommonOption(const ReadOption& option, ToolAction& action);

// What a refused command line shows on stderr: "PROGRAM: MESSAGE", the usage
// line and where to read more.
std::string usageErrorText(std::string_view program, std::string_view message, std::span<const OptionEntry> options);

}  // namespace lumivex
