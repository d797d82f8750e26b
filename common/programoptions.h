// SPDX-License-Identifier: MIT
// The options of lumivex-discover, lumivex-sim, lumivex-config and
// lumivex-exporter: one table each, the ranges and defaults taken from the core's own numbers. The
// options two programs share are one entry.
#pragma once

#include "commandlinevalues.h"
#include "discoveryrun.h"
#include "exitstatus.h"
#include "optiontable.h"
#include "udpendpoint.h"
#include "watchcycle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumivex {

// Replies one request to the simulator may get: enough for the scale tests,
// bounded for memory; and its longest waits.
inline constexpr std::uint32_t MaxSimulatedReplies = 60000;
// Upper bound of --delay in milliseconds. Its range starts at 0, the default, so the help reads "0
// to 60000, default 0".
inline constexpr std::uint32_t MaxAnswerDelayMs = 60000;
inline constexpr std::uint32_t MaxAnswerSpreadMs = 60000;

namespace optiontexts {

// Two texts as one, at compile time, for help lines that share words.
template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> joined(const char (&first)[A], const char (&second)[B]) {
    // A and B each count the literal's closing NUL, and the result keeps only the second one:
    // joined("ab", "cd") is an array of 5, 'a' 'b' 'c' 'd' NUL. The array is value-initialised so
    // that every element is set in a constant expression.
    std::array<char, A + B - 1> text{};
    // Copies A - 1 characters, leaving out the first text's NUL.
    for (std::size_t n = 0; n + 1 < A; ++n) {
        text[n] = first[n];
    }
    // Copies all B characters, the second text's NUL included, starting where the first text's NUL
    // would have been.
    for (std::size_t n = 0; n < B; ++n) {
        text[A - 1 + n] = second[n];
    }
    return text;
}

// The text of a joined array without its final NUL. The view points into the array, so a table
// entry may take it only from an array with static storage, as below.
template <std::size_t N>
constexpr std::string_view view(const std::array<char, N>& text) {
    return std::string_view(text.data(), N - 1);
}

// What the watch period means, in every program alike.
inline constexpr char WatchPeriod[] =
    "every SECONDS from the start of one search to the start of the next, or SECONDS after the end of a search "
    "that took longer";
// Each watch help line is a prefix plus the shared WatchPeriod, joined at compile time, so the
// three programs' help lines word the period the same. The tables read them through view.
inline constexpr auto DiscoverWatch = joined("search again until ended and print the changes: ", WatchPeriod);
inline constexpr auto ConfigWatch = joined("start with View > Keep Searching on: search again ", WatchPeriod);
// The exporter's line adds no words of its own about a default. rangeAndDefault adds the range and
// the default of 30 from the entry.
inline constexpr auto ExporterWatch = joined("search again ", WatchPeriod);

}  // namespace optiontexts

// With no argument, takesValue is false and neither the usage nor the help shows a value. The id
// makes usageLine leave the option out. The discover, sim and exporter tables share this entry;
// config has its own.
inline constexpr OptionEntry HelpOption{.id = HelpOptionId,
                                        .name = "help",
                                        .letter = 'h',
                                        .help = "show this help",
                                        .manual = "Show the options and exit."};
// 'V' is the short form in the programs that take this entry. Config's version entry has no
// letter.
inline constexpr OptionEntry VersionOption{.id = VersionOptionId,
                                           .name = "version",
                                           .letter = 'V',
                                           .help = "show the version",
                                           .manual = "Show the version and exit."};

// The ids of the options that more than one program has.
struct SharedOption {
    // Requests is 1 and Port is 2. The program enums below set their members of the same name to
    // these values, so an entry shared between tables, like RequestsOption, has the same id in
    // each. The programs' own ids start at 100, 200, 300 and 400, apart from these and from the
    // negative help and version ids.
    enum Id : int { Requests = 1, Port };
};

