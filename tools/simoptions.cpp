// SPDX-License-Identifier: MIT
#include "simoptions.h"

#include "commandline.h"
#include "exitstatus.h"
#include "programoptions.h"

namespace lumivex {

namespace {

// NAME,ADDRESS: the address follows the last comma, so a name may hold commas.
SimulatedDevice parseDeviceOption(const std::string& option, const std::string& value) {
    const std::size_t comma = value.rfind(',');
    if (comma == std::string::npos) {
        throw UsageError(option + ": expected NAME,ADDRESS, got '" + value + "'");
    }
    const std::string name = value.substr(0, comma);
    // The length is counted in bytes and checked before the address is parsed, so an over-long
    // name is reported even when its address is also bad.
    if (name.size() > MaxReplyNameLength) {
        throw UsageError(option + ": a name holds at most " + std::to_string(MaxReplyNameLength) + " bytes");
    }
    return SimulatedDevice{name, parseDottedAddress(option, value.substr(comma + 1))};
}

Datagram parseReplyOption(const std::string& option, const std::string& value) {
    // No value comes back for an odd digit, a character that is not a hexadecimal digit, or more
    // than MaxDatagramLength bytes; all of these become the same usage error.
    std::optional<Datagram> reply = parseHexDatagram(value);
    if (!reply) {
        throw UsageError(option + ": expected hexadecimal bytes of one datagram, got '" + value + "'");
    }
    return *reply;
}

void addReplies(std::vector<Datagram>& replies, std::vector<Datagram> more) {
    // The limit counts the replies of --reply, --device and --devices together and is checked
    // before anything is inserted, so a batch that would pass it adds none of its replies.
    if (replies.size() + more.size() > MaxSimulatedReplies) {
        throw UsageError("at most " + std::to_string(MaxSimulatedReplies) + " simulated replies");
    }
    replies.insert(replies.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::vector<SimulatedDevice> generatedDevices(std::uint32_t first, std::uint32_t count) {
    std::vector<SimulatedDevice> devices;
    devices.reserve(count);
    // Numbers run from first to first + count - 1: first 4 and count 2 give Sim-AP-0004 and
    // Sim-AP-0005.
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
    // The replies go in before the devices, so when addReplies throws, settings.devices is left as
    // it was and the two lists keep matching each other in order.
    addReplies(settings.replies, std::move(replies));
    settings.devices.insert(settings.devices.end(), devices.begin(), devices.end());
}

}  // namespace

SimOptions parseSimArguments(std::span<const std::string> arguments) {
    SimOptions options;
    SimulatorSettings& settings = options.settings;
    // Counts the devices made by every --devices option so far, so "--devices 3 --devices 2"
    // numbers them 1 to 3 and then 4 to 5, and no two generated devices share a name or address.
    std::uint32_t generated = 0;
    for (const ReadOption& option : readOptions(arguments, SimOptionTable)) {
        const std::string& name = option.name;
        switch (option.id()) {
        case SimOption::Listen: settings.listenAddress = dottedText(parseDottedAddress(name, option.value)); break;
        case SimOption::Port: settings.port = static_cast<std::uint16_t>(option.number()); break;
        // A single device goes through addDevices like a generated set, so its reply takes its
        // place in command-line order among those of --reply and --devices.
        case SimOption::Device: addDevices(settings, {parseDeviceOption(name, option.value)}); break;
        case SimOption::Reply: addReplies(settings.replies, {parseReplyOption(name, option.value)}); break;
        case SimOption::Devices: {
            const std::uint32_t count = option.number();
            addDevices(settings, generatedDevices(generated + 1, count));
            generated += count;
            break;
        }
        case SimOption::Delay: settings.delay = Millis{option.number()}; break;
        case SimOption::Spread: settings.spread = Millis{option.number()}; break;
        case SimOption::Http: settings.http = true; break;
        case SimOption::HttpPort:
            settings.httpPort = static_cast<std::uint16_t>(option.number());
            // Giving a page port also turns on the page server, so --http need not be given as
            // well.
            settings.http = true;
            break;
        case SimOption::Quiet: settings.quiet = true; break;
        // Options outside the simulator's own list go to readCommonOption, which may change
        // options.action, for instance to Help or Version.
        default: readCommonOption(option, options.action); break;
        }
    }
    // A setting given twice keeps its last value, while replies and devices pile up in the order
    // they were given.
    return options;
}

std::string simUsageLine() {
    return usageLine("lumivex-sim", SimOptionTable);
}

std::string simHelp() {
    // MaxSimulatedReplies and ExitSuccess are written in from the constants, so the text keeps
    // matching them.
    return simUsageLine() +
           "Answers discovery requests as LUMIVEX devices would, for demonstrations and\n"
           "tests without hardware. Every datagram that is exactly the request 01 00 00 00\n"
           "gets one reply per simulated device, in the order given, sent back to the\n"
           "request's sender only. Nothing else is ever sent, except the pages of --http\n"
           "to whoever asks for them. Prints \"ready ADDRESS:PORT\" on stdout once it\n"
           "listens.\n"
           "\n" +
           optionHelp(SimOptionTable) +
           "\n"
           "The reply of a device Roof-AP at 192.168.1.20 (header, name field, address\n"
           "field):\n"
           "  --reply '01000017 0c0007526f6f662d4150 02000a000000000000c0a80114'\n"
           "\n"
           "At most " +
           std::to_string(MaxSimulatedReplies) + " replies in all. SIGINT or SIGTERM ends it with exit status " +
           std::to_string(ExitSuccess) + ".\n";
}

}  // namespace lumivex
