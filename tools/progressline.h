// SPDX-License-Identifier: MIT
// A search as a terminal sees it: a progress line on stderr while it runs;
// the results are printed from the table afterwards.
#pragma once

#include "searchlistener.h"

#include <string_view>

namespace lumivex {

class ProgressLine : public SearchListener {
public:
    static constexpr int NoProgress = -1;
    static constexpr std::string_view Text = "Searching for devices...";

    // progressFd: where the progress line goes, or NoProgress for none.
    explicit ProgressLine(int progressFd) : progressFd_(progressFd) {}
    ~ProgressLine() override;

    void searchStarted() override { show(); }
    void searchFinished(const DeviceTable&) override { clear(); }
    void searchFailed(const DeviceTable&, const SocketError&) override { clear(); }

    // What blanks a shown line: blanks over it rather than an escape sequence,
    // so that it works on any terminal.
    static std::string_view clearingText();

    // Blanks the line last shown, if it still shows; async-signal-safe, so
    // that a stop signal's handler can leave the terminal tidy.
    static void clearShownLine();

    // Shows the line, or blanks it, for output that must not land behind it
    // on the same terminal line; each does nothing when already so.
    void show();
    void clear();

private:
    int progressFd_;
    bool shown_ = false;
};

}  // namespace lumivex
