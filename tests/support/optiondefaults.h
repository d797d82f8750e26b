// SPDX-License-Identifier: MIT
// What an empty command line leaves for each option, held to the default its
// table gives (and prints in --help, the manual page): a default changed in
// one place but not the other is a difference. Plain C++, for the gtest and
// the Qt Test suites alike.
#pragma once

#include "optiontable.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace lumivex::test {

// An option's value as a program read it: a number, or a text where the
// table's default is no number.
using ReadValue = std::variant<std::uint32_t, std::string>;

// One line per difference; empty when every option with a default in the
// table was read as that default and every value given has one.
inline std::vector<std::string> defaultDifferences(std::span<const OptionEntry> table,
                                                   const std::map<int, ReadValue>& read) {
    std::vector<std::string> differences;
    for (const OptionEntry& option : table) {
        const std::string name = "--" + std::string(option.name);
        const auto found = read.find(option.id);
        if (!option.hasDefault()) {
            if (found != read.end()) {
                differences.push_back(name + ": read a value by default, but the table has no default");
            }
            continue;
        }
        if (found == read.end()) {
            differences.push_back(name + ": the table's default " + defaultValueText(option) + " is not compared");
            continue;
        }
        const ReadValue expected =
            option.defaultNumber ? ReadValue(*option.defaultNumber) : ReadValue(std::string(option.defaultValue));
        if (found->second != expected) {
            const std::string value = std::holds_alternative<std::uint32_t>(found->second)
                                          ? std::to_string(std::get<std::uint32_t>(found->second))
                                          : std::get<std::string>(found->second);
            differences.push_back(name + ": read " + value + ", the table's default is " + defaultValueText(option));
        }
    }
    return differences;
}

}  // namespace lumivex::test
