// SPDX-License-Identifier: MIT
#include "webgate.h"

namespace lumivex {

namespace {

constexpr std::size_t MaxAcceptedCredentials = 64;

// Checked against when the user is not known, so that an unknown user takes
// as long as a wrong password: bcrypt of "not a password", cost 10.
const std::string UnknownUserHash = "$2b$10$YPD2/ezO6cdnFLEs4MtdWewegh1RlijeUPG.bTYpUTXjT08vDxlGy";

}  // namespace

WebGate::WebGate(WebConfig config, std::string telemetryPath)
    : config_(std::move(config)), telemetryPath_(std::move(telemetryPath)) {}

bool WebGate::authorized(std::optional<std::string_view> authorization) const {
    if (config_.basicAuthUsers.empty()) {
        return true;
    }
    if (!authorization) {
        return false;
    }
    const std::optional<BasicCredentials> credentials = parseBasicAuthorization(*authorization);
    if (!credentials) {
        return false;
    }
    std::string key = credentials->user;
    key += '\0';
    key += credentials->password;
    {
        const std::lock_guard lock(mutex_);
        if (accepted_.contains(key)) {
            return true;
        }
    }
    const auto user = config_.basicAuthUsers.find(credentials->user);
    if (user == config_.basicAuthUsers.end()) {
        bcryptMatches(credentials->password, UnknownUserHash);
        return false;
    }
    if (!bcryptMatches(credentials->password, user->second)) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    if (accepted_.size() >= MaxAcceptedCredentials) {
        accepted_.clear();
    }
    accepted_.insert(std::move(key));
    return true;
}

std::string WebGate::indexPage() const {
    // The path holds no character that HTML would read (the options refuse them).
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>LUMIVEX Exporter</title></head>\n"
           "<body>\n<h1>LUMIVEX Exporter</h1>\n<p>Prometheus exporter for LUMIVEX access points and bridges.</p>\n"
           "<ul><li><a href=\"" +
           telemetryPath_ +
           "\">Metrics</a></li>\n<li><a href=\"/targets\">The devices' pages, for Prometheus's "
           "http_sd_configs</a></li></ul>\n</body>\n</html>\n";
}

}  // namespace lumivex
