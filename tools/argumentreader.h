// SPDX-License-Identifier: MIT
// Walks a command line of long options, "--name value" or "--name=value".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace lumivex {

class ArgumentReader {
public:
    explicit ArgumentReader(std::span<const std::string> arguments) : arguments_(arguments) {}

    bool atEnd() const { return next_ >= arguments_.size(); }

    // The next option's name, e.g. "--port"; UsageError when the argument is
    // not an option at all.
    std::string nextOption();

    // The value of the option just read: the part after '=' or the next
    // argument. UsageError when there is none.
    std::string value();

    // For an option without a value: UsageError when one was attached.
    void noValue() const;

private:
    std::span<const std::string> arguments_;
    std::size_t next_ = 0;
    std::string option_;
    std::optional<std::string> attached_;
};

}  // namespace lumivex
