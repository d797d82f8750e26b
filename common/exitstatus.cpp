// SPDX-License-Identifier: MIT
#include "exitstatus.h"

#include "optiontable.h"

namespace lumivex {

namespace {

// The width of the help texts' paragraphs of prose.
constexpr std::size_t ParagraphWidth = 79;

}  // namespace

std::string exitNumbersText(const ExitStatusEntry& status) {
    std::string text = std::to_string(status.number);
    // The second number is used only when it is present, as in "130 or 143".
    if (status.orNumber) {
        text += " or " + std::to_string(*status.orNumber);
    }
    return text;
}

std::string exitStatusHelp(std::span<const ExitStatusEntry> statuses) {
    std::string text = "Exit status:";
    // The first entry follows the heading after a space and the rest after "; ". The single
    // closing period goes on before wrappedText breaks the whole line at 79 columns.
    for (std::size_t n = 0; n < statuses.size(); ++n) {
        text += (n == 0 ? " " : "; ") + exitNumbersText(statuses[n]) + " " + std::string(statuses[n].help);
    }
    return wrappedText(text + ".", ParagraphWidth);
}

}  // namespace lumivex
