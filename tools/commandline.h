// SPDX-License-Identifier: MIT
// What the command-line tools share in reading their command lines.
#pragma once

#include "commandlinevalues.h"

#include <string>

namespace lumivex {

// What a program does after reading its command line.
enum class ToolAction { Run, Help, Version };

class ArgumentReader;

// Reads the options every program has (--help, -h, --version) into action;
// false when the option is another one.
bool readCommonOption(const std::string& option, ArgumentReader& reader, ToolAction& action);

}  // namespace lumivex
