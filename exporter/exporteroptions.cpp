// SPDX-License-Identifier: MIT
#include "exporteroptions.h"

#include "blockingdriver.h"
#include "commandline.h"
#include "commandlineendpoint.h"
#include "exitstatus.h"
#include "ipv4address.h"
#include "watchcycle.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <optional>

namespace lumivex {

namespace {

// Returns the path unchanged or throws. It must start with '/', have at least two characters and
// contain no "//", so "/metrics" passes while "/", "metrics" and "/a//b" fail.
std::string checkedTelemetryPath(std::string_view option, const std::string& path) {
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        // Rejects space, control characters, DEL and every byte from 0x80 up, whether char is
        // signed or not: those bytes are negative when signed and fail the first test, and above
        // 0x7e when unsigned. Query, fragment, escape, quote and markup characters are also
        // refused.
        return c > ' ' && c < 0x7f && c != '?' && c != '#' && c != '%' && c != '"' && c != '\\' && c != '<' &&
               c != '>' && c != '&' && c != '\'';
    });
    if (path.size() < 2 || path.front() != '/' || !plain || path.find("//") != std::string::npos) {
        throw UsageError(std::string(option) + ": expected a path such as /metrics, got '" + path + "'");
    }
    return path;
}

}  // namespace

ListenAddress parseListenAddress(std::string_view option, std::string_view text) {
    // The last colon separates the port, so "[::1]:9100" gives host "[::1]" and port text "9100".
    // Text without any colon is rejected.
    const std::size_t colon = text.rfind(':');
    const auto wrong = [&] {
        return UsageError(std::string(option) + ": expected :PORT, IPV4:PORT or [IPV6]:PORT, got '" +
                          std::string(text) + "'");
    };
    if (colon == std::string_view::npos) {
        throw wrong();
    }
    ListenAddress listen;
    const std::string_view host = text.substr(0, colon);
    if (host.starts_with("[")) {
        // A bracketed host needs something between the brackets: "[]" and "[::1" are rejected.
        if (host.size() < 3 || !host.ends_with("]")) {
            throw wrong();
        }
        const std::string inside(host.substr(1, host.size() - 2));
        in6_addr address{};
        std::array<char, INET6_ADDRSTRLEN> canonical{};
        // The address is parsed and printed back, so the stored host is canonical: "[0:0::1]:80"
        // keeps "::1".
        if (::inet_pton(AF_INET6, inside.c_str(), &address) != 1 ||
            ::inet_ntop(AF_INET6, &address, canonical.data(), canonical.size()) == nullptr) {
            throw UsageError(std::string(option) + ": '" + inside + "' is not an IPv6 address, in '" +
                             std::string(text) + "'");
        }
        listen.host = canonical.data();
    } else if (host.find(':') != std::string_view::npos) {
        throw UsageError(std::string(option) + ": an IPv6 address goes in brackets, [ADDRESS]:PORT, got '" +
                         std::string(text) + "'");
    } else if (!host.empty()) {
        listen.host = dottedText(parseDottedAddress(option, host));
    }
    // Port 0 is refused; the range 1 to 65535 also keeps the narrowing cast within 16 bits.
    listen.port = static_cast<std::uint16_t>(parseNumber(option, text.substr(colon + 1), 1, 65535));
    return listen;
}

std::chrono::seconds parseDuration(std::string_view option, std::string_view text, std::uint32_t min,
                                   std::uint32_t max) {
    // A known last letter sets the unit and is removed. Any other last character leaves unit 1 and
    // the whole text as digits, so "300" means 300 seconds and "5x" fails the digit check.
    std::uint64_t unit = 1;
    std::string_view digits = text;
    if (!text.empty()) {
        switch (text.back()) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        default: unit = 0; break;
        }
        if (unit != 0) {
            digits.remove_suffix(1);
        } else {
            unit = 1;
        }
    }
    const auto wrong = [&] {
        return UsageError(std::string(option) + ": expected a duration from " + std::to_string(min) + "s to " +
                          std::to_string(max) + "s such as 300, 90s, 15m, 24h or 7d, got '" + std::string(text) + "'");
    };
    // At most nine digits: stoull cannot overflow, and 999999999 days still fits in 64 bits. An
    // empty text or a lone suffix such as "m" fails here.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw wrong();
    }
    // Example: "15m" gives 15 * 60 = 900, and "7d" gives 604800; both are then checked against min
    // and max.
    const std::uint64_t seconds = std::stoull(std::string(digits)) * unit;
    if (seconds < min || seconds > max) {
        throw wrong();
    }
    return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
}

