#include "devicelines.h"

#include "displaytext.h"

namespace lumivex {

std::string DeviceLines(const DeviceTable& table) {
    std::string lines;
    for (std::size_t n = 0; n < table.Count(); ++n) {
        lines += DisplayText(table.DeviceCaption(n));
        lines += '\n';
    }
    return lines;
}

}  // namespace lumivex
