// SPDX-License-Identifier: MIT
#include "wordlist.h"

namespace lumivex {

std::string joinedAlternatives(const std::vector<std::string>& items, std::string_view orWord) {
    std::string text;
    for (std::size_t n = 0; n < items.size(); ++n) {
        if (n > 0) {
            // The last gap gets the or-word and every earlier one a comma: three items give "A, B
            // or C", two give "A or B".
            text += n + 1 == items.size() ? " " + std::string(orWord) + " " : ", ";
        }
        text += items[n];
    }
    return text;
}

}  // namespace lumivex
