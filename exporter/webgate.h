// SPDX-License-Identifier: MIT
// What the web server checks and serves beside the metrics: basic
// authentication of every request when the web configuration has users, and
// the short page at "/" that links the metrics. Runs on the web server's
// threads; it holds only its own immutable configuration and a cache of
// credentials already checked.
#pragma once

#include "webconfig.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lumivex {

class WebGate {
public:
    WebGate(WebConfig config, std::string telemetryPath);

    // The Authorization header's value lets the request in: always when no
    // user is configured.
    bool authorized(std::optional<std::string_view> authorization) const;
    // The page at "/".
    std::string indexPage() const;

private:
    WebConfig config_;
    std::string telemetryPath_;
    // User name and password pairs that matched, so that a scrape every few
    // seconds does not pay bcrypt each time; bounded.
    mutable std::mutex mutex_;
    mutable std::set<std::string> accepted_;
};

}  // namespace lumivex