// One entry, in the discover, config and exporter tables. With a range and a default, its help
// gains "(1 to MaxRequestCount, default DefaultRequestCount)" in those constants' values. Its
// usage item is "[--requests N]".
inline constexpr OptionEntry RequestsOption{
    .id = SharedOption::Requests,
    .name = "requests",
    .argument = "N",
    .range = ValueRange{1, MaxRequestCount},
    .defaultNumber = DefaultRequestCount,
    .help = "send the request N times per search, within its first second; replies to all are collected",
    .manual =
        "Send the request _N_ times per search, spread over the first second of the search; a broadcast lost "
        "on Wi-Fi is sent again. Replies to every one are collected, and a device is listed once."};

// lumivex-discover
struct DiscoverOption {
    // Discover's ids run from 100: Format is 100 and each next member is one more, up to Interface
    // at 106.
    enum Id : int {
        Format = 100,
        Json,
        Stream,
        Watch,
        // 104; the --watch manual text names this option as @lost-after@.
        LostAfter,
        Host,
        Interface,
        // Shared values, so RequestsOption and DestinationPortOption, whose id is Port, read as
        // discover's Requests and Port.
        Requests = SharedOption::Requests,
        Port = SharedOption::Port
    };
};

// The range starts at 1, unlike sim's local --port, which takes 0 for any free port. Discover
// takes this entry whole. Config and exporter copy its range and default into entries without the
// -p letter, and the exporter adds its own words.
inline constexpr OptionEntry DestinationPortOption{.id = SharedOption::Port,
                                                   .name = "port",
                                                   .letter = 'p',
                                                   .argument = "N",
                                                   .range = ValueRange{1, 65535},
                                                   .defaultNumber = DiscoveryPort,
                                                   .help = "destination port",
                                                   .manual = "The destination port."};

// Table order is the order of the usage line and of the help. The size must match the entries, 11
// here: more initialisers do not compile, and fewer leave value-initialised entries with an empty
// name. --format shows its choices in the usage but FORMAT in the help. --watch has no default, so
// its help adds only the range. Each @name@ in a manual text must be a name in this same table, or
// manualPage throws OptionDocsError when the page is built.
inline constexpr std::array<OptionEntry, 11> DiscoverOptionTable{{
    {.id = DiscoverOption::Format,
     .name = "format",
     .letter = 'f',
     .argument = "FORMAT",
     .choices = "lines|json|jsonl|csv",
     .defaultValue = "lines",
     .help = "lines, json (one array), jsonl (JSON Lines) or csv",
     .manual = "_lines_, _json_ (one array of objects), _jsonl_ (JSON Lines, one object per line) or _csv_ (RFC 4180, "
               "with a header row: name, address, url, interface, sender, reachability, answered_ms). A JSON object "
               "holds name, address, url, fields (every stored field of the reply in hex, by type), interface, "
               "sender, reachability and answeredMs."},
    {.id = DiscoverOption::Json,
     .name = "json",
     .help = "the same as --format json",
     .manual = "The same as @format@ json."},
    {.id = DiscoverOption::Stream,
     .name = "stream",
     .letter = 's',
     .help = "print each device the moment it answers (not with json)",
     .manual = "Print each device the moment its first reply is read, rather than at the end (lines, jsonl or csv). "
               "The devices and their order are those of a search without @stream@."},
    {.id = DiscoverOption::Watch,
     .name = "watch",
     .letter = 'w',
     .argument = "SECONDS",
     .range = ValueRange{MinWatchSeconds, MaxWatchSeconds},
     .help = optiontexts::view(optiontexts::DiscoverWatch),
     .manual = "Search again every _SECONDS_ from the start of one search to the start of the next, or _SECONDS_ "
               "after the end of a search that took longer, until SIGINT or SIGTERM, and print the changes, one a "
               "line, each with the time it was seen. To a terminal, or with @format@ lines: \"HH:MM:SS + NAME "
               "ADDRESS\" found, \"HH:MM:SS - NAME ADDRESS\" lost, \"HH:MM:SS ~ NAME ADDRESS (REACHABILITY)\" "
               "changed, at the local time. Otherwise, or with @format@ jsonl, as JSON Lines: {\"event\": \"found\", "
               "\"lost\" or \"changed\", \"time\": \"2026-12-13T14:02:03Z\" (RFC 3339, UTC), \"device\": {...}}. The "
               "first search reports every device as found. A device is the same from one search to the next while "
               "its name and address stay; answeredMs and the sender's port are not compared. A device is lost only "
               "once it has missed @lost-after@ searches in a row, and found again when it answers after that. A "
               "socket error in one search is reported and the next search is tried."},
    {.id = DiscoverOption::LostAfter,
     .name = "lost-after",
     .argument = "N",
     .range = ValueRange{1, MaxLostAfter},
     .defaultNumber = DefaultLostAfter,
     .help = "with --watch, a device is lost after missing N searches in a row",
     .manual = "With @watch@, report a device lost after it has missed _N_ searches in a row: on Wi-Fi a device may "
               "miss one by chance."},
    RequestsOption,
    {.id = DiscoverOption::Host,
     .name = "host",
     .letter = 'H',
     .argument = "ADDRESS",
     .repeatable = true,
     .help = "send the request to this dotted IPv4 address; repeatable",
     .manual = "Send the request to this dotted IPv4 address instead of 255.255.255.255, for instance the directed "
               "broadcast of a network behind a router. Repeatable: one request to each, from the one socket and "
               "local port."},
    {.id = DiscoverOption::Interface,
     .name = "interface",
     .letter = 'i',
     .argument = "NAME",
     .repeatable = true,
     .completion = ValueCompletion::InterfaceName,
     .help = "send and listen on this network interface only; repeatable",
     .manual = "Send the request out of this network interface only, and keep only the replies that arrive on it. "
               "Repeatable."},
    DestinationPortOption,
    HelpOption,
    VersionOption,
}};

