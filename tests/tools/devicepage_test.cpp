// SPDX-License-Identifier: MIT
// A device's page as bytes: request heads as they arrive, and the answers
// they get.
#include "casename.h"
#include "devicepage.h"
#include "httpanswer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lumivex {
namespace {

using namespace std::string_view_literals;
using testing::CaseName;
using testing::NamedCase;
using Status = PageRequest::Status;

// One head as received and what parsePageRequest must make of it. Method and version are filled
// only for Complete and stay empty otherwise.
struct ParseCase : NamedCase {
    std::string_view received;
    Status status;
    std::string_view method = {};   // when Complete
    std::string_view version = {};  // when Complete
};

class PageRequestTable : public ::testing::TestWithParam<ParseCase> {};

// All three fields are compared in each case, so an Incomplete or Malformed result must leave
// method and version empty, not half read.
TEST_P(PageRequestTable, ReadsTheHeadAsFarAsItHasArrived) {
    const ParseCase& c = GetParam();
    const PageRequest request = parsePageRequest(c.received);
    EXPECT_EQ(request.status, c.status);
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.version, c.version);
}

// Each of these is a valid beginning with no empty line yet, so nothing is decided. A CR without
// its LF still counts as waiting.
INSTANTIATE_TEST_SUITE_P(
    WaitingForMore, PageRequestTable,
    ::testing::Values(ParseCase{"Nothing", "", Status::Incomplete},
                      ParseCase{"HalfARequestLine", "GET / HT", Status::Incomplete},
                      ParseCase{"LineWithoutLineFeed", "GET / HTTP/1.1\r", Status::Incomplete},
                      ParseCase{"RequestLineOnly", "GET / HTTP/1.1\r\n", Status::Incomplete},
                      ParseCase{"HeadersStillComing", "GET / HTTP/1.1\r\nHost: 10.77.1.20\r\n", Status::Incomplete},
                      ParseCase{"HalfTheEmptyLine", "GET / HTTP/1.1\r\nHost: 10.77.1.20\r\n\r", Status::Incomplete}),
    CaseName());

// Completion needs the empty line, whether it ends in CRLF, a bare LF or a mix. The method may be
// any token, and neither the target nor a body after the head shows up in the result.
INSTANTIATE_TEST_SUITE_P(
    Complete, PageRequestTable,
    ::testing::Values(
        ParseCase{"GetWithQuery",
                  "GET /index.html?x=1 HTTP/1.1\r\nHost: 10.77.1.20\r\n\r\n",
                  Status::Complete,
                  "GET",
                  "HTTP/1.1"},
        ParseCase{"Http10WithoutHeaders", "GET / HTTP/1.0\r\n\r\n", Status::Complete, "GET", "HTTP/1.0"},
        ParseCase{"BareLineFeeds", "HEAD / HTTP/1.0\n\n", Status::Complete, "HEAD", "HTTP/1.0"},
        ParseCase{"MixedLineEnds", "GET / HTTP/1.1\nHost: a\r\n\n", Status::Complete, "GET", "HTTP/1.1"},
        ParseCase{"AbsoluteTarget", "GET http://10.77.1.20/ HTTP/1.1\r\n\r\n", Status::Complete, "GET", "HTTP/1.1"},
        ParseCase{"BodyAfterTheHead",
                  "POST /apply.cgi HTTP/1.1\r\nContent-Length: 3\r\n\r\nx=1",
                  Status::Complete,
                  "POST",
                  "HTTP/1.1"},
        ParseCase{"UnknownTokenMethod", "M-SEARCH * HTTP/1.1\r\n\r\n", Status::Complete, "M-SEARCH", "HTTP/1.1"},
        // Headers are not read, so not even a broken one changes the answer.
        ParseCase{"BrokenHeaderLine", "GET / HTTP/1.1\r\n\x01 no header\r\n\r\n", Status::Complete, "GET", "HTTP/1.1"}),
    CaseName());

