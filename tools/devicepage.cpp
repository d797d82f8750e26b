// SPDX-License-Identifier: MIT
#include "devicepage.h"

#include <algorithm>

namespace lumivex {

namespace {

// HTTP token characters. Any other byte in the method makes the request Malformed.
bool isTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isTargetCharacter(char c) {
    // Any byte above space except DEL. Bytes from 0x80 up pass because of the unsigned cast.
    return static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
}

// "reason text" to a full answer; the body is empty for HEAD.
std::string httpAnswer(std::string_view version, std::string_view status, std::string_view extraHeaders,
                       std::string_view body, bool withBody) {
    std::string answer;
    answer.append(version).append(" ").append(status).append("\r\n");
    answer.append("Content-Type: text/html; charset=utf-8\r\n");
    // The length of the page even for HEAD, whose body is left out, so HEAD reports the size GET
    // would send.
    answer.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    answer.append("Cache-Control: no-store\r\n");
    answer.append(extraHeaders);
    answer.append("Connection: close\r\n\r\n");
    if (withBody) {
        answer.append(body);
    }
    return answer;
}

std::string errorPage(std::string_view status) {
    const std::string title = htmlEscaped(status);
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1></body></html>\n";
}

}  // namespace

// Only the request line matters: every target gets the page and no header
// changes the answer. A bare "\n" ends lines too, as HTTP allows.
PageRequest parsePageRequest(std::string_view received) {
    PageRequest request;
    // npos is the largest size_t, so min picks whichever blank line exists. For "GET /
    // HTTP/1.1\n\n", "\n\n" is found at 14.
    const std::size_t headEnd = std::min(received.find("\r\n\r\n"), received.find("\n\n"));
    const std::size_t lineEnd = received.find('\n');
    // No line feed yet: Incomplete, to be parsed again when more bytes arrive.
    if (lineEnd == std::string_view::npos) {
        return request;
    }
    std::string_view line = received.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    const std::string_view method = line.substr(0, std::min(firstSpace, line.size()));
    // One space or none (both finds npos) makes firstSpace equal lastSpace, giving an empty target
    // and version. "GET / HTTP/1.1" gives spaces 3 and 5, target "/" and version "HTTP/1.1". In
    // "GET /a b HTTP/1.1" the target "/a b" holds a space and fails.
    const std::string_view target =
        firstSpace == lastSpace ? std::string_view{} : line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = firstSpace == lastSpace ? std::string_view{} : line.substr(lastSpace + 1);
    // Checked before the head is complete, so a bad request line is answered without waiting for
    // the headers.
    if (method.empty() || !std::ranges::all_of(method, isTokenCharacter) || target.empty() ||
        !std::ranges::all_of(target, isTargetCharacter) || (version != "HTTP/1.0" && version != "HTTP/1.1")) {
        request.status = PageRequest::Status::Malformed;
        return request;
    }
    if (headEnd == std::string_view::npos) {
        return request;  // a good request line; the headers are still coming
    }
    request.status = PageRequest::Status::Complete;
    request.method = method;
    request.version = version;
    return request;
}

std::string htmlEscaped(std::string_view text) {
    std::string escaped;
    // The text's size is only a lower bound. Every escaped character grows it.
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string devicePageHtml(std::string_view name, std::string_view address) {
    const std::string title = htmlEscaped(name);
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body>\n<h1 id=\"device-name\">" + title +
           "</h1>\n<p>Simulated LUMIVEX device at <span id=\"device-address\">" + htmlEscaped(address) +
           "</span>.</p>\n</body>\n</html>\n";
}

std::string devicePageAnswer(const PageRequest& request, std::string_view name, std::string_view address) {
    if (request.status != PageRequest::Status::Complete) {
        // Incomplete lands here too. HTTP/1.0 is used because no version was accepted from the
        // client.
        return httpAnswer("HTTP/1.0", "400 Bad Request", {}, errorPage("400 Bad Request"), true);
    }
    // Case-sensitive: "get" gets 405. The answer repeats the client's own version.
    if (request.method == "GET" || request.method == "HEAD") {
        return httpAnswer(request.version, "200 OK", {}, devicePageHtml(name, address), request.method == "GET");
    }
    return httpAnswer(
        request.version, "405 Method Not Allowed", "Allow: GET, HEAD\r\n", errorPage("405 Method Not Allowed"), true);
}

}  // namespace lumivex
