// SPDX-License-Identifier: MIT
#include "progressline.h"

#include "processio.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>

namespace lumivex {

namespace {

constexpr std::size_t ClearingLength = ProgressLine::Text.size() + 2;

constexpr auto makeClearingText() {
    std::array<char, ClearingLength> text{};
    text.fill(' ');
    text.front() = '\r';
    text.back() = '\r';
    return text;
}

constexpr auto ClearingText = makeClearingText();

// The stream whose progress line shows, or NoProgress. A signal handler
// reads it, so it is a plain sig_atomic_t rather than a member.
volatile std::sig_atomic_t shownFd = ProgressLine::NoProgress;

}  // namespace

ProgressLine::~ProgressLine() {
    clear();
}

std::string_view ProgressLine::clearingText() {
    return {ClearingText.data(), ClearingText.size()};
}

void ProgressLine::clearShownLine() {
    const int fd = shownFd;
    if (fd != NoProgress) {
        // Nothing is left to report a failure to: the line stays as it was.
        writeFully(fd, clearingText());
    }
}

// Marked as shown before it is written, and unmarked only once blanked, so
// that a signal at any point between leaves no line behind.
void ProgressLine::show() {
    if (progressFd_ != NoProgress && !shown_) {
        shownFd = progressFd_;
        shown_ = true;
        writeFully(progressFd_, Text);
    }
}

void ProgressLine::clear() {
    if (progressFd_ != NoProgress && shown_) {
        writeFully(progressFd_, clearingText());
        shown_ = false;
        shownFd = NoProgress;
    }
}

}  // namespace lumivex
