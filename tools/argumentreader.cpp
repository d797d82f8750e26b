// SPDX-License-Identifier: MIT
#include "argumentreader.h"

#include "commandline.h"

namespace lumivex {

std::string ArgumentReader::nextOption() {
    const std::string& argument = arguments_[next_++];
    // Takes the argument and always advances next_, even when it then throws. A lone "-" or
    // anything not starting with '-' is rejected.
    if (argument.size() < 2 || argument[0] != '-') {
        throw UsageError("unexpected argument '" + argument + "'");
    }
    const std::size_t equals = argument.find('=');
    // Only long options split at the first '=': "--port=80" gives "--port" with "80" attached, and
    // "--port=" attaches an empty value. "-p=80" stays whole as the option name.
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
        option_ = argument.substr(0, equals);
        attached_ = argument.substr(equals + 1);
    } else {
        option_ = argument;
        // Cleared so that the previous option's attached value cannot reach value() or noValue().
        attached_.reset();
    }
    return option_;
}

// An attached value wins and consumes nothing. Otherwise the next argument is taken as the value
// even if it starts with '-'.
std::string ArgumentReader::value() {
    if (attached_) {
        return *attached_;
    }
    if (atEnd()) {
        throw UsageError("option " + option_ + " needs a value");
    }
    return arguments_[next_++];
}

void ArgumentReader::noValue() const {
    if (attached_) {
        throw UsageError("option " + option_ + " takes no value");
    }
}

}  // namespace lumivex
