// SPDX-License-Identifier: MIT
// The options of lumivex-discover, lumivex-sim, lumivex-config and
// lumivex-exporter: one table each, the ranges and defaults taken from the core's own numbers. The
// options two programs share are one entry.
#pragma once

#include "discoveryrun.h"
#include "optiontable.h"
#include "udpendpoint.h"
#include "watchcycle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumivex {

// Replies one request to the simulator may get: enough for the scale tests,
// bounded for memory; and its longest waits.
inline constexpr std::uint32_t MaxSimulatedReplies = 60000;
inline constexpr std::uint32_t MaxAnswerDelayMs = 60000;
inline constexpr std::uint32_t MaxAnswerSpreadMs = 60000;

namespace optiontexts {

// Two texts as one, at compile time, for help lines that share words.
template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> joined(const char (&first)[A], const char (&second)[B]) {
    std::array<char, A + B - 1> text{};
    for (std::size_t n = 0; n + 1 < A; ++n) {
        text[n] = first[n];
    }
    for (std::size_t n = 0; n < B; ++n) {
        text[A - 1 + n] = second[n];
    }
    return text;
}

template <std::size_t N>
constexpr std::string_view view(const std::array<char, N>& text) {
    return std::string_view(text.data(), N - 1);
}

// What the watch period means, in every program alike.
inline constexpr char WatchPeriod[] =
    "every SECONDS from the start of one search to the start of the next, or SECONDS after the end of a search "
    "that took longer";
inline constexpr auto DiscoverWatch = joined("search again until ended and print the changes: ", WatchPeriod);
inline constexpr auto ConfigWatch = joined("start with View > Keep Searching on: search again ", WatchPeriod);
inline constexpr auto ExporterWatch = joined("search again ", WatchPeriod);

}  // namespace optiontexts

inline constexpr OptionEntry HelpOption{.id = HelpOptionId, .name = "help", .letter = 'h', .help = "show this help"};
inline constexpr OptionEntry VersionOption{
    .id = VersionOptionId, .name = "version", .letter = 'V', .help = "show the version"};

// The ids of the options that more than one program has.
struct SharedOption {
    enum Id : int { Requests = 1, Port };
};

inline constexpr OptionEntry RequestsOption{
    .id = SharedOption::Requests,
    .name = "requests",
    .argument = "N",
    .range = ValueRange{1, MaxRequestCount},
    .defaultNumber = DefaultRequestCount,
    .help = "send the request N times per search, within its first second; replies to all are collected"};

// lumivex-discover
struct DiscoverOption {
    enum Id : int {
        Format = 100,
        Json,
        Stream,
        Watch,
        LostAfter,
        Host,
        Interface,
        Requests = SharedOption::Requests,
        Port = SharedOption::Port
    };
};

inline constexpr OptionEntry DestinationPortOption{.id = SharedOption::Port,
                                                   .name = "port",
                                                   .letter = 'p',
                                                   .argument = "N",
                                                   .range = ValueRange{1, 65535},
                                                   .defaultNumber = DiscoveryPort,
                                                   .help = "destination port"};

inline constexpr std::array<OptionEntry, 11> DiscoverOptionTable{{
    {.id = DiscoverOption::Format,
     .name = "format",
     .letter = 'f',
     .argument = "FORMAT",
     .choices = "lines|json|jsonl|csv",
     .defaultText = "lines",
     .help = "lines, json (one array), jsonl (JSON Lines) or csv"},
    {.id = DiscoverOption::Json, .name = "json", .help = "the same as --format json"},
    {.id = DiscoverOption::Stream,
     .name = "stream",
     .letter = 's',
     .help = "print each device the moment it answers (not with json)"},
    {.id = DiscoverOption::Watch,
     .name = "watch",
     .letter = 'w',
     .argument = "SECONDS",
     .range = ValueRange{MinWatchSeconds, MaxWatchSeconds},
     .help = optiontexts::view(optiontexts::DiscoverWatch)},
    {.id = DiscoverOption::LostAfter,
     .name = "lost-after",
     .argument = "N",
     .range = ValueRange{1, MaxLostAfter},
     .defaultNumber = DefaultLostAfter,
     .help = "with --watch, a device is lost after missing N searches in a row"},
    RequestsOption,
    {.id = DiscoverOption::Host,
     .name = "host",
     .letter = 'H',
     .argument = "ADDRESS",
     .repeatable = true,
     .help = "send the request to this dotted IPv4 address; repeatable"},
    {.id = DiscoverOption::Interface,
     .name = "interface",
     .letter = 'i',
     .argument = "NAME",
     .repeatable = true,
     .help = "send and listen on this network interface only; repeatable"},
    DestinationPortOption,
    HelpOption,
    VersionOption,
}};

// lumivex-sim
struct SimOption {
    enum Id : int { Listen = 200, Port, Device, Reply, Devices, Delay, Spread, Http, HttpPort, Quiet };
};

