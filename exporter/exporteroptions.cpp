// SPDX-License-Identifier: MIT
#include "exporteroptions.h"

#include "blockingdriver.h"
#include "ipv4address.h"
#include "watchcycle.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <optional>

namespace lumivex {

namespace {

enum ExporterOptionId : int {
    ListenId = 256,
    TelemetryPathId,
    WebConfigId,
    WatchId,
    InterfaceId,
    HostId,
    PortId,
    RequestsId,
    LostAfterId,
    ForgetAfterId,
    HelpId = 'h',
    VersionId = 'V',
};

struct OptionName {
    const char* name;
    int id;
    bool takesValue;
};

constexpr std::array<OptionName, 12> OptionTable{{
    {"web.listen-address", ListenId, true},
    {"web.telemetry-path", TelemetryPathId, true},
    {"web.config.file", WebConfigId, true},
    {"watch", WatchId, true},
    {"interface", InterfaceId, true},
    {"host", HostId, true},
    {"port", PortId, true},
    {"requests", RequestsId, true},
    {"lost-after", LostAfterId, true},
    {"forget-after", ForgetAfterId, true},
    {"help", HelpId, false},
    {"version", VersionId, false},
}};

const OptionName* findOption(int id) {
    for (const OptionName& option : OptionTable) {
        if (option.id == id) {
            return &option;
        }
    }
    return nullptr;
}

void addOnce(std::vector<std::string>& list, std::string item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(std::move(item));
    }
}

std::string checkedTelemetryPath(std::string_view option, const std::string& path) {
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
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
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        throw UsageError(std::string(option) + ": expected :PORT or ADDRESS:PORT, got '" + std::string(text) + "'");
    }
    ListenAddress listen;
    const std::string_view host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos || host.starts_with("[")) {
        throw UsageError(std::string(option) + ": IPv6 addresses are not supported (the web server is built " +
                         "without IPv6), got '" + std::string(text) + "'");
    }
    if (!host.empty() && host != "0.0.0.0") {
        listen.host = dottedText(parseDottedAddress(option, host));
    }
    listen.port = static_cast<std::uint16_t>(parseNumber(option, text.substr(colon + 1), 1, 65535));
    return listen;
}

std::chrono::seconds parseDuration(std::string_view option, std::string_view text, std::uint32_t min,
                                   std::uint32_t max) {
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
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw wrong();
    }
    const std::uint64_t seconds = std::stoull(std::string(digits)) * unit;
    if (seconds < min || seconds > max) {
        throw wrong();
    }
    return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
}

