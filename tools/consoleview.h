// The discovery run as a terminal sees it: a progress line on stderr while it
// lasts; the results are printed from the table afterwards.
#pragma once

#include "discoveryrun.h"

#include <cstdio>

namespace lumivex {

class ConsoleView : public TDiscoveryView {
public:
    // progress: where the progress line goes, or nullptr for none.
    explicit ConsoleView(std::FILE* progress) : progress_(progress) {}

    void StartSearchAnimation() override;
    void StopSearchAnimation() override;
    void ClearDeviceList() override {}
    void AddDeviceRow(const std::string&) override {}
    void SelectDeviceRow(std::size_t) override {}

private:
    std::FILE* progress_;
    bool shown_ = false;
};

}  // namespace lumivex
