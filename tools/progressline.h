// A search as a terminal sees it: a progress line on stderr while it runs;
// the results are printed from the table afterwards.
#pragma once

#include "searchlistener.h"

#include <cstdio>

namespace lumivex {

class ProgressLine : public SearchListener {
public:
    // progress: where the progress line goes, or nullptr for none.
    explicit ProgressLine(std::FILE* progress) : progress_(progress) {}

    void searchStarted() override;
    void searchFinished(const DeviceTable&) override { clear(); }
    void searchFailed(const DeviceTable&, const SocketError&) override { clear(); }

private:
    void clear();

    std::FILE* progress_;
    bool shown_ = false;
};

}  // namespace lumivex