// lumivex-sim
inline constexpr std::string_view DefaultSimListenAddress = "0.0.0.0";
// Default of --http-port. With the range 0 to 65535 and the note, the help adds "0 to 65535,
// default 80, which needs root".
inline constexpr std::uint16_t DefaultSimHttpPort = 80;

struct SimOption {
    // Sim's ids run from 200 (Listen) to 209 (Quiet). Port is sim's own 201, not the shared id,
    // because its entry is a local port where 0 means any free one.
    enum Id : int { Listen = 200, Port, Device, Reply, Devices, Delay, Spread, Http, HttpPort, Quiet };
};

inline constexpr std::array<OptionEntry, 12> SimOptionTable{{
    {.id = SimOption::Listen,
     .name = "listen",
     .argument = "ADDRESS",
     .defaultValue = DefaultSimListenAddress,
     .help = "local IPv4 address to listen on",
     .manual = "The local IPv4 address to listen on."},
    {.id = SimOption::Port,
     .name = "port",
     .letter = 'p',
     .argument = "N",
     .range = ValueRange{0, 65535},
     .defaultNumber = DiscoveryPort,
     .help = "local port, 0 for any free one",
     .manual = "The local UDP port, 0 for any free one."},
    {.id = SimOption::Device,
     .name = "device",
     .argument = "NAME,ADDRESS",
     .repeatable = true,
     .help = "a device with this name and dotted address",
     .manual = "A device with this name and dotted address. The address follows the last comma, so a name may hold "
               "commas."},
    {.id = SimOption::Reply,
     .name = "reply",
     .argument = "HEX",
     .repeatable = true,
     .help = "a raw reply datagram in hex (an example below)",
     .manual = "A raw reply datagram in hexadecimal, blanks and colons allowed between bytes. The reply of a device "
               "Roof-AP at 192.168.1.20 (header, name field, address field) is 01000017 0c0007526f6f662d4150 "
               "02000a000000000000c0a80114."},
    {.id = SimOption::Devices,
     .name = "devices",
     .argument = "N",
     .range = ValueRange{1, MaxSimulatedReplies},
     .help = "N generated devices Sim-AP-0001 at 172.16.0.1, ...",
     .manual = "_N_ generated devices: Sim-AP-0001 at 172.16.0.1, Sim-AP-0002 at 172.16.0.2, and so on."},
    {.id = SimOption::Delay,
     .name = "delay",
     .argument = "MS",
     .range = ValueRange{0, MaxAnswerDelayMs},
     .defaultNumber = 0,
     .help = "wait this long before answering",
     .manual = "Wait this long before answering."},
    {.id = SimOption::Spread,
     .name = "spread",
     .argument = "MS",
     .range = ValueRange{0, MaxAnswerSpreadMs},
     .defaultNumber = 0,
     .defaultNote = ": at once",
     .help = "send the replies of one answer evenly over this time, as devices on a real link would",
     .manual = "Send the replies of one answer evenly over this time, as devices on a real link would."},
    {.id = SimOption::Http,
     .name = "http",
     .help = "also serve each device's web page on TCP port 80 of the device's address, for a browser opened from "
             "the device list; only addresses of this host can be served, so devices at any other address get no "
             "page (one line on stderr each). Devices of --reply get none either.",
     .manual = "Also serve each device's web page (a small page that names it) on TCP port 80 of the device's "
               "address, so that a browser opened from the device list finds it. Only addresses of this computer can "
               "be served: a device at any other address gets no page (one line on standard error each), and "
               "neither do the devices of @reply@."},
    {.id = SimOption::HttpPort,
     .name = "http-port",
     .argument = "N",
     .range = ValueRange{0, 65535},
     .defaultNumber = DefaultSimHttpPort,
     .defaultNote = ", which needs root",
     .help = "serve the pages on port N, 0 for any free one; implies --http",
     .manual = "Serve the pages on port _N_, 0 for any free one; implies @http@."},
    {.id = SimOption::Quiet,
     .name = "quiet",
     .letter = 'q',
     .help = "no line per answered request or page sent on stderr",
     .manual = "No line per answered request or page sent on standard error."},
    HelpOption,
    VersionOption,
}};

