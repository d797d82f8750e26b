// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "argumentreader.h"

namespace lumivex {

bool readCommonOption(const std::string& option, ArgumentReader& reader, ToolAction& action) {
    if (option == "--help" || option == "-h") {
        action = ToolAction::Help;
    } else if (option == "--version") {
        action = ToolAction::Version;
    } else {
        return false;
    }
    // Checked only after a match, so "--help=x" is a UsageError while any other option leaves the
    // reader untouched for the caller.
    reader.noValue();
    return true;
}

}  // namespace lumivex
