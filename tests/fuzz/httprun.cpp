// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to a simulated device's page as the head of a
// request that a client sends: whole, and in pieces as they could arrive on
// a connection, and checks the answers a page server would send.
//
// Input: the bytes the client sends, nothing else, so that every file of the
// corpus reads as what a browser or a broken client could send. The pieces
// come from a generator seeded with the bytes themselves, so a replay splits
// them as the fuzzing run did.
#include "devicepage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lumivex::MaxPageRequestBytes;
using lumivex::PageRequest;
using Status = PageRequest::Status;

constexpr std::string_view DeviceName = "Roof <AP> & \"West\"";
constexpr std::string_view DeviceAddress = "10.77.1.20";
constexpr std::size_t MaxPieces = 48;
constexpr std::size_t MaxLineEndsChecked = 48;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The one header of that name; two would leave a client to pick one.
std::optional<std::string_view> headerValue(const std::vector<std::string_view>& headers, std::string_view name) {
    std::optional<std::string_view> value;
    for (const std::string_view line : headers) {
        if (line.size() > name.size() + 2 && line.starts_with(name) && line.substr(name.size(), 2) == ": ") {
            check(!value, "a header sent twice");
            value = line.substr(name.size() + 2);
        }
    }
    return value;
}

struct Answer {
    std::string_view statusLine;
    std::vector<std::string_view> headers;
    std::string_view body;
};

// Lines end with "\r\n", the head with an empty line.
Answer splitAnswer(std::string_view text) {
    Answer answer;
    check(text.starts_with("HTTP/1."), "an answer that is not HTTP/1.x");
    const std::size_t headEnd = text.find("\r\n\r\n");
    check(headEnd != std::string_view::npos, "an answer without the end of its head");
    std::string_view head = text.substr(0, headEnd + 2);
    answer.body = text.substr(headEnd + 4);
    for (bool first = true; !head.empty(); first = false) {
        const std::size_t end = head.find("\r\n");
        check(end != std::string_view::npos, "a head line without its end");
        const std::string_view line = head.substr(0, end);
        check(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos,
              "a stray line end in the head");
        if (first) {
            answer.statusLine = line;
        } else {
            answer.headers.push_back(line);
        }
        head.remove_prefix(end + 2);
    }
    return answer;
}

std::string answerTo(const PageRequest& request) {
    return lumivex::devicePageAnswer(request, DeviceName, DeviceAddress);
}

// What a client must be able to rely on, whatever it sent.
void checkAnswer(const PageRequest& request, const std::string& text) {
    const Answer answer = splitAnswer(text);
    const std::string_view status = answer.statusLine;
    check(status.size() > 13 && (status.starts_with("HTTP/1.0 ") || status.starts_with("HTTP/1.1 ")) &&
              isDigits(status.substr(9, 3)) && status[12] == ' ',
          "a status line that is not 'HTTP/1.x NNN reason'");
    check(headerValue(answer.headers, "Connection") == "close", "an answer that keeps the connection");
    const std::optional<std::string_view> length = headerValue(answer.headers, "Content-Length");
    check(length && isDigits(*length), "an answer without a Content-Length");
    const std::string_view code = status.substr(9, 3);

    if (request.status == Status::Malformed) {
        check(status.starts_with("HTTP/1.0 400 "), "a malformed request that is not told 400 in HTTP/1.0");
    } else {
        check(request.status == Status::Complete, "an answer to a request that has not arrived");
        check(status.substr(0, 8) == request.version, "an answer in another version than the request's");
        const bool page = request.method == "GET" || request.method == "HEAD";
        check(code == (page ? "200" : "405"), "GET and HEAD get the page, other methods 405");
        check(page || headerValue(answer.headers, "Allow") == "GET, HEAD", "a 405 that does not say what is allowed");
    }
    if (request.status == Status::Complete && request.method == "HEAD") {
        // The headers of the GET answer without its body.
        PageRequest get = request;
        get.method = "GET";
        const std::string getText = answerTo(get);
        check(answer.body.empty(), "a body in the answer to HEAD");
        check(splitAnswer(getText).headers == answer.headers, "HEAD and GET get other headers");
    } else {
        check(*length == std::to_string(answer.body.size()), "a Content-Length that is not the body's size");
    }
}

