// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "argumentreader.h"
#include "socketerror.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

namespace lumivex {

namespace {

bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

// The number of the digits, or nothing when it would pass max.
std::optional<std::uint32_t> digitsValue(std::string_view digits, std::uint32_t max) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

Ipv4Address parseDottedAddress(std::string_view option, std::string_view text) {
    const UsageError error(std::string(option) + ": not a dotted IPv4 address: '" + std::string(text) + "'");
    Ipv4Address address{};
    std::size_t start = 0;
    for (std::size_t part = 0; part < address.size(); ++part) {
        const std::size_t dot = text.find('.', start);
        const bool last = part + 1 == address.size();
        if (last != (dot == std::string_view::npos)) {
            throw error;
        }
        const std::string_view digits = text.substr(start, last ? std::string_view::npos : dot - start);
        if (!allDigits(digits) || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) {
            throw error;
        }
        const std::optional<std::uint32_t> value = digitsValue(digits, 255);
        if (!value) {
            throw error;
        }
        address[part] = static_cast<std::uint8_t>(*value);
        start = dot + 1;
    }
    return address;
}

std::uint32_t parseNumber(std::string_view option, std::string_view text, std::uint32_t min,
                          std::uint32_t max) {
    const std::optional<std::uint32_t> value = allDigits(text) ? digitsValue(text, max) : std::nullopt;
    if (!value || *value < min) {
        throw UsageError(std::string(option) + ": expected a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", got '" + std::string(text) + "'");
    }
    return *value;
}

}  // namespace lumivex

namespace lumivex {

std::string socketErrorText(const SocketError& error) {
    if (error.call() == "socket") {
        return "Cannot allocate socket.";
    }
    std::string description = std::strerror(error.errorNumber());
    if (!description.empty() && description.back() != '.') {
        description += '.';
    }
    return "Socket Error # " + std::to_string(error.errorNumber()) + "\n" + description;
}

bool readCommonOption(const std::string& option, ArgumentReader& reader, ToolAction& action) {
    if (option == "--help" || option == "-h") {
        action = ToolAction::Help;
    } else if (option == "--version") {
        action = ToolAction::Version;
    } else {
        return false;
    }
    reader.noValue();
    return true;
}

}  // namespace lumivex

namespace lumivex {

int writeFully(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking stream inherited from the caller: wait, as a blocking one would.
            pollfd watch{fd, POLLOUT, 0};
            ::poll(&watch, 1, -1);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

std::string writeErrorText(std::string_view program, int errnum) {
    return std::string(program) + ": write error: " + std::strerror(errnum) + "\n";
}

void holdStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // open() takes the lowest free number, which is fd: the ones below are open by now.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDONLY) < 0) {
            return;
        }
    }
}

sigset_t handleStopSignals(void (*handler)(int), int flags) {
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous{};
        ::sigaction(signal, nullptr, &previous);
        // An ignored signal stays without effect (nohup, background jobs).
        if (previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action{};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        ::sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    return handled;
}

}  // namespace lumivex