// lumivex-config: its --help and --version end the program before a window
// opens, and its version has no short form.
struct ConfigOption {
    // Host is 300 and Watch is 301. Port and Requests take the shared ids, so RequestsOption fits
    // and the copied port entry keeps id 2.
    enum Id : int { Host = 300, Watch, Port = SharedOption::Port, Requests = SharedOption::Requests };
};

inline constexpr std::array<OptionEntry, 6> ConfigOptionTable{{
    {.id = ConfigOption::Host,
     .name = "host",
     .argument = "ADDRESS",
     .repeatable = true,
     .defaultValue = "255.255.255.255",
     .defaultNote = ", out of every interface",
     .help = "send the search request to this dotted IPv4 address; repeatable",
     .manual = "Send the request to this dotted IPv4 address instead, for instance the directed broadcast of a "
               "network behind a router. Repeatable: one request to each."},
    {.id = ConfigOption::Port,
     .name = "port",
     .argument = "N",
     .range = DestinationPortOption.range,
     .defaultNumber = DestinationPortOption.defaultNumber,
     .help = DestinationPortOption.help,
     .manual = DestinationPortOption.manual},
    RequestsOption,
    {.id = ConfigOption::Watch,
     .name = "watch",
     .argument = "SECONDS",
     .range = ValueRange{MinWatchSeconds, MaxWatchSeconds},
     .help = optiontexts::view(optiontexts::ConfigWatch),
     .manual = "Start with View > Keep Searching on, searching again every _SECONDS_ from the start of one search to "
               "the start of the next, or _SECONDS_ after the end of a search that took longer, as "
               "*lumivex-discover* @watch@ does."},
    {.id = HelpOptionId,
     .name = "help",
     .letter = 'h',
     .help = "show this help and exit",
     .manual = "Show the options and exit, without opening a window."},
    {.id = VersionOptionId,
     .name = "version",
     .help = "show the version and exit",
     .manual = "Show the version and exit, without opening a window."},
}};

