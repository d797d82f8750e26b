#include "discoveroptions.h"

#include "argumentreader.h"
#include "commandline.h"

namespace lumivex {

DiscoverOptions parseDiscoverArguments(std::span<const std::string> arguments) {
    DiscoverOptions options;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        const std::string option = reader.nextOption();
        if (option == "--json") {
            reader.noValue();
            options.json = true;
        } else if (option == "--host") {
            options.endpoint.hosts = {dottedText(parseDottedAddress(option, reader.value()))};
        } else if (option == "--port") {
            options.endpoint.port = static_cast<std::uint16_t>(parseNumber(option, reader.value(), 1, 65535));
        } else if (!readCommonOption(option, reader, options.action)) {
            throw UsageError("unknown option '" + option + "'");
        }
    }
    return options;
}

std::string discoverUsageLine() {
    return "Usage: lumivex-discover [--json] [--host ADDRESS] [--port N]\n";
}

std::string discoverHelp() {
    return discoverUsageLine() +
           "Sends one discovery request and lists the LUMIVEX access points and bridges\n"
           "that answer, in the order their replies arrived: one line per device, its\n"
           "name, a blank and its IPv4 address.\n"
           "\n"
           "  --json          print one JSON array instead, one object per device:\n"
           "                  name, address, url and every field of its reply in hex\n"
           "  --host ADDRESS  send the request to this dotted IPv4 address\n"
           "                  (default 255.255.255.255: every interface that can broadcast)\n"
           "  --port N        destination port, 1 to 65535 (default 10001)\n"
           "  --help          show this help\n"
           "  --version       show the version\n"
           "\n"
           "Exit status: 0 when the search completed, whatever it found; 1 on a socket\n"
           "error; 2 on a wrong command line.\n";
}

}  // namespace lumivex