ExporterOptions parseExporterArguments(std::span<const std::string> arguments) {
    ExporterOptions options;
    EndpointOptions endpoint;
    ToolAction action = ToolAction::Run;
    bool listenGiven = false;
    // Each option overrides the previous value of its field, except --web.listen-address, which
    // accumulates.
    for (const ReadOption& option : readOptions(arguments, ExporterOptionTable)) {
        const std::string& name = option.name;
        const std::string& value = option.value;
        switch (option.id()) {
        case ExporterOption::ListenAddress:
            // The first --web.listen-address drops the built-in default entry, so given addresses
            // replace it; later ones append.
            if (!listenGiven) {
                options.listen.clear();
                listenGiven = true;
            }
            options.listen.push_back(parseListenAddress(name, value));
            break;
        case ExporterOption::TelemetryPath: options.telemetryPath = checkedTelemetryPath(name, value); break;
        case ExporterOption::WebConfigFile:
            if (value.empty()) {
                throw UsageError(name + ": expected a file name, got ''");
            }
            options.webConfigFile = value;
            break;
        case ExporterOption::SystemdSocket: options.systemdSocket = true; break;
        case ExporterOption::MaxRequests: options.maxRequests = static_cast<int>(option.number()); break;
        case ExporterOption::Watch: options.watchSeconds = option.number(); break;
        // Interface and host are gathered in `endpoint` and applied to options.endpoint only after
        // every option is read.
        case ExporterOption::Interface: endpoint.readInterface(name, value); break;
        case ExporterOption::Host: endpoint.readHost(name, value); break;
        case ExporterOption::Port: options.endpoint.port = static_cast<std::uint16_t>(option.number()); break;
        case ExporterOption::Requests: options.requests = static_cast<int>(option.number()); break;
        case ExporterOption::LostAfter: options.lostAfter = static_cast<int>(option.number()); break;
        case ExporterOption::ForgetAfter:
            // The raw text goes to parseDuration, not option.number(), so suffixes such as "24h"
            // are accepted; zero is allowed, up to a year.
            options.forgetAfter = parseDuration(name, value, 0, MaxForgetAfterSeconds);
            break;
        case ExporterOption::DeviceLimit: options.deviceLimit = option.number(); break;
        case ExporterOption::StateDirectory:
            if (value.empty()) {
                throw UsageError(name + ": expected a directory, got ''");
            }
            options.stateDirectory = value;
            break;
        // Options not handled above go to readCommonOption, which may set `action` to Help or
        // Version.
        default: readCommonOption(option, action); break;
        }
    }
    // Run leaves options.action at its default, Run.
    switch (action) {
    case ToolAction::Help: options.action = ExporterAction::Help; break;
    case ToolAction::Version: options.action = ExporterAction::Version; break;
    case ToolAction::Run: break;
    }
    endpoint.applyTo(options.endpoint);
    return options;
}

// A host containing a colon can only be IPv6 and gets brackets back. An empty host prints as
// ":PORT", mirroring what parseListenAddress accepts.
std::string listenAddressText(const ListenAddress& listen) {
    const std::string port = ":" + std::to_string(listen.port);
    if (listen.host.find(':') != std::string::npos) {
        return "[" + listen.host + "]" + port;
    }
    return listen.host + port;
}

std::string exporterHelp() {
    return usageLine("lumivex-exporter", ExporterOptionTable) +
           "A Prometheus exporter for LUMIVEX access points and bridges: searches the\n"
           "local network segment every period and serves what the last finished search\n"
           "and the watch know, per device and per search, for Prometheus to scrape.\n"
           "A scrape never starts a search.\n"
           "\n" +
           optionHelp(ExporterOptionTable) +
           "\n"
           "Found, lost and changed devices go to the systemd journal when standard error\n"
           "is the journal, else as lines on standard error.\n"
           "\n" +
           exitStatusHelp(ExporterExitStatuses);
}

}  // namespace lumivex