// The request line as it arrived: up to the first line feed, without a carriage return before it.
std::string_view firstLine(std::string_view received) {
    std::string_view line = received.substr(0, received.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// What parsing says of the bytes received so far, against the bytes themselves.
void checkRequest(std::string_view received, const PageRequest& request) {
    const bool lineEnded = received.find('\n') != std::string_view::npos;
    const bool headEnded =
        received.find("\r\n\r\n") != std::string_view::npos || received.find("\n\n") != std::string_view::npos;
    switch (request.status) {
    case Status::Incomplete:
        // Waiting is right only while the head can still become a good one.
        check(!headEnded, "a whole head left waiting");
        check(request.method.empty() && request.version.empty(), "an incomplete request with a method");
        break;
    case Status::Malformed:
        check(lineEnded, "a request line judged before its end");
        check(request.method.empty() && request.version.empty(), "a malformed request with a method");
        break;
    case Status::Complete: {
        check(headEnded, "a request complete before the end of its head");
        const std::string_view line = firstLine(received);
        check(!request.method.empty() && line.starts_with(request.method + ' '),
              "a method that does not start the request line");
        check(request.version == "HTTP/1.0" || request.version == "HTTP/1.1", "a version other than HTTP/1.x");
        check(line.ends_with(' ' + request.version), "a version that does not end the request line");
        break;
    }
    }
    if (request.status != Status::Incomplete) {
        checkAnswer(request, answerTo(request));
        return;
    }
    // A waiting client within the limit is kept; the end of the head must
    // then decide, and a request line already judged good stays good.
    std::string ended(received);
    ended += "\r\n\r\n";
    const PageRequest finished = lumivex::parsePageRequest(ended);
    check(finished.status != Status::Incomplete, "a head that the empty line does not end");
    check(!lineEnded || finished.status == Status::Complete, "a good request line that turns bad");
}

bool sameRequest(const PageRequest& a, const PageRequest& b) {
    return a.status == b.status && a.method == b.method && a.version == b.version;
}

// The places where a piece of the head may end: where the generator cuts it,
// and just before and after line feeds, where the decision can change.
std::vector<std::size_t> pieceEnds(std::string_view bytes) {
    std::uint32_t seed = 2166136261u;  // FNV-1a of the bytes
    for (const char c : bytes) {
        seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    std::minstd_rand random(seed);
    std::vector<std::size_t> ends;
    for (std::size_t end = 0; ends.size() < MaxPieces && end < bytes.size();) {
        end += 1 + random() % (std::size_t{1} << (random() % 11));
        ends.push_back(std::min(end, bytes.size()));
    }
    std::size_t lineEnds = 0;
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos && lineEnds < MaxLineEndsChecked;
         at = bytes.find('\n', at + 1), ++lineEnds) {
        ends.push_back(at);
        ends.push_back(at + 1);
    }
    ends.push_back(bytes.size());
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::erase(ends, 0);
    return ends;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The decision taken on the first prefix that has one must be the one
    // every longer prefix gives: a server answers at the first piece that
    // decides, however the client's bytes were cut.
    std::optional<PageRequest> decided;
    for (const std::size_t end : pieceEnds(bytes)) {
        if (end > MaxPageRequestBytes && !decided) {
            break;  // past the limit a server drops the client unanswered
        }
        const std::string_view received = bytes.substr(0, end);
        const PageRequest request = lumivex::parsePageRequest(received);
        checkRequest(received, request);
        if (decided) {
            check(sameRequest(request, *decided), "more bytes change a decided request");
        } else if (request.status != Status::Incomplete) {
            decided = request;
        }
    }

    // The page names any device without markup of its own.
    const std::string_view name = bytes.substr(0, 256);
    const std::string escaped = lumivex::htmlEscaped(name);
    check(escaped.find_first_of("<>\"'") == std::string::npos, "markup left in escaped text");
    std::string unescaped;
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] != '&') {
            unescaped += escaped[at];
            continue;
        }
        const std::size_t semicolon = escaped.find(';', at);
        check(semicolon != std::string::npos, "an ampersand that starts no entity");
        const std::string_view entity = std::string_view(escaped).substr(at, semicolon + 1 - at);
        const std::string_view entities[][2] = {
            {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
        const auto known = std::ranges::find(entities, entity, [](const auto& pair) { return pair[0]; });
        check(known != std::end(entities), "an unknown entity");
        unescaped += (*known)[1];
        at = semicolon;
    }
    check(unescaped == name, "escaping that loses text");
    const std::string page = lumivex::devicePageHtml(name, DeviceAddress);
    check(page.find("<title>" + escaped + "</title>") != std::string::npos, "a title that is not the name");
    return 0;
}