// The request line alone tells: no need to wait for the rest of the head.
INSTANTIATE_TEST_SUITE_P(Malformed, PageRequestTable,
                         ::testing::Values(ParseCase{"EmptyLine", "\r\n", Status::Malformed},
                                           ParseCase{"MethodOnly", "GET\r\n", Status::Malformed},
                                           ParseCase{"NoVersion", "GET /\r\n", Status::Malformed},
                                           ParseCase{"NoTarget", "GET  HTTP/1.1\r\n", Status::Malformed},
                                           ParseCase{"LeadingBlank", " / HTTP/1.1\r\n", Status::Malformed},
                                           ParseCase{"Http2", "GET / HTTP/2\r\n", Status::Malformed},
                                           ParseCase{"LowerCaseVersion", "GET / http/1.1\r\n", Status::Malformed},
                                           ParseCase{"WordAfterVersion", "GET / HTTP/1.1 extra\r\n", Status::Malformed},
                                           ParseCase{"BlankInTarget", "GET /a b HTTP/1.1\r\n", Status::Malformed},
                                           ParseCase{"TabForBlank", "GET\t/ HTTP/1.1\r\n", Status::Malformed},
                                           ParseCase{"SeparatorInMethod", "G(T / HTTP/1.1\r\n", Status::Malformed},
                                           ParseCase{"ControlInTarget", "GET /\x01 HTTP/1.1\r\n", Status::Malformed},
                                           ParseCase{"DeleteInTarget", "GET /\x7f HTTP/1.1\r\n", Status::Malformed},
                                           ParseCase{"NulInTarget", "GET /\0 HTTP/1.1\r\n"sv, Status::Malformed},
                                           ParseCase{"WholeHeadOfNonsense", "nonsense\r\n\r\n", Status::Malformed}),
                         CaseName());

struct EscapeCase : NamedCase {
    std::string_view text;
    std::string_view escaped;
};

class HtmlEscapeTable : public ::testing::TestWithParam<EscapeCase> {};

// Ampersand, angle brackets and both quotes become entities, and every other byte, UTF-8 included,
// stays as it is. An entity already in the text is escaped again, so "&amp;" comes out as
// "&amp;amp;".
TEST_P(HtmlEscapeTable, LeavesNoMarkup) {
    EXPECT_EQ(htmlEscaped(GetParam().text), GetParam().escaped);
}

// The UTF-8 texts are split into two literals because "\xbcd" in one literal would read the d as a
// third hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(Texts, HtmlEscapeTable,
                         ::testing::Values(EscapeCase{"Empty", "", ""}, EscapeCase{"Plain", "Roof AP 2", "Roof AP 2"},
                                           EscapeCase{"Utf8",
                                                      "Dach-AP S\xc3\xbc"
                                                      "d",
                                                      "Dach-AP S\xc3\xbc"
                                                      "d"},
                                           EscapeCase{"Ampersand", "A&B", "A&amp;B"},
                                           EscapeCase{"Angles", "<b>", "&lt;b&gt;"},
                                           EscapeCase{"Quotes", R"("x" 'y')", "&quot;x&quot; &#39;y&#39;"},
                                           EscapeCase{"AnEntityStaysText", "&amp;", "&amp;amp;"},
                                           EscapeCase{"Tag",
                                                      R"(<b a="1" c='2'>&amp;</b>)",
                                                      "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;amp;&lt;/b&gt;"}),
                         CaseName());

// The name, which holds markup, must appear escaped in both the title and the heading, and the
// address must sit in its own span.
TEST(DevicePageHtml, NamesTheDeviceInTitleAndHeadingAndShowsItsAddress) {
    const std::string page = devicePageHtml("Roof <AP>", "10.77.1.20");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<title>Roof &lt;AP&gt;</title>"), std::string::npos) << page;
    EXPECT_NE(page.find(R"(<h1 id="device-name">Roof &lt;AP&gt;</h1>)"), std::string::npos) << page;
    EXPECT_NE(page.find(R"(<span id="device-address">10.77.1.20</span>)"), std::string::npos) << page;
    EXPECT_EQ(page.find("<AP>"), std::string::npos) << "unescaped";
}

// An empty allow means the answer must carry no Allow header at all.
struct AnswerCase : NamedCase {
    std::string_view request;
    std::string_view statusLine;
    std::string_view allow = {};  // the Allow header, when there must be one
};

class PageAnswerTable : public ::testing::TestWithParam<AnswerCase> {
protected:
    // A name with markup lets the tests check that pages escape it and that error pages leave it
    // out.
    static constexpr std::string_view Name = "Roof <AP>";
    static constexpr std::string_view Address = "10.77.1.20";

    // This is the whole path from raw request bytes to an answer split into status line, headers
    // and body.
    static testing::HttpAnswer answerTo(std::string_view request) {
        return testing::splitHttpAnswer(devicePageAnswer(parsePageRequest(request), Name, Address));
    }
};

