// SPDX-License-Identifier: MIT
#include "simoptions.h"

#include "commandline.h"

#include <array>

namespace lumivex {

namespace {

// NAME,ADDRESS: the address follows the last comma, so a name may hold commas.
SimulatedDevice parseDeviceOption(const std::string& option, const std::string& value) {
    const std::size_t comma = value.rfind(',');
    if (comma == std::string::npos) {
        throw UsageError(option + ": expected NAME,ADDRESS, got '" + value + "'");
    }
    const std::string name = value.substr(0, comma);
    if (name.size() > MaxReplyNameLength) {
        throw UsageError(option + ": a name holds at most " + std::to_string(MaxReplyNameLength) + " bytes");
    }
    return SimulatedDevice{name, parseDottedAddress(option, value.substr(comma + 1))};
}

Datagram parseReplyOption(const std::string& option, const std::string& value) {
    std::optional<Datagram> reply = parseHexDatagram(value);
    if (!reply) {
        throw UsageError(option + ": expected hexadecimal bytes of one datagram, got '" + value + "'");
    }
    return *reply;
}

void addReplies(std::vector<Datagram>& replies, std::vector<Datagram> more) {
    if (replies.size() + more.size() > MaxSimulatedReplies) {
        throw UsageError("at most " + std::to_string(MaxSimulatedReplies) + " simulated replies");
    }
    replies.insert(replies.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::vector<SimulatedDevice> generatedDevices(std::uint32_t first, std::uint32_t count) {
    std::vector<SimulatedDevice> devices;
    devices.reserve(count);
    for (std::uint32_t index = first; index < first + count; ++index) {
        devices.push_back(SimulatedDevice{generatedDeviceName(index), generatedDeviceAddress(index)});
    }
    return devices;
}

// Their replies in the same order; the devices are kept for their pages.
void addDevices(SimulatorSettings& settings, const std::vector<SimulatedDevice>& devices) {
    std::vector<Datagram> replies;
    replies.reserve(devices.size());
    for (const SimulatedDevice& device : devices) {
        replies.push_back(encodeDeviceReply(device.name, device.address));
    }
    addReplies(settings.replies, std::move(replies));
    settings.devices.insert(settings.devices.end(), devices.begin(), devices.end());
}

enum SimOptionId { ListenId, PortId, DeviceId, ReplyId, DevicesId, DelayId, SpreadId, HttpId, HttpPortId, QuietId };

constexpr std::array<KnownOption, 12> SimOptionTable{{
    {ListenId, "listen", 0, true},
    {PortId, "port", 'p', true},
    {DeviceId, "device", 0, true},
    {ReplyId, "reply", 0, true},
    {DevicesId, "devices", 0, true},
    {DelayId, "delay", 0, true},
    {SpreadId, "spread", 0, true},
    {HttpId, "http", 0, false},
    {HttpPortId, "http-port", 0, true},
    {QuietId, "quiet", 'q', false},
    HelpOption,
    VersionOption,
}};

}  // namespace

SimOptions parseSimArguments(std::span<const std::string> arguments) {
    SimOptions options;
    SimulatorSettings& settings = options.settings;
    std::uint32_t generated = 0;
    for (const ReadOption& option : readOptions(arguments, SimOptionTable)) {
        const std::string& name = option.name;
        switch (option.id) {
        case ListenId: settings.listenAddress = dottedText(parseDottedAddress(name, option.value)); break;
        case PortId: settings.port = static_cast<std::uint16_t>(parseNumber(name, option.value, 0, 65535)); break;
        case DeviceId: addDevices(settings, {parseDeviceOption(name, option.value)}); break;
        case ReplyId: addReplies(settings.replies, {parseReplyOption(name, option.value)}); break;
        case DevicesId: {
            const std::uint32_t count = parseNumber(name, option.value, 1, MaxSimulatedReplies);
            addDevices(settings, generatedDevices(generated + 1, count));
            generated += count;
            break;
        }
        case DelayId: settings.delay = Millis{parseNumber(name, option.value, 0, MaxAnswerDelayMs)}; break;
        case SpreadId: settings.spread = Millis{parseNumber(name, option.value, 0, MaxAnswerSpreadMs)}; break;
        case HttpId: settings.http = true; break;
        case HttpPortId:
            settings.httpPort = static_cast<std::uint16_t>(parseNumber(name, option.value, 0, 65535));
            settings.http = true;
            break;
        case QuietId: settings.quiet = true; break;
        default: readCommonOption(option, options.action); break;
        }
    }
    return options;
}

std::string simUsageLine() {
    return "Usage: lumivex-sim [--listen ADDRESS] [--port N] [--device NAME,ADDRESS]...\n"
           "                   [--reply HEX]... [--devices N] [--delay MS] [--spread MS]\n"
           "                   [--http] [--http-port N] [--quiet]\n";
}

std::string simHelp() {
    return simUsageLine() +
           "Answers discovery requests as LUMIVEX devices would, for demonstrations and\n"
           "tests without hardware. Every datagram that is exactly the request 01 00 00 00\n"
           "gets one reply per simulated device, in the order given, sent back to the\n"
           "request's sender only. Nothing else is ever sent, except the pages of --http\n"
           "to whoever asks for them. Prints \"ready ADDRESS:PORT\" on stdout once it\n"
           "listens.\n"
           "\n"
           "      --listen ADDRESS       local IPv4 address to listen on (default 0.0.0.0)\n"
           "  -p, --port N               local port, 0 for any free one (default 10001)\n"
           "      --device NAME,ADDRESS  a device with this name and dotted address\n"
           "      --reply HEX            a raw reply datagram in hex (an example below)\n"
           "      --devices N            N generated devices Sim-AP-0001 at 172.16.0.1, ...\n"
           "      --delay MS             wait this long before answering (default 0)\n"
           "      --spread MS            send the replies of one answer evenly over this\n"
           "                             time, as devices on a real link would (default 0:\n"
           "                             at once)\n"
           "      --http                 also serve each device's web page on TCP port 80\n"
           "                             of the device's address, for a browser opened from\n"
           "                             the device list; only addresses of this host can\n"
           "                             be served, so devices at any other address get no\n"
           "                             page (one line on stderr each). Devices of --reply\n"
           "                             get none either.\n"
           "      --http-port N          serve the pages on port N, 0 for any free one\n"
           "                             (implies --http; default 80, which needs root)\n"
           "  -q, --quiet                no line per answered request or page sent on\n"
           "                             stderr\n"
           "  -h, --help                 show this help\n"
           "  -V, --version              show the version\n"
           "\n"
           "The reply of a device Roof-AP at 192.168.1.20 (header, name field, address\n"
           "field):\n"
           "  --reply '01000017 0c0007526f6f662d4150 02000a000000000000c0a80114'\n"
           "\n"
           "At most 60000 replies in all. SIGINT or SIGTERM ends it with exit status 0.\n";
}

}  // namespace lumivex
