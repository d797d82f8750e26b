/*
 * Builds one terminal-safe caption line per device, each ending in a line feed.
 */
#include "devicelines.h"

#include "displaytext.h"

namespace lumivex {

std::string deviceLines(const DeviceTable& table) {
    std::string lines;
    for (std::size_t n = 0; n < table.count(); ++n) {
        lines += displayText(table.deviceCaption(n));
        lines += '\n';
    }
    return lines;
}

}  // namespace lumivex