// lumivex-exporter: the web server's flags as Prometheus exporters spell
// them, then the watch's.
// Its port when --web.listen-address names none: above the 9100-9999 range
// that Prometheus's list of exporter ports has filled, and used by no common
// service.
inline constexpr std::uint16_t DefaultExporterPort = 19410;
// Text default of --web.telemetry-path: the help adds "default /metrics".
inline constexpr std::string_view DefaultTelemetryPath = "/metrics";
// Default of the exporter's --watch. The discover and config watch entries have no default.
inline constexpr std::uint32_t DefaultExporterWatchSeconds = 30;
// Lower bound of the exporter's --watch, in place of MinWatchSeconds. Its help reads "5 to
// MaxWatchSeconds, default 30", with that constant's value.
inline constexpr std::uint32_t MinExporterWatchSeconds = 5;
// How long a lost device stays exported.
inline constexpr std::uint32_t DefaultForgetAfterSeconds = 24 * 3600;
// Scrapes served at once: far more than the Prometheus servers of a site.
inline constexpr std::uint32_t DefaultExporterMaxRequests = 40;
// Upper bound of --web.max-requests, whose help then adds "1 to 10000, default 40".
inline constexpr std::uint32_t MaxExporterMaxRequests = 10000;

struct ExporterOption {
    enum Id : int {
        // The exporter's ids run from 400 (ListenAddress) to 411 (StateDirectory). The enum's
        // order differs from the table's, and only the table's order decides the order of the
        // help.
        ListenAddress = 400,
        TelemetryPath,
        WebConfigFile,
        Watch,
        Interface,
        Host,
        LostAfter,
        ForgetAfter,
        MaxRequests,
        SystemdSocket,
        DeviceLimit,
        StateDirectory,
        // Shared ids, as in the other programs, so RequestsOption and the port entry carry them.
        Port = SharedOption::Port,
        Requests = SharedOption::Requests
    };
};

