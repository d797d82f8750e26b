// SPDX-License-Identifier: MIT
// The error of a failed socket call: which call, and the errno it left.
#pragma once

#include <string>
#include <system_error>

namespace lumivex {

// what() reads "<call>: <system description>", as std::system_error has it;
// each program builds the text it shows from call() and errorNumber().
class SocketError : public std::system_error {
public:
    SocketError(std::string call, int errnum)
        : std::system_error(errnum, std::generic_category(), call), call_(std::move(call)) {}

    const std::string& call() const { return call_; }
    int errorNumber() const { return code().value(); }

private:
    std::string call_;
};

}  // namespace lumivex
