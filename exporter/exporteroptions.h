// SPDX-License-Identifier: MIT
// The command line of lumivex-exporter: the flags as Prometheus exporters
// spell them (--web.listen-address, --web.telemetry-path, --web.config.file)
// and the watch's own (--watch, --interface, --host, --port, --requests,
// --lost-after, --forget-after, --device-limit).
#pragma once

#include "commandlinevalues.h"
#include "programoptions.h"
#include "udpendpoint.h"
#include "watchcycle.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumivex {

inline constexpr std::chrono::seconds DefaultForgetAfter{DefaultForgetAfterSeconds};
// A year: longer than any sensible memory of a lost device.
inline constexpr std::uint32_t MaxForgetAfterSeconds = 366U * 24U * 3600U;

enum class ExporterAction { Run, Help, Version };

struct ListenAddress {
    // A dotted IPv4 address or an IPv6 address (without brackets); empty:
    // every IPv4 and IPv6 address (one dual-stack socket).
    std::string host;
    std::uint16_t port = DefaultExporterPort;
};

struct ExporterOptions {
    ExporterAction action = ExporterAction::Run;
    std::vector<ListenAddress> listen{ListenAddress{}};  // each --web.listen-address; the default when none
    std::string telemetryPath{DefaultTelemetryPath};
    std::string webConfigFile;  // empty: none
    int maxRequests = DefaultExporterMaxRequests;
    bool systemdSocket = false;  // the sockets systemd passes instead of `listen`
    std::uint32_t watchSeconds = DefaultExporterWatchSeconds;
    EndpointSettings endpoint;
    int requests = DefaultRequestCount;
    int lostAfter = DefaultLostAfter;
    std::chrono::seconds forgetAfter = DefaultForgetAfter;
    std::size_t deviceLimit = DeviceLimit;  // of the watch and of each search's table
    std::string stateDirectory;             // --state.directory; empty: $STATE_DIRECTORY's first path, or none
};

// ":PORT", "IPV4:PORT" or "[IPV6]:PORT", addresses as numbers (the IPv6
// one kept in its canonical form). UsageError names the option.
ListenAddress parseListenAddress(std::string_view option, std::string_view text);

// "90", "90s", "15m", "24h", "7d": a duration in whole seconds, from min to
// max seconds. UsageError names the option.
std::chrono::seconds parseDuration(std::string_view option, std::string_view text, std::uint32_t min,
                                   std::uint32_t max);

// The arguments after the program name, read as the other programs read
// theirs (readOptions, ExporterOptionTable). UsageError on anything wrong.
// Not thread-safe (getopt_long's globals).
ExporterOptions parseExporterArguments(std::span<const std::string> arguments);

std::string exporterHelp();

// ":PORT", "IPV4:PORT" or "[IPV6]:PORT", as messages name the address.
std::string listenAddressText(const ListenAddress& listen);

}  // namespace lumivex
