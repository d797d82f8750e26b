#include "discoveroptions.h"

#include "argumentreader.h"
#include "commandline.h"

namespace lumivex {

DiscoverOptions ParseDiscoverArguments(std::span<const std::string> arguments) {
    DiscoverOptions options;
    ArgumentReader reader(arguments);
    while (!reader.AtEnd()) {
        const std::string option = reader.NextOption();
        if (option == "--json") {
            reader.NoValue();
            options.Json = true;
        } else if (option == "--host") {
            options.Endpoint.Host = DottedText(ParseDottedAddress(option, reader.Value()));
        } else if (option == "--port") {
            options.Endpoint.Port = static_cast<std::uint16_t>(ParseNumber(option, reader.Value(), 1, 65535));
        } else if (!ReadCommonOption(option, reader, options.Action)) {
            throw UsageError("unknown option '" + option + "'");
        }
    }
    return options;
}

std::string DiscoverUsageLine() {
    return "Usage: lumivex-discover [--json] [--host ADDRESS] [--port N]\n";
}

std::string DiscoverHelp() {
    return DiscoverUsageLine() +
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
