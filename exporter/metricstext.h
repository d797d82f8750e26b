// SPDX-License-Identifier: MIT
// The text exposition format (0.0.4) of a snapshot, written a piece at a time
// straight from the snapshot: a scrape of thousands of devices never holds
// the whole text, nor an object per series.
#pragma once

#include "metricsnapshot.h"

#include <cstddef>
#include <memory>
#include <string>

namespace lumivex {

class MetricsText {
public:
    explicit MetricsText(std::shared_ptr<const MetricSnapshot> snapshot);

    // Copies the next bytes of the text into `buffer`, at most `size`; 0 once
    // the text has ended.
    std::size_t read(char* buffer, std::size_t size);

    // Appends the next piece (a family's head and its samples, or a batch of
    // devices' samples) to `out`; false, with nothing appended, at the end.
    bool appendNext(std::string& out);

private:
    void appendDeviceSamples(std::string& out);
    void appendFixedFamily(std::string& out);

    std::shared_ptr<const MetricSnapshot> snapshot_;
    int family_ = 0;
    std::size_t device_ = 0;
    std::string pending_;
    std::size_t offset_ = 0;
};

}  // namespace lumivex