// Sixteen entries. --web.listen-address and --forget-after each have a number default written by a
// formatter and no range, so their help adds only listenPortText(19410) or durationText(86400,
// that is 24 * 3600), then the note. --device-limit's range ends at its own default, so its help
// reads "1 to N, default N" with DeviceLimit's value. Dotted names are whole names: findOption and
// @web.listen-address@ match them as written.
inline constexpr std::array<OptionEntry, 16> ExporterOptionTable{{
    {.id = ExporterOption::ListenAddress,
     .name = "web.listen-address",
     .argument = "[ADDRESS]:PORT",
     .repeatable = true,
     .defaultNumber = DefaultExporterPort,
     .defaultFormat = listenPortText,
     .defaultNote = ", every IPv4 and IPv6 address",
     .help = "where the web server listens: :PORT, IPV4:PORT or [IPV6]:PORT; repeatable",
     .manual = "Where the web server listens: _:PORT_ on every IPv4 and IPv6 address (one dual-stack socket, or "
               "IPv4 alone when the system has no IPv6), a dotted IPv4 _ADDRESS_ of this host (_0.0.0.0_ for every "
               "IPv4 address), or an IPv6 address in brackets (_[::1]:PORT_; _[::]:PORT_ for every IPv6 address); "
               "repeatable, to listen on several. The default port is above the 9100-9999 range of Prometheus's "
               "exporter ports, which is full, and used by no common service. An address that cannot be had is an "
               "error naming it, with exit status 1."},
    {.id = ExporterOption::SystemdSocket,
     .name = "web.systemd-socket",
     .help = "listen on the sockets systemd passes (socket activation) instead",
     .manual = "Listen on the sockets that systemd passes (socket activation, sd_listen_fds(3): a .socket unit, "
               "or *systemd-socket-activate*) instead of @web.listen-address@; without one it is an error, exit "
               "status 1. An example socket unit, *lumivex-exporter.socket*, is among the examples."},
    {.id = ExporterOption::TelemetryPath,
     .name = "web.telemetry-path",
     .argument = "PATH",
     .defaultValue = DefaultTelemetryPath,
     .help = "the path of the metrics",
     .manual = "The path of the metrics."},
    {.id = ExporterOption::WebConfigFile,
     .name = "web.config.file",
     .argument = "FILE",
     .completion = ValueCompletion::FileName,
     .help = "a web configuration (YAML): basic_auth_users, tls_server_config, http_server_config",
     .manual = "A web configuration in the YAML of the Prometheus exporter toolkit; a key it does not know is "
               "refused with its line. *basic_auth_users* maps user names to bcrypt hashes of their passwords "
               "(checked with libxcrypt); then every request, the metrics and the page at _/_, needs one of them "
               "(401 otherwise). *tls_server_config* serves HTTPS only (GnuTLS): *cert_file* and *key_file* (PEM, the "
               "key unencrypted), *client_auth_type* (*NoClientCert*, *RequestClientCert*, *RequireAnyClientCert*, "
               "*VerifyClientCertIfGiven*, *RequireAndVerifyClientCert*; a request without the certificate the "
               "policy wants gets 403), *client_ca_file* (the CA that signs the clients' certificates), "
               "*min_version* (default *TLS12*) and *max_version* (*TLS10* to *TLS13*). *http_server_config* "
               "*headers* adds headers to every response. A file that cannot be read or used, a certificate or key "
               "that cannot be read or that do not match, is refused at start naming the file and the reason, exit "
               "status 1. SIGHUP reads the file and the certificates again."},
    {.id = ExporterOption::MaxRequests,
     .name = "web.max-requests",
     .argument = "N",
     .range = ValueRange{1, MaxExporterMaxRequests},
     .defaultNumber = DefaultExporterMaxRequests,
     .help = "scrapes served at once; past them 503",
     .manual = "The most scrapes served at once; past them a scrape gets 503 Service Unavailable at once, "
               "without waiting. Other requests, and connections that send nothing useful (cut after 10 s), do not "
               "count."},
    {.id = ExporterOption::Watch,
     .name = "watch",
     .argument = "SECONDS",
     .range = ValueRange{MinExporterWatchSeconds, MaxWatchSeconds},
     .defaultNumber = DefaultExporterWatchSeconds,
     .help = optiontexts::view(optiontexts::ExporterWatch),
     .manual = "Search again every _SECONDS_ from the start of one search to the start of the next, or _SECONDS_ "
               "after the end of a search that took longer, as *lumivex-discover* @watch@ does. A search takes "
               "about 2 s."},
    {.id = ExporterOption::Interface,
     .name = "interface",
     .argument = "NAME",
     .repeatable = true,
     .completion = ValueCompletion::InterfaceName,
     .help = "send and listen on this network interface only; repeatable",
     .manual = "Send the request and read replies on this network interface only; repeatable."},
    {.id = ExporterOption::Host,
     .name = "host",
     .argument = "ADDRESS",
     .repeatable = true,
     .help = "send the request to this dotted IPv4 address instead of broadcasting; repeatable",
     .manual = "Send the request to this dotted IPv4 address instead of 255.255.255.255, for instance a directed "
               "broadcast; repeatable."},
    {.id = ExporterOption::Port,
     .name = "port",
     .argument = "N",
     .range = DestinationPortOption.range,
     .defaultNumber = DestinationPortOption.defaultNumber,
     .help = "the devices' discovery port",
     .manual = "The devices' discovery port."},
    RequestsOption,
    {.id = ExporterOption::LostAfter,
     .name = "lost-after",
     .argument = "N",
     .range = ValueRange{1, MaxLostAfter},
     .defaultNumber = DefaultLostAfter,
     .help = "a device is lost after missing N searches in a row",
     .manual = "A device is lost after missing _N_ searches in a row. Until then it counts as up."},
    {.id = ExporterOption::ForgetAfter,
     .name = "forget-after",
     .argument = "DURATION",
     .defaultNumber = DefaultForgetAfterSeconds,
     .defaultFormat = durationText,
     .defaultNote = "; 0 forgets it at once",
     .help = "a lost device stays exported (as down) this long, e.g. 3600, 90m, 24h or 7d",
     .manual = "A lost device stays exported, with *lumivex_device_up* 0, for this long, so that alerts and graphs "
               "see it go; then it leaves the metrics. Seconds, or a number with _s_, _m_, _h_ or _d_."},
    {.id = ExporterOption::DeviceLimit,
     .name = "device-limit",
     .argument = "N",
     .range = ValueRange{1, static_cast<std::uint32_t>(DeviceLimit)},
     .defaultNumber = static_cast<std::uint32_t>(DeviceLimit),
     .help = "keep at most N devices, answering, missing and lost together",
     .manual = "Keep at most _N_ devices: a search lists at most _N_ of the devices that answer it, and the watch "
               "knows at most _N_, answering, missing and lost together; the devices lost longest are forgotten "
               "first to make room for new ones. When more than _N_ answer a search, "
               "*lumivex_device_limit_reached* and *lumivex_device_list_incomplete* read 1. The limit bounds the "
               "memory and the size of a scrape that a flood of forged replies can take."},
    {.id = ExporterOption::StateDirectory,
     .name = "state.directory",
     .argument = "DIR",
     .completion = ValueCompletion::FileName,
     .help = "keep the devices the watch knows across restarts in DIR (else in $STATE_DIRECTORY, systemd's)",
     .manual = "Keep the devices the watch knows, lost ones included, in _DIR/devices.sqlite_, so that a restart, "
               "an upgrade or a crash forgets none: they come back as they were, a lost device still lost "
               "(*lumivex_device_up* 0) with its first-seen time, and @forget-after@ counting from when it was "
               "lost. Without it, the first path of _$STATE_DIRECTORY_ (systemd's *StateDirectory=*); with neither, "
               "nothing is kept. A directory where the state cannot be kept (missing, not writable, or held by "
               "another exporter) is an error naming it, exit status 1. A file that cannot be read is moved aside "
               "(see FILES)."},
    HelpOption,
    VersionOption,
}};

