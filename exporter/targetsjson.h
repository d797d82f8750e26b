// SPDX-License-Identifier: MIT
// The devices of a snapshot as Prometheus's HTTP service discovery reads
// them (http_sd_configs), served at /targets: one target group per device,
// its web page as the target and its labels as the metrics have them, so
// that a blackbox exporter can probe every page the watch knows.
#pragma once

#include "metricsnapshot.h"

#include <string>

namespace lumivex {

inline constexpr std::string_view TargetsPath = "/targets";

// [{"targets":["http://ADDRESS/"],"labels":{"name":...,"address":...,"interface":...}},...]
std::string targetsJson(const MetricSnapshot& snapshot);

}  // namespace lumivex
