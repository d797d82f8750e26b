#include "progressline.h"

#include <string_view>

namespace lumivex {

namespace {

constexpr std::string_view ProgressText = "Searching for devices...";

}  // namespace

void ProgressLine::searchStarted() {
    if (progress_ != nullptr && !shown_) {
        std::fwrite(ProgressText.data(), 1, ProgressText.size(), progress_);
        std::fflush(progress_);
        shown_ = true;
    }
}

// Blanks over the line rather than an escape sequence: works on any terminal.
void ProgressLine::clear() {
    if (progress_ != nullptr && shown_) {
        std::fprintf(progress_, "\r%*s\r", static_cast<int>(ProgressText.size()), "");
        std::fflush(progress_);
        shown_ = false;
    }
}

}  // namespace lumivex