ExporterOptions parseExporterArguments(std::span<const std::string> arguments) {
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.emplace_back("lumivex-exporter");
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(strings.size());

    std::vector<::option> table;
    for (const OptionName& option : OptionTable) {
        table.push_back({option.name, option.takesValue ? required_argument : no_argument, nullptr, option.id});
    }
    table.push_back({nullptr, 0, nullptr, 0});

    ExporterOptions options;
    std::vector<std::string> hosts;
    opterr = 0;
    optind = 0;
    for (;;) {
        int longIndex = -1;
        const int code = getopt_long(argc, argv.data(), ":hV", table.data(), &longIndex);
        if (code == -1) {
            break;
        }
        const std::string current = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (code == '?') {
            if (optopt == 0) {
                throw UsageError("unknown or ambiguous option '" + current.substr(0, current.find('=')) + "'");
            }
            if (const OptionName* known = findOption(optopt); known != nullptr && optopt >= 256) {
                throw UsageError("option --" + std::string(known->name) + " takes no value");
            }
            if (optopt == HelpId || optopt == VersionId) {
                throw UsageError(std::string("option --") + findOption(optopt)->name + " takes no value");
            }
            throw UsageError("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
        }
        if (code == ':') {
            const OptionName* known = findOption(optopt);
            throw UsageError("option --" + std::string(known != nullptr ? known->name : "?") + " needs a value");
        }
        const OptionName* known = findOption(code);
        const std::string name = "--" + std::string(known->name);
        const std::string value = optarg != nullptr ? optarg : "";
        switch (code) {
        case ListenId: options.listen = parseListenAddress(name, value); break;
        case TelemetryPathId: options.telemetryPath = checkedTelemetryPath(name, value); break;
        case WebConfigId:
            if (value.empty()) {
                throw UsageError(name + ": expected a file name, got ''");
            }
            options.webConfigFile = value;
            break;
        case WatchId: options.watchSeconds = parseNumber(name, value, MinExporterWatchSeconds, MaxWatchSeconds); break;
        case InterfaceId:
            if (value.empty()) {
                throw UsageError(name + ": expected an interface name, got ''");
            }
            addOnce(options.endpoint.interfaces, value);
            break;
        case HostId: addOnce(hosts, dottedText(parseDottedAddress(name, value))); break;
        case PortId: options.endpoint.port = static_cast<std::uint16_t>(parseNumber(name, value, 1, 65535)); break;
        case RequestsId: options.requests = static_cast<int>(parseNumber(name, value, 1, MaxRequestCount)); break;
        case LostAfterId: options.lostAfter = static_cast<int>(parseNumber(name, value, 1, MaxLostAfter)); break;
        case ForgetAfterId: options.forgetAfter = parseDuration(name, value, 0, MaxForgetAfterSeconds); break;
        case HelpId:
            if (options.action == ExporterAction::Run) {
                options.action = ExporterAction::Help;
            }
            break;
        case VersionId:
            if (options.action == ExporterAction::Run) {
                options.action = ExporterAction::Version;
            }
            break;
        default: break;
        }
    }
    if (optind < argc) {
        throw UsageError("unexpected argument '" + std::string(argv[optind]) + "'");
    }
    if (!hosts.empty()) {
        options.endpoint.hosts = std::move(hosts);
    }
    return options;
}

std::string listenAddressText(const ListenAddress& listen) {
    return (listen.host.empty() ? std::string("0.0.0.0") : listen.host) + ":" + std::to_string(listen.port);
}

std::string exporterUsageLine() {
    return "Usage: lumivex-exporter [--web.listen-address [ADDRESS]:PORT] [--web.telemetry-path PATH]\n"
           "                        [--web.config.file FILE] [--watch SECONDS] [--interface NAME]...\n"
           "                        [--host ADDRESS]... [--port N] [--requests N] [--lost-after N]\n"
           "                        [--forget-after DURATION]\n";
}

std::string exporterHelp() {
    return exporterUsageLine() +
           "A Prometheus exporter for LUMIVEX access points and bridges: searches the\n"
           "local network segment every period and serves what the last finished search\n"
           "and the watch know, per device and per search, for Prometheus to scrape.\n"
           "A scrape never starts a search.\n"
           "\n"
           "      --web.listen-address [ADDRESS]:PORT\n"
           "                        where the web server listens (default :" +
           std::to_string(DefaultExporterPort) +
           ", every\n"
           "                        IPv4 address); IPv4 only\n"
           "      --web.telemetry-path PATH\n"
           "                        the path of the metrics (default /metrics)\n"
           "      --web.config.file FILE\n"
           "                        a web configuration (YAML) with basic_auth_users\n"
           "                        (bcrypt hashes) and tls_server_config\n"
           "      --watch SECONDS   search every SECONDS, 5 to 86400 (default 30)\n"
           "      --interface NAME  send and listen on this network interface only;\n"
           "                        repeatable\n"
           "      --host ADDRESS    send the request to this dotted IPv4 address instead of\n"
           "                        broadcasting; repeatable\n"
           "      --port N          the devices' discovery port, 1 to 65535 (default 10001)\n"
           "      --requests N      send the request N times per search (1 to 10, default 3)\n"
           "      --lost-after N    a device is lost after missing N searches in a row\n"
           "                        (1 to 10, default 2)\n"
           "      --forget-after DURATION\n"
           "                        a lost device stays exported (as down) this long, e.g.\n"
           "                        3600, 90m, 24h or 7d (default 24h; 0 forgets it at once)\n"
           "  -h, --help            show this help\n"
           "  -V, --version         show the version\n"
           "\n"
           "Found, lost and changed devices go to the systemd journal when standard error\n"
           "is the journal, else as lines on standard error.\n"
           "\n"
           "Exit status: 0 when ended by SIGINT or SIGTERM; 1 when the web server cannot\n"
           "listen, the web configuration is wrong or the discovery socket cannot be\n"
           "opened; 2 on a wrong command line.\n";
}

}  // namespace lumivex