// How a program reads its command line, for the manual page's words on it.
enum class OptionReading {
    // Set per program in AllProgramTables, for the manual's words on how options are written.
    // Discover, sim and the exporter are read with Getopt.
    Getopt,  // readOptions: abbreviations, short forms grouped, "--" ending the options
    Qt,      // QCommandLineParser: the long forms as written
};

// A program's tables, for the manual page and the completion made from them.
struct ProgramTables {
    // Matched exactly against lumivex-optiondocs' PROGRAM argument.
    std::string_view program;
    // A span over one of the namespace-scope constexpr tables above, so it stays valid for the
    // whole run.
    std::span<const OptionEntry> options;
    // Feeds the EXIT STATUS section.
    std::span<const ExitStatusEntry> exitStatuses;
    OptionReading reading;
};

// The programs the doc tool knows: for any other name, lumivex-optiondocs prints its usage and
// returns ExitUsage. The first entry whose name matches is used.
inline constexpr std::array<ProgramTables, 4> AllProgramTables{{
    {"lumivex-discover", DiscoverOptionTable, DiscoverExitStatuses, OptionReading::Getopt},
    {"lumivex-sim", SimOptionTable, SimExitStatuses, OptionReading::Getopt},
    {"lumivex-config", ConfigOptionTable, ConfigExitStatuses, OptionReading::Qt},
    {"lumivex-exporter", ExporterOptionTable, ExporterExitStatuses, OptionReading::Getopt},
}};

}  // namespace lumivex
