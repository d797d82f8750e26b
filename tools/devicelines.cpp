#include "devicelines.h"

#include "devicetext.h"

namespace lumivex {

std::string DeviceLines(const TDeviceTable& table) {
    std::string lines;
    for (std::size_t n = 0; n < table.Count(); ++n) {
        lines += ShownDeviceText(table.DeviceCaption(n));
        lines += '\n';
    }
    return lines;
}

}  // namespace lumivex
