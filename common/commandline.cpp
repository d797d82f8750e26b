// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "wordlist.h"

#include <getopt.h>

#include <string_view>

namespace lumivex {

namespace {

// getopt_long's code for an option without a short form: above every character.
constexpr int FirstLongOnlyCode = 256;

int optionCode(const OptionEntry& option, std::size_t index) {
    return option.letter != 0 ? static_cast<unsigned char>(option.letter) : FirstLongOnlyCode + static_cast<int>(index);
}

const OptionEntry* findByCode(std::span<const OptionEntry> options, int code) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (optionCode(options[i], i) == code) {
            return &options[i];
        }
    }
    return nullptr;
}

std::string longName(const OptionEntry& option) {
    return "--" + std::string(option.name);
}

std::string shortName(char letter) {
    return std::string("-") + letter;
}

// getopt_long reports an unknown and an ambiguous long option alike; the
// message tells which, and what the abbreviation could have meant.
UsageError unreadLongOption(const std::string& argument, std::span<const OptionEntry> options) {
    const std::string typed = argument.substr(0, argument.find('='));
    const std::string_view prefix = std::string_view(typed).substr(2);
    std::vector<std::string> candidates;
    for (const OptionEntry& option : options) {
        if (option.name.starts_with(prefix)) {
            candidates.push_back(longName(option));
        }
    }
    if (candidates.size() < 2) {
        return UsageError("unknown option '" + typed + "'");
    }
    return UsageError("ambiguous option '" + typed + "': " + joinedAlternatives(candidates));
}

}  // namespace

std::vector<ReadOption> readOptions(std::span<const std::string> arguments, std::span<const OptionEntry> options) {
    // getopt_long wants a mutable argv behind a program name; it reorders the
    // pointers only (options first), so the strings stay where they are.
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.emplace_back("lumivex");
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(strings.size());

    // ':' first: a missing value is returned as ':', told apart from an unknown option.
    std::string letters = ":";
    std::vector<::option> table;
    table.reserve(options.size() + 1);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const OptionEntry& known = options[i];
        if (known.letter != 0) {
            letters += known.letter;
            if (known.takesValue()) {
                letters += ':';
            }
        }
        table.push_back(
            {known.name.data(), known.takesValue() ? required_argument : no_argument, nullptr, optionCode(known, i)});
    }
    table.push_back({nullptr, 0, nullptr, 0});

    std::vector<ReadOption> read;
    opterr = 0;  // the messages are ours, in the programs' wording
    optind = 0;  // glibc: starts afresh, forgetting the state an earlier command line left
    for (;;) {
        int longIndex = -1;
        const int code = getopt_long(argc, argv.data(), letters.c_str(), table.data(), &longIndex);
        if (code == -1) {
            break;
        }
        // The argument just read, for the long forms: getopt_long has moved past it.
        const std::string current = optind > 0 ? argv[optind - 1] : "";
        if (code == '?' && optopt == 0) {
            throw unreadLongOption(current, options);
        }
        const OptionEntry* known = findByCode(options, code == '?' || code == ':' ? optopt : code);
        if (known == nullptr) {
            throw UsageError("unknown option '" + shortName(static_cast<char>(optopt)) + "'");
        }
        if (code == '?') {  // only a long form can carry a value it does not take
            throw UsageError("option " + longName(*known) + " takes no value");
        }
        // A value can be missing only at the end, so current is the argument
        // that named the option, long or grouped short ones.
        const bool isLong = code == ':' ? current.starts_with("--") : longIndex >= 0;
        std::string name = isLong ? longName(*known) : shortName(known->letter);
        if (code == ':') {
            throw UsageError("option " + name + " needs a value");
        }
        read.push_back(ReadOption{known, std::move(name), optarg != nullptr ? std::string(optarg) : std::string()});
    }
    if (optind < argc) {
        throw UsageError("unexpected argument '" + std::string(argv[optind]) + "'");
    }
    return read;
}

bool readCommonOption(const ReadOption& option, ToolAction& action) {
    if (option.id() == HelpOptionId) {
        action = ToolAction::Help;
    } else if (option.id() == VersionOptionId) {
        action = ToolAction::Version;
    } else {
        return false;
    }
    return true;
}

std::string usageErrorText(std::string_view program, std::string_view message, std::span<const OptionEntry> options) {
    const std::string name(program);
    return name + ": " + std::string(message) + "\n" + usageLine(program, options) + "Try '" + name +
           " --help' for more information.\n";
}

}  // namespace lumivex
