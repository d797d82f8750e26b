// SPDX-License-Identifier: MIT
#include "discoveroptions.h"

#include "commandline.h"
#include "commandlineendpoint.h"
#include "exitstatus.h"
#include "programoptions.h"

#include <optional>

namespace lumivex {

namespace {

// Matches the value exactly and case-sensitively; any other value, including an empty one, raises
// UsageError naming the option as it was read, e.g. "got 'JSON'".
OutputFormat parseFormat(const std::string& option, const std::string& value) {
    if (value == "lines") {
        return OutputFormat::Lines;
    }
    if (value == "json") {
        return OutputFormat::Json;
    }
    if (value == "jsonl") {
        return OutputFormat::JsonLines;
    }
    if (value == "csv") {
        return OutputFormat::Csv;
    }
    throw UsageError(option + ": expected lines, json, jsonl or csv, got '" + value + "'");
}

}  // namespace

DiscoverOptions parseDiscoverArguments(std::span<const std::string> arguments) {
    DiscoverOptions options;
    // Stays empty unless --format or --json is given, so formatChosen can tell the Lines default
    // from a choice; when both are given, the later one wins because each overwrites it.
    std::optional<OutputFormat> format;
    // Host and interface are gathered here and written into options.endpoint only after every
    // option is read, while --port goes straight into options.endpoint.
    EndpointOptions endpoint;
    for (const ReadOption& option : readOptions(arguments, DiscoverOptionTable)) {
        const std::string& name = option.name;
        switch (option.id()) {
        case DiscoverOption::Format: format = parseFormat(name, option.value); break;
        case DiscoverOption::Json: format = OutputFormat::Json; break;
        case DiscoverOption::Stream: options.stream = true; break;
        // A watch interval of 0 is what the checks below take as a single search.
        case DiscoverOption::Watch: options.watchSeconds = option.number(); break;
        case DiscoverOption::Requests: options.requests = static_cast<int>(option.number()); break;
        case DiscoverOption::LostAfter: options.lostAfter = static_cast<int>(option.number()); break;
        case DiscoverOption::Host: endpoint.readHost(name, option.value); break;
        case DiscoverOption::Interface: endpoint.readInterface(name, option.value); break;
        case DiscoverOption::Port: options.endpoint.port = static_cast<std::uint16_t>(option.number()); break;
        // Every option not handled above goes to readCommonOption, which may change
        // options.action.
        default: readCommonOption(option, options.action); break;
        }
    }
    endpoint.applyTo(options.endpoint);
    const bool watching = options.watchSeconds != 0;
    // With neither --format nor --json, the format is Lines and formatChosen is false.
    options.format = format.value_or(OutputFormat::Lines);
    options.formatChosen = format.has_value();
    // Help and version do not run, so a combination that a run would refuse does not matter to them.
    if (options.action != ToolAction::Run) {
        return options;
    }
    // The checks run in this order, so "--watch 5 --stream --format json" reports the watch and
    // stream clash rather than the format.
    if (watching && options.stream) {
        throw UsageError("--watch and --stream do not go together: --watch prints each change as it is found");
    }
    // Because the format defaults to Lines, "--watch 10" alone passes, while "--watch 10 --json"
    // or "--format csv" is refused.
    if (watching && options.format != OutputFormat::JsonLines && options.format != OutputFormat::Lines) {
        throw UsageError("--watch prints lines or JSON Lines only (--format lines or jsonl)");
    }
    // Of the four formats, only Json is refused with --stream.
    if (options.stream && options.format == OutputFormat::Json) {
        throw UsageError(
            "--stream does not go with --format json, whose array is whole only at the end: "
            "use --format jsonl");
    }
    return options;
}

std::string discoverUsageLine() {
    // Built from the same table the parser reads, so the usage line lists the options that
    // parseDiscoverArguments accepts.
    return usageLine("lumivex-discover", DiscoverOptionTable);
}

std::string discoverHelp() {
    // The help text is the usage line, a description, the option help from the same table, more
    // notes, and then the exit statuses.
    return discoverUsageLine() +
           "Sends one discovery request and lists the LUMIVEX access points and bridges\n"
           "that answer, in the order their replies arrived: one line per device, its\n"
           "name, a blank and its IPv4 address.\n"
           "\n" +
           optionHelp(DiscoverOptionTable) +
           "\n"
           "Without --host the request goes to 255.255.255.255, out of every interface\n"
           "that can broadcast. --watch prints one line per change: to a terminal, or\n"
           "with --format lines, \"+ NAME ADDRESS\" found, \"- NAME ADDRESS\" lost and\n"
           "\"~ NAME ADDRESS (REACHABILITY)\" changed; elsewhere, or with --format jsonl,\n"
           "{\"event\": \"found\", \"lost\" or \"changed\", \"device\": {...}}. A device is\n"
           "the same one while its name and address stay, and answeredMs and the\n"
           "sender's port are not compared, as they differ on every search.\n"
           "\n" +
           exitStatusHelp(DiscoverExitStatuses);
}

}  // namespace lumivex
