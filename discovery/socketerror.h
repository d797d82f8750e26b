// SPDX-License-Identifier: MIT
// The error of a failed socket call: which call, and the errno it left.
#pragma once

#include <string>
#include <system_error>

namespace lumivex {

// Why a request could not go out anywhere, when more is known than errno.
enum class SendProblem {
    Unknown,
    NoBroadcastInterface,  // no interface is up with an IPv4 broadcast address
    NoSuchInterface,       // a chosen interface is not there (any more)
    InterfaceDown,         // a chosen interface is down
    NoIpv4Address,         // a chosen interface has no IPv4 address
};

// what() reads "<call>: <system description>", as std::system_error has it;
// each program builds the text it shows from call(), errorNumber() and, for
// a request that could not go out, problem() and the interface it concerns.
class SocketError : public std::system_error {
public:
    SocketError(std::string call, int errnum, SendProblem problem = SendProblem::Unknown,
                std::string interfaceName = {})
        : std::system_error(errnum, std::generic_category(), call),
          call_(std::move(call)),
          problem_(problem),
          interfaceName_(std::move(interfaceName)) {}

    const std::string& call() const { return call_; }
    int errorNumber() const { return code().value(); }
    SendProblem problem() const { return problem_; }
    const std::string& interfaceName() const { return interfaceName_; }

private:
    std::string call_;
    SendProblem problem_;
    std::string interfaceName_;
};

}  // namespace lumivex