inline constexpr std::array<OptionEntry, 12> SimOptionTable{{
    {.id = SimOption::Listen,
     .name = "listen",
     .argument = "ADDRESS",
     .defaultText = "0.0.0.0",
     .help = "local IPv4 address to listen on"},
    {.id = SimOption::Port,
     .name = "port",
     .letter = 'p',
     .argument = "N",
     .range = ValueRange{0, 65535},
     .defaultNumber = DiscoveryPort,
     .help = "local port, 0 for any free one"},
    {.id = SimOption::Device,
     .name = "device",
     .argument = "NAME,ADDRESS",
     .repeatable = true,
     .help = "a device with this name and dotted address"},
    {.id = SimOption::Reply,
     .name = "reply",
     .argument = "HEX",
     .repeatable = true,
     .help = "a raw reply datagram in hex (an example below)"},
    {.id = SimOption::Devices,
     .name = "devices",
     .argument = "N",
     .range = ValueRange{1, MaxSimulatedReplies},
     .help = "N generated devices Sim-AP-0001 at 172.16.0.1, ..."},
    {.id = SimOption::Delay,
     .name = "delay",
     .argument = "MS",
     .range = ValueRange{0, MaxAnswerDelayMs},
     .defaultNumber = 0,
     .help = "wait this long before answering"},
    {.id = SimOption::Spread,
     .name = "spread",
     .argument = "MS",
     .range = ValueRange{0, MaxAnswerSpreadMs},
     .defaultNumber = 0,
     .defaultText = ": at once",
     .help = "send the replies of one answer evenly over this time, as devices on a real link would"},
    {.id = SimOption::Http,
     .name = "http",
     .help = "also serve each device's web page on TCP port 80 of the device's address, for a browser opened from "
             "the device list; only addresses of this host can be served, so devices at any other address get no "
             "page (one line on stderr each). Devices of --reply get none either."},
    {.id = SimOption::HttpPort,
     .name = "http-port",
     .argument = "N",
     .range = ValueRange{0, 65535},
     .defaultNumber = 80,
     .defaultText = ", which needs root",
     .help = "serve the pages on port N, 0 for any free one; implies --http"},
    {.id = SimOption::Quiet,
     .name = "quiet",
     .letter = 'q',
     .help = "no line per answered request or page sent on stderr"},
    HelpOption,
    VersionOption,
}};

// lumivex-config: its --help and --version end the program before a window
// opens, and its version has no short form.
struct ConfigOption {
    enum Id : int { Host = 300, Watch, Port = SharedOption::Port, Requests = SharedOption::Requests };
};

inline constexpr std::array<OptionEntry, 6> ConfigOptionTable{{
    {.id = ConfigOption::Host,
     .name = "host",
     .argument = "ADDRESS",
     .repeatable = true,
     .defaultText = "255.255.255.255, out of every interface",
     .help = "send the search request to this dotted IPv4 address; repeatable"},
    {.id = ConfigOption::Port,
     .name = "port",
     .argument = "N",
     .range = DestinationPortOption.range,
     .defaultNumber = DestinationPortOption.defaultNumber,
     .help = DestinationPortOption.help},
    RequestsOption,
    {.id = ConfigOption::Watch,
     .name = "watch",
     .argument = "SECONDS",
     .range = ValueRange{MinWatchSeconds, MaxWatchSeconds},
     .help = optiontexts::view(optiontexts::ConfigWatch)},
    {.id = HelpOptionId, .name = "help", .letter = 'h', .help = "show this help and exit"},
    {.id = VersionOptionId, .name = "version", .help = "show the version and exit"},
}};

// lumivex-exporter: the web server's flags as Prometheus exporters spell
// them, then the watch's.
// Its port when --web.listen-address names none: above the 9100-9999 range
// that Prometheus's list of exporter ports has filled, and used by no common
// service.
inline constexpr std::uint16_t DefaultExporterPort = 19410;
inline constexpr std::uint32_t DefaultExporterWatchSeconds = 30;
inline constexpr std::uint32_t MinExporterWatchSeconds = 5;

struct ExporterOption {
    enum Id : int {
        ListenAddress = 400,
        TelemetryPath,
        WebConfigFile,
        Watch,
        Interface,
        Host,
        LostAfter,
        ForgetAfter,
        Port = SharedOption::Port,
        Requests = SharedOption::Requests
    };
};

inline constexpr std::array<OptionEntry, 12> ExporterOptionTable{{
    {.id = ExporterOption::ListenAddress,
     .name = "web.listen-address",
     .argument = "[ADDRESS]:PORT",
     .defaultText = ":19410, every IPv4 address",
     .help = "where the web server listens; IPv4 only"},
    {.id = ExporterOption::TelemetryPath,
     .name = "web.telemetry-path",
     .argument = "PATH",
     .defaultText = "/metrics",
     .help = "the path of the metrics"},
    {.id = ExporterOption::WebConfigFile,
     .name = "web.config.file",
     .argument = "FILE",
     .help = "a web configuration (YAML) with basic_auth_users (bcrypt hashes)"},
    {.id = ExporterOption::Watch,
     .name = "watch",
     .argument = "SECONDS",
     .range = ValueRange{MinExporterWatchSeconds, MaxWatchSeconds},
     .defaultNumber = DefaultExporterWatchSeconds,
     .help = optiontexts::view(optiontexts::ExporterWatch)},
    {.id = ExporterOption::Interface,
     .name = "interface",
     .argument = "NAME",
     .repeatable = true,
     .help = "send and listen on this network interface only; repeatable"},
    {.id = ExporterOption::Host,
     .name = "host",
     .argument = "ADDRESS",
     .repeatable = true,
     .help = "send the request to this dotted IPv4 address instead of broadcasting; repeatable"},
    {.id = ExporterOption::Port,
     .name = "port",
     .argument = "N",
     .range = DestinationPortOption.range,
     .defaultNumber = DestinationPortOption.defaultNumber,
     .help = "the devices' discovery port"},
    RequestsOption,
    {.id = ExporterOption::LostAfter,
     .name = "lost-after",
     .argument = "N",
     .range = ValueRange{1, MaxLostAfter},
     .defaultNumber = DefaultLostAfter,
     .help = "a device is lost after missing N searches in a row"},
    {.id = ExporterOption::ForgetAfter,
     .name = "forget-after",
     .argument = "DURATION",
     .defaultText = "24h; 0 forgets it at once",
     .help = "a lost device stays exported (as down) this long, e.g. 3600, 90m, 24h or 7d"},
    HelpOption,
    VersionOption,
}};

}  // namespace lumivex
