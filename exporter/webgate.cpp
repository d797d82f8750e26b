// SPDX-License-Identifier: MIT
#include "webgate.h"

#include <malloc.h>

#include <atomic>
#include <cstring>

namespace lumivex {

namespace {

std::atomic<const WebGate*> theGate{nullptr};

std::mutex serverMessageMutex;
std::string serverMessage;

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
           telemetryPath_ + "\">Metrics</a></li></ul>\n</body>\n</html>\n";
}

CivetCallbacks WebGate::callbacks() const {
    theGate.store(this);
    CivetCallbacks callbacks;
    callbacks.begin_request = &WebGate::beginRequest;
    callbacks.end_request = &WebGate::endRequest;
    // civetweb's own error lines (a failed bind) are told by the exporter itself.
    callbacks.log_message = [](const mg_connection*, const char* message) {
        const std::lock_guard lock(serverMessageMutex);
        if (message != nullptr && serverMessage.size() < 1024) {
            serverMessage += (serverMessage.empty() ? "" : "; ") + std::string(message);
        }
        return 1;
    };
    return callbacks;
}

void WebGate::endRequest(const mg_connection* connection, int /*status: prometheus-cpp's handler gives 1*/) {
    const WebGate* gate = theGate.load();
    const mg_request_info* request = mg_get_request_info(connection);
    // A scrape made and freed its families and its text, megabytes with
    // thousands of devices: they go back to the system now, not at the next
    // search.
    if (gate != nullptr && request != nullptr && request->local_uri != nullptr &&
        gate->telemetryPath_ == request->local_uri) {
        ::malloc_trim(0);
    }
}

std::string WebGate::lastServerMessage() {
    const std::lock_guard lock(serverMessageMutex);
    return serverMessage;
}

int WebGate::beginRequest(mg_connection* connection) {
    const WebGate* gate = theGate.load();
    if (gate == nullptr) {
        return 0;
    }
    const char* header = mg_get_header(connection, "Authorization");
    if (!gate->authorized(header != nullptr ? std::optional<std::string_view>(header) : std::nullopt)) {
        static constexpr std::string_view Refusal =
            "HTTP/1.1 401 Unauthorized\r\n"
            "WWW-Authenticate: Basic realm=\"lumivex-exporter\"\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 13\r\n"
            "Connection: close\r\n"
            "\r\n"
            "Unauthorized\n";
        mg_write(connection, Refusal.data(), Refusal.size());
        return 401;
    }
    const mg_request_info* request = mg_get_request_info(connection);
    if (request != nullptr && request->local_uri != nullptr && std::strcmp(request->local_uri, "/") == 0) {
        const std::string page = gate->indexPage();
        mg_send_http_ok(connection, "text/html; charset=utf-8", static_cast<long long>(page.size()));
        if (std::strcmp(request->request_method, "HEAD") != 0) {
            mg_write(connection, page.data(), page.size());
        }
        return 200;
    }
    return 0;
}

}  // namespace lumivex
