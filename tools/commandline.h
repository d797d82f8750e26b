// SPDX-License-Identifier: MIT
// What the command-line tools share in reading their command lines.
#pragma once

#include "commandlinevalues.h"

#include <span>
#include <string>
#include <vector>

namespace lumivex {

// What a program does after reading its command line.
enum class ToolAction { Run, Help, Version };

// One option a program accepts.
struct KnownOption {
    int id;            // the program's own number for it
    const char* name;  // the long form without its dashes, e.g. "port"
    char letter;       // the short form, e.g. 'p'; 0 when there is none
    bool takesValue;
};

// The options every program has: --help/-h and --version/-V.
inline constexpr int HelpOptionId = -1;
inline constexpr int VersionOptionId = -2;
inline constexpr KnownOption HelpOption{HelpOptionId, "help", 'h', false};
inline constexpr KnownOption VersionOption{VersionOptionId, "version", 'V', false};

// One option as given on the command line.
struct ReadOption {
    int id;
    std::string name;   // as typed, an abbreviation spelt out: "--port" or "-p", for messages
    std::string value;  // empty when the option takes none
};

// The options of the arguments after the program name, in their order, read
// as getopt_long reads them: "--port N", "--port=N", "--po N" (any
// unambiguous abbreviation), "-p N", "-pN", grouped flags ("-sq"), and "--"
// ending the options. UsageError on an unknown, ambiguous or misused option,
// and on any argument that is not an option. Not thread-safe: getopt_long
// keeps its state in globals.
std::vector<ReadOption> readOptions(std::span<const std::string> arguments, std::span<const KnownOption> options);

// Sets action for --help and --version; false for any other option.
bool readCommonOption(const ReadOption& option, ToolAction& action);

}  // namespace lumivex