// Every answer is one a browser can show and that ends the connection.
TEST_P(PageAnswerTable, StatusAndHeadersFollowTheRequest) {
    const AnswerCase& c = GetParam();
    const testing::HttpAnswer answer = answerTo(c.request);
    EXPECT_EQ(answer.statusLine, c.statusLine);
    EXPECT_EQ(answer.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer.header("Cache-Control"), "no-store");
    EXPECT_EQ(answer.header("Connection"), "close");
    // An empty expected Allow is compared with nullopt, so an Allow header on a 200 or 400 answer
    // fails the test.
    EXPECT_EQ(answer.header("Allow"), c.allow.empty() ? std::nullopt : std::optional<std::string>(c.allow));
    EXPECT_EQ(answer.headers.back().first, "Connection") << "closing is the last word of the head";

    // A HEAD answer is held to the GET answer for the same request: the same headers, a
    // Content-Length equal to the GET body's size, and no body of its own.
    const bool head = c.request.starts_with("HEAD ");
    if (head) {
        // The headers GET would get, without the body.
        EXPECT_TRUE(answer.body.empty()) << answer.body;
        // The first four characters, HEAD, are replaced by GET and the rest is kept, so "HEAD /
        // HTTP/1.0\n\n" becomes "GET / HTTP/1.0\n\n".
        const testing::HttpAnswer get = answerTo(std::string("GET") + std::string(c.request.substr(4)));
        EXPECT_EQ(answer.header("Content-Length"), std::to_string(get.body.size()));
        EXPECT_EQ(answer.headers, get.headers);
    } else {
        // Content-Length must be the body's byte count, and every body, error pages too, must be
        // an HTML document.
        EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body.size()));
        EXPECT_TRUE(answer.body.starts_with("<!DOCTYPE html>\n")) << answer.body;
    }
    if (c.statusLine.ends_with(" 200 OK") && !head) {
        EXPECT_NE(answer.body.find(R"(<h1 id="device-name">Roof &lt;AP&gt;</h1>)"), std::string::npos) << answer.body;
    }
    // The reason is everything after the first blank, so "HTTP/1.1 405 Method Not Allowed" gives
    // "405 Method Not Allowed", which must be the page title.
    if (!c.statusLine.ends_with(" 200 OK")) {
        const std::string reason(c.statusLine.substr(c.statusLine.find(' ') + 1));
        EXPECT_NE(answer.body.find("<title>" + reason + "</title>"), std::string::npos) << answer.body;
        EXPECT_EQ(answer.body.find("Roof"), std::string::npos) << "an error page that shows the device";
    }
}

// The status line repeats the request's own version, 1.1 or 1.0, for GET and HEAD alike.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageAnswerTable,
    ::testing::Values(AnswerCase{"Get11", "GET / HTTP/1.1\r\nHost: 10.77.1.20\r\n\r\n", "HTTP/1.1 200 OK"},
                      AnswerCase{"Get10", "GET /index.html HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK"},
                      AnswerCase{"Head11", "HEAD / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
                      AnswerCase{"Head10", "HEAD / HTTP/1.0\n\n", "HTTP/1.0 200 OK"}),
    CaseName());

// A well-formed request with any other method, lower-case "get" included, gets 405 in its own
// version with Allow: GET, HEAD. A malformed one gets 400 in HTTP/1.0 and no Allow header.
INSTANTIATE_TEST_SUITE_P(
    Errors, PageAnswerTable,
    ::testing::Values(
        AnswerCase{"Post", "POST / HTTP/1.1\r\n\r\nx=1", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
        AnswerCase{"Delete10", "DELETE / HTTP/1.0\r\n\r\n", "HTTP/1.0 405 Method Not Allowed", "GET, HEAD"},
        AnswerCase{"MethodsAreCaseSensitive", "get / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
        AnswerCase{"Nonsense", "nonsense\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        // A version the line does not end in cannot be trusted: 400 is told in HTTP/1.0.
        AnswerCase{"MalformedBefore11", "GET / HTTP/1.1 x\r\n", "HTTP/1.0 400 Bad Request"},
        AnswerCase{"Http2", "GET / HTTP/2\r\n\r\n", "HTTP/1.0 400 Bad Request"}),
    CaseName());

}  // namespace
}  // namespace lumivex
