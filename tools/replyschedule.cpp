// SPDX-License-Identifier: MIT
#include "replyschedule.h"

namespace lumivex {

Nanos replyOffset(std::size_t index, std::size_t count, Nanos spread) {
    if (count == 0 || spread <= Nanos{0}) {
        return Nanos{0};
    }
    // index * spread / count, split so that no product can overflow: the
    // whole gaps stay below spread, the remainder part below count * count.
    const auto total = static_cast<unsigned long long>(spread.count());
    const unsigned long long gaps = index;
    const unsigned long long whole = gaps * (total / count);
    const unsigned long long part = gaps * (total % count) / count;
    return Nanos{static_cast<Nanos::rep>(whole + part)};
}

}  // namespace lumivex
