// SPDX-License-Identifier: MIT
// The exporter's pure parts: its command line, its web configuration and
// basic authentication, the metrics it renders from a watch, and its events.
#include "events.h"
#include "exporteroptions.h"
#include "exposition.h"
#include "gzipreader.h"
#include "metricsnapshot.h"
#include "metricstext.h"
#include "newcomers.h"
#include "optiondefaults.h"
#include "searchfixture.h"
#include "targetsjson.h"
#include "tlscredentials.h"
#include "webconfig.h"
#include "webgate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace lumivex {
namespace {

using test::FakeDevice;
using test::fakeSearch;
using test::readExposition;
using test::Sample;

ExporterOptions parse(std::vector<std::string> arguments) {
    return parseExporterArguments(arguments);
}

// Options

// An empty command line leaves each option at its table's default, which
// --help and the manual page print.
TEST(ExporterOptions, DefaultsAreTheTablesOnes) {
    const ExporterOptions options = parse({});
    EXPECT_EQ(options.action, ExporterAction::Run);
    const std::map<int, test::ReadValue> read{
        {ExporterOption::ListenAddress,
         options.listen.at(0).host.empty() ? test::ReadValue(std::uint32_t{options.listen.at(0).port})
                                           : test::ReadValue(listenAddressText(options.listen.at(0)))},
        {ExporterOption::TelemetryPath, options.telemetryPath},
        {ExporterOption::MaxRequests, static_cast<std::uint32_t>(options.maxRequests)},
        {ExporterOption::Watch, options.watchSeconds},
        {ExporterOption::Port, std::uint32_t{options.endpoint.port}},
        {ExporterOption::Requests, static_cast<std::uint32_t>(options.requests)},
        {ExporterOption::LostAfter, static_cast<std::uint32_t>(options.lostAfter)},
        {ExporterOption::ForgetAfter, static_cast<std::uint32_t>(options.forgetAfter.count())},
        {ExporterOption::DeviceLimit, static_cast<std::uint32_t>(options.deviceLimit)},
    };
    EXPECT_EQ(test::defaultDifferences(ExporterOptionTable, read), std::vector<std::string>{});
    EXPECT_EQ(options.endpoint.hosts, std::vector<std::string>{"255.255.255.255"});
    EXPECT_TRUE(options.endpoint.interfaces.empty());
    EXPECT_FALSE(options.systemdSocket);
    ASSERT_EQ(options.listen.size(), 1U);
    EXPECT_EQ(listenAddressText(options.listen.at(0)), ":19410");
}

TEST(ExporterOptions, ReadsEveryFlag) {
    const ExporterOptions options = parse({"--web.listen-address=127.0.0.1:9999",
                                           "--web.telemetry-path",
                                           "/lumivex",
                                           "--web.config.file",
                                           "/etc/web.yml",
                                           "--watch",
                                           "5",
                                           "--interface",
                                           "eth1",
                                           "--interface=eth2",
                                           "--host",
                                           "10.77.1.255",
                                           "--port",
                                           "10002",
                                           "--requests",
                                           "1",
                                           "--lost-after",
                                           "3",
                                           "--forget-after",
                                           "90m",
                                           "--device-limit",
                                           "4000",
                                           "--web.max-requests",
                                           "3",
                                           "--web.systemd-socket",
                                           "--state.directory",
                                           "/var/lib/lumivex"});
    ASSERT_EQ(options.listen.size(), 1U);
    EXPECT_EQ(options.listen.at(0).host, "127.0.0.1");
    EXPECT_EQ(options.listen.at(0).port, 9999);
    EXPECT_EQ(options.telemetryPath, "/lumivex");
    EXPECT_EQ(options.webConfigFile, "/etc/web.yml");
    EXPECT_EQ(options.watchSeconds, 5U);
    EXPECT_EQ(options.endpoint.interfaces, (std::vector<std::string>{"eth1", "eth2"}));
    EXPECT_EQ(options.endpoint.hosts, std::vector<std::string>{"10.77.1.255"});
    EXPECT_EQ(options.endpoint.port, 10002);
    EXPECT_EQ(options.requests, 1);
    EXPECT_EQ(options.lostAfter, 3);
    EXPECT_EQ(options.forgetAfter, std::chrono::minutes(90));
    EXPECT_EQ(options.deviceLimit, 4000U);
    EXPECT_EQ(options.maxRequests, 3);
    EXPECT_TRUE(options.systemdSocket);
    EXPECT_EQ(options.stateDirectory, "/var/lib/lumivex");
}

TEST(ExporterOptions, ListenAddressForms) {
    const std::vector<std::pair<std::string, std::string>> forms{
        {":8080", ":8080"},
        {"0.0.0.0:8080", "0.0.0.0:8080"},
        {"127.0.0.1:8080", "127.0.0.1:8080"},
        {"[::]:8080", "[::]:8080"},
        {"[::1]:8080", "[::1]:8080"},
        {"[0:0::1]:8080", "[::1]:8080"},
        {"[FE80::1]:80", "[fe80::1]:80"},
    };
    for (const auto& [given, text] : forms) {
        const ExporterOptions options = parse({"--web.listen-address", given});
        ASSERT_EQ(options.listen.size(), 1U) << given;
        EXPECT_EQ(listenAddressText(options.listen.at(0)), text) << given;
    }
    for (const char* wrong : {"8080",
                              "::1:80",
                              "[::1]",
                              "[]:80",
                              "[::1:80",
                              "[::g]:80",
                              "[10.0.0.1]:80",
                              "localhost:80",
                              "10.0.0.1:",
                              "10.0.0.1:0",
                              ":65536",
                              "[::1]:0",
                              ""}) {
        EXPECT_THROW(parse({"--web.listen-address", wrong}), UsageError) << wrong;
    }
    // Repeated: each one, in order; the default only when none is given.
    const ExporterOptions both = parse({"--web.listen-address", "127.0.0.1:1", "--web.listen-address", "[::1]:2"});
    ASSERT_EQ(both.listen.size(), 2U);
    EXPECT_EQ(listenAddressText(both.listen.at(0)), "127.0.0.1:1");
    EXPECT_EQ(listenAddressText(both.listen.at(1)), "[::1]:2");
}

TEST(ExporterOptions, DurationsAndRanges) {
    EXPECT_EQ(parse({"--forget-after", "0"}).forgetAfter, std::chrono::seconds(0));
    EXPECT_EQ(parse({"--forget-after", "7d"}).forgetAfter, std::chrono::hours(168));
    EXPECT_EQ(parse({"--forget-after", "45s"}).forgetAfter, std::chrono::seconds(45));
    EXPECT_EQ(parse({"--forget-after", "24h"}).forgetAfter, std::chrono::hours(24));
    for (const char* wrong : {"", "h", "1y", "-1", "1.5h", "400d", "99999999999"}) {
        EXPECT_THROW(parse({"--forget-after", wrong}), UsageError) << wrong;
    }
    EXPECT_THROW(parse({"--watch", "4"}), UsageError);
    EXPECT_THROW(parse({"--watch", "86401"}), UsageError);
    EXPECT_EQ(parse({"--watch", "86400"}).watchSeconds, 86400U);
    EXPECT_THROW(parse({"--lost-after", "11"}), UsageError);
    // The watch's limit: from one device to its table's limit, no further.
    EXPECT_EQ(parse({"--device-limit", "1"}).deviceLimit, 1U);
    EXPECT_EQ(parse({"--device-limit", "65536"}).deviceLimit, DeviceLimit);
    for (const char* wrong : {"0", "65537", "-1", "4k", ""}) {
        EXPECT_THROW(parse({"--device-limit", wrong}), UsageError) << wrong;
    }
    EXPECT_THROW(parse({"--requests", "0"}), UsageError);
    EXPECT_THROW(parse({"--web.max-requests", "0"}), UsageError);
    EXPECT_THROW(parse({"--host", "example.com"}), UsageError);
    EXPECT_THROW(parse({"--interface", ""}), UsageError);
}

TEST(ExporterOptions, RefusesWhatIsNotAnOption) {
    EXPECT_THROW(parse({"--nope"}), UsageError);
    EXPECT_THROW(parse({"extra"}), UsageError);
    EXPECT_THROW(parse({"--watch"}), UsageError);
    EXPECT_THROW(parse({"--help=yes"}), UsageError);
    EXPECT_THROW(parse({"-x"}), UsageError);
    for (const char* path : {"metrics", "/", "/a b", "/a?b", "/<x>", "//x", "/a\"b"}) {
        EXPECT_THROW(parse({"--web.telemetry-path", path}), UsageError) << path;
    }
    EXPECT_THROW(parse({"--state.directory", ""}), UsageError);
    try {
        parse({"--watch", "x"});
        FAIL();
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), "--watch: expected a number from 5 to 86400, got 'x'");
    }
}

TEST(ExporterOptions, HelpAndVersion) {
    EXPECT_EQ(parse({"--help"}).action, ExporterAction::Help);
    EXPECT_EQ(parse({"-h"}).action, ExporterAction::Help);
    EXPECT_EQ(parse({"--version"}).action, ExporterAction::Version);
    EXPECT_EQ(parse({"-V"}).action, ExporterAction::Version);
    EXPECT_EQ(parse({"--vers"}).action, ExporterAction::Version);
    EXPECT_NE(exporterHelp().find("--web.listen-address"), std::string::npos);
    EXPECT_NE(exporterHelp().find(":19410"), std::string::npos);
}

// Web configuration

// "secret", bcrypt cost 4 so that the tests run fast.
const std::string SecretHash = "$2b$04$/vqIE6VGMRa08MCEVh8pGeKGsxMo71kkKb65guoyDzkF2xQ4DtvEG";

TEST(WebConfig, ReadsUsersAndChecksPasswords) {
    const WebConfig config = parseWebConfig("basic_auth_users:\n  prometheus: " + SecretHash + "\n", "web.yml");
    ASSERT_EQ(config.basicAuthUsers.size(), 1U);
    EXPECT_TRUE(bcryptMatches("secret", config.basicAuthUsers.at("prometheus")));
    EXPECT_FALSE(bcryptMatches("Secret", config.basicAuthUsers.at("prometheus")));
    EXPECT_FALSE(bcryptMatches("", config.basicAuthUsers.at("prometheus")));
}

TEST(WebConfig, EmptyFileMeansNoAuthentication) {
    EXPECT_TRUE(parseWebConfig("", "web.yml").basicAuthUsers.empty());
    EXPECT_TRUE(parseWebConfig("basic_auth_users:\n", "web.yml").basicAuthUsers.empty());
}

std::string errorOf(const std::string& text) {
    try {
        parseWebConfig(text, "web.yml");
    } catch (const WebConfigError& error) {
        return error.what();
    }
    return "";
}

TEST(WebConfig, NamesTheLineAtFault) {
    EXPECT_EQ(errorOf("basic_auth_users:\n  a: " + SecretHash + "\n  b: plain\n"),
              "web.yml:3: the password of b is not a bcrypt hash ($2y$...)");
    EXPECT_TRUE(errorOf("basic_auth_users:\n  a: [x\n").starts_with("web.yml:"))
        << errorOf("basic_auth_users:\n  a: [x\n");
    EXPECT_EQ(errorOf("# a comment\nbasic_auth_user:\n"),
              "web.yml:2: unknown key 'basic_auth_user' (expected tls_server_config, http_server_config, "
              "basic_auth_users)");
    EXPECT_EQ(errorOf("- a\n"),
              "web.yml:1: expected a mapping (tls_server_config, http_server_config, basic_auth_users)");
    EXPECT_EQ(errorOf("basic_auth_users: [a]\n"), "web.yml:1: basic_auth_users must map user names to bcrypt hashes");
    EXPECT_EQ(errorOf("http_server_config:\n  http2: true\n"),
              "web.yml:2: unknown key 'http_server_config.http2' (expected headers)");
    // A well-formed hash with a cost libxcrypt refuses.
    EXPECT_EQ(errorOf("basic_auth_users:\n  a: $2b$99$ExZI06PQLYgKLfMUPk/WSemtsmBRIHAYsyQaJpdYzOQt0Mx1Q3tvi\n"),
              "web.yml:2: the password of a is not a bcrypt hash ($2y$...)");
}

TEST(WebConfig, ReadsTlsAndHeaders) {
    const WebConfig plain = parseWebConfig("tls_server_config:\n  cert_file: c.pem\n  key_file: k.pem\n", "web.yml");
    ASSERT_TRUE(plain.tls);
    EXPECT_EQ(plain.tls->certFile, "c.pem");
    EXPECT_EQ(plain.tls->keyFile, "k.pem");
    EXPECT_EQ(plain.tls->clientAuth, ClientAuth::NoClientCert);
    EXPECT_EQ(plain.tls->minVersion, TlsVersion::Tls12);
    EXPECT_EQ(plain.tls->maxVersion, TlsVersion::Tls13);
    EXPECT_FALSE(parseWebConfig("basic_auth_users:\n", "web.yml").tls);

    const WebConfig full = parseWebConfig(
        "tls_server_config:\n"
        "  cert_file: c.pem\n"
        "  key_file: k.pem\n"
        "  client_auth_type: RequireAndVerifyClientCert\n"
        "  client_ca_file: ca.pem\n"
        "  min_version: TLS13\n"
        "  max_version: TLS13\n"
        "http_server_config:\n"
        "  headers:\n"
        "    Strict-Transport-Security: max-age=31536000\n"
        "    X-Frame-Options: deny\n",
        "web.yml");
    ASSERT_TRUE(full.tls);
    EXPECT_EQ(full.tls->clientAuth, ClientAuth::RequireAndVerifyClientCert);
    EXPECT_EQ(full.tls->clientCaFile, "ca.pem");
    EXPECT_EQ(full.tls->minVersion, TlsVersion::Tls13);
    EXPECT_EQ(full.headers,
              (std::vector<std::pair<std::string, std::string>>{{"Strict-Transport-Security", "max-age=31536000"},
                                                                {"X-Frame-Options", "deny"}}));
}

TEST(WebConfig, TlsVersionsBecomeGnuTlsPriorities) {
    EXPECT_EQ(tlsPriorities(TlsVersion::Tls12, TlsVersion::Tls13), "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2");
    EXPECT_EQ(tlsPriorities(TlsVersion::Tls13, TlsVersion::Tls13), "NORMAL:-VERS-ALL:+VERS-TLS1.3");
    EXPECT_EQ(tlsPriorities(TlsVersion::Tls10, TlsVersion::Tls11), "NORMAL:-VERS-ALL:+VERS-TLS1.1:+VERS-TLS1.0");
}

TEST(WebConfig, RefusesWrongTlsAndHeadersWithTheLine) {
    const std::string tls = "tls_server_config:\n  cert_file: c.pem\n  key_file: k.pem\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"tls_server_config:\n  cert_file: c.pem\n", "web.yml:2: tls_server_config needs both cert_file and key_file"},
        {tls + "  client_cert: x\n",
         "web.yml:4: unknown key 'tls_server_config.client_cert' (expected cert_file, key_file, client_auth_type, "
         "client_ca_file, min_version, max_version)"},
        {tls + "  client_auth_type: Always\n",
         "web.yml:4: client_auth_type 'Always' is not one of NoClientCert, RequestClientCert, RequireAnyClientCert, "
         "VerifyClientCertIfGiven, RequireAndVerifyClientCert"},
        {tls + "  min_version: TLS14\n", "web.yml:4: min_version 'TLS14' is not one of TLS10, TLS11, TLS12, TLS13"},
        {tls + "  client_auth_type: RequireAndVerifyClientCert\n",
         "web.yml:2: tls_server_config: client_auth_type checks client certificates: it needs client_ca_file"},
        {tls + "  client_ca_file: ca.pem\n",
         "web.yml:2: tls_server_config: client_ca_file needs a client_auth_type that asks for certificates"},
        {tls + "  min_version: TLS13\n  max_version: TLS12\n",
         "web.yml:2: tls_server_config: min_version is above max_version"},
        {"tls_server_config: yes\n", "web.yml:1: tls_server_config must be a mapping with cert_file and key_file"},
        {"http_server_config:\n  headers:\n    Content-Type: text/html\n",
         "web.yml:3: the header Content-Type is the server's own"},
        {"http_server_config:\n  headers:\n    \"X Bad\": 1\n", "web.yml:3: 'X Bad' is not a header name"},
        {"http_server_config:\n  headers:\n    X-A: \"a\\nb\"\n",
         "web.yml:3: the value of X-A holds a control character"},
        {"http_server_config:\n  headers: [a]\n",
         "web.yml:2: http_server_config.headers must map header names to values"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(errorOf(text), error) << text;
    }
}

TEST(WebConfig, UnreadableFile) {
    EXPECT_THROW(readWebConfig("/nonexistent/web.yml"), WebConfigError);
}

TEST(BasicAuth, ParsesTheHeader) {
    const auto credentials = parseBasicAuthorization("Basic cHJvbWV0aGV1czpzZWNyZXQ=");
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->user, "prometheus");
    EXPECT_EQ(credentials->password, "secret");
    const auto withColon = parseBasicAuthorization("basic YTpiOmM=");
    ASSERT_TRUE(withColon);
    EXPECT_EQ(withColon->password, "b:c");
    EXPECT_FALSE(parseBasicAuthorization("Bearer x"));
    EXPECT_FALSE(parseBasicAuthorization("Basic !!!"));
    EXPECT_FALSE(parseBasicAuthorization("Basic YWJj"));  // "abc": no colon
    EXPECT_FALSE(parseBasicAuthorization(""));
}

TEST(WebGate, LetsInOnlyTheRightPassword) {
    WebConfig config;
    config.basicAuthUsers["prometheus"] = SecretHash;
    const WebGate gate(config, "/metrics");
    EXPECT_FALSE(gate.authorized(std::nullopt));
    EXPECT_FALSE(gate.authorized("Basic cHJvbWV0aGV1czp3cm9uZw=="));  // prometheus:wrong
    EXPECT_FALSE(gate.authorized("Basic b3RoZXI6c2VjcmV0"));          // other:secret
    EXPECT_TRUE(gate.authorized("Basic cHJvbWV0aGV1czpzZWNyZXQ="));   // prometheus:secret
    EXPECT_TRUE(gate.authorized("Basic cHJvbWV0aGV1czpzZWNyZXQ="));   // from the cache
    EXPECT_FALSE(gate.authorized("Basic cHJvbWV0aGV1czp3cm9uZw=="));
    EXPECT_TRUE(WebGate(WebConfig{}, "/metrics").authorized(std::nullopt));
    EXPECT_NE(gate.indexPage().find("<a href=\"/metrics\">"), std::string::npos);
    EXPECT_NE(gate.indexPage().find("<a href=\"/targets\">"), std::string::npos);
}

// Metrics

const Sample* findSample(const std::vector<Sample>& samples, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& labels = {}) {
    for (const Sample& sample : samples) {
        if (sample.name != name) {
            continue;
        }
        const bool all = std::all_of(labels.begin(), labels.end(), [&](const auto& wanted) {
            return std::find(sample.labels.begin(), sample.labels.end(), wanted) != sample.labels.end();
        });
        if (all) {
            return &sample;
        }
    }
    return nullptr;
}

std::vector<Sample> scrape(const WatchCycle& cycle) {
    return readExposition(renderSnapshot(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(30))));
}

TEST(Metrics, BeforeTheFirstSearch) {
    const WatchCycle cycle;
    const std::vector<Sample> samples = scrape(cycle);
    EXPECT_EQ(findSample(samples, "lumivex_search_success"), nullptr);
    ASSERT_NE(findSample(samples, "lumivex_searches_total"), nullptr);
    EXPECT_EQ(findSample(samples, "lumivex_searches_total")->value, 0);
    ASSERT_NE(findSample(samples, "lumivex_exporter_build_info", {{"version", "1.3.0"}}), nullptr);
    EXPECT_EQ(findSample(samples, "lumivex_search_period_seconds")->value, 30);
}

TEST(Metrics, DevicesAndSearches) {
    WatchCycle cycle({.period = std::chrono::seconds(30), .lostAfter = 2, .forgetAfter = std::chrono::seconds(3600)});
    fakeSearch(cycle, {{"Roof-AP", {10, 77, 1, 20}}, {"Barn", {10, 77, 9, 21}}}, 0);
    fakeSearch(cycle, {{"Roof-AP", {10, 77, 1, 20}}}, 30);
    std::vector<Sample> samples = scrape(cycle);
    const std::vector<std::pair<std::string, std::string>> roof{
        {"name", "Roof-AP"}, {"address", "10.77.1.20"}, {"interface", "eth0"}};
    const std::vector<std::pair<std::string, std::string>> barn{
        {"name", "Barn"}, {"address", "10.77.9.21"}, {"interface", "eth0"}};
    ASSERT_NE(findSample(samples, "lumivex_device_up", roof), nullptr);
    EXPECT_EQ(findSample(samples, "lumivex_device_up", roof)->value, 1);
    EXPECT_EQ(findSample(samples, "lumivex_device_up", barn)->value, 1);  // missing one search: not lost yet
    EXPECT_EQ(findSample(samples, "lumivex_device_last_answer_timestamp_seconds", roof)->value, 1767225600 + 32);
    EXPECT_EQ(findSample(samples, "lumivex_device_last_answer_timestamp_seconds", barn)->value, 1767225600 + 2);
    EXPECT_EQ(findSample(samples, "lumivex_device_first_seen_timestamp_seconds", roof)->value, 1767225600 + 2);
    EXPECT_EQ(findSample(samples, "lumivex_device_reachable", roof)->value, 1);
    EXPECT_EQ(findSample(samples, "lumivex_device_reachable", barn)->value, 0);
    EXPECT_EQ(findSample(samples, "lumivex_devices", {{"state", "missing"}})->value, 1);
    EXPECT_EQ(findSample(samples, "lumivex_searches_total")->value, 2);
    EXPECT_EQ(findSample(samples, "lumivex_search_success")->value, 1);
    EXPECT_EQ(findSample(samples, "lumivex_search_last_duration_seconds")->value, 2);
    EXPECT_EQ(findSample(samples, "lumivex_search_last_end_timestamp_seconds")->value, 1767225600 + 32);

    // Lost: it stays, with 0, until forget-after.
    fakeSearch(cycle, {{"Roof-AP", {10, 77, 1, 20}}}, 60);
    samples = scrape(cycle);
    EXPECT_EQ(findSample(samples, "lumivex_device_up", barn)->value, 0);
    EXPECT_EQ(findSample(samples, "lumivex_devices", {{"state", "lost"}})->value, 1);
    cycle.forgetLost(SystemTime{} + std::chrono::seconds(1767225600LL + 62 + 3599));
    EXPECT_NE(findSample(scrape(cycle), "lumivex_device_up", barn), nullptr);
    cycle.forgetLost(SystemTime{} + std::chrono::seconds(1767225600LL + 62 + 3600));
    samples = scrape(cycle);
    EXPECT_EQ(findSample(samples, "lumivex_device_up", barn), nullptr);
    EXPECT_EQ(findSample(samples, "lumivex_device_last_answer_timestamp_seconds", barn), nullptr);

    cycle.searchStarted({Millis{90000}, SystemTime{} + std::chrono::seconds(1767225690)});
    cycle.searchFailed({Millis{90001}, SystemTime{} + std::chrono::seconds(1767225691)}, "down");
    samples = scrape(cycle);
    EXPECT_EQ(findSample(samples, "lumivex_search_success")->value, 0);
    EXPECT_EQ(findSample(samples, "lumivex_search_failures_total")->value, 1);
    EXPECT_EQ(findSample(samples, "lumivex_searches_total")->value, 4);
}

// The list is incomplete when the last finished search may have missed
// devices: drops that left a known device unheard, or the device limit.
// Drops that the repeated requests made up for are no cause, and a device
// missing without drops is its own state, not an incomplete list.
TEST(Metrics, IncompleteListOnlyWhenDropsLeftADeviceUnheard) {
    const std::vector<FakeDevice> both{{"Roof-AP", {10, 77, 1, 20}}, {"Barn", {10, 77, 1, 21}}};
    const std::vector<FakeDevice> roofOnly{{"Roof-AP", {10, 77, 1, 20}}};
    const std::vector<std::pair<std::string, std::string>> barn{
        {"name", "Barn"}, {"address", "10.77.1.21"}, {"interface", "eth0"}};
    struct Case {
        const char* name;
        const std::vector<FakeDevice>* second;  // who answers the second search
        std::uint64_t dropped;                  // in the second search
        double incomplete;
        double barnUp;
        double missing;
    };
    for (const Case& c : {Case{"drops, every device heard", &both, 350, 0, 1, 0},
                          Case{"drops, Barn unheard", &roofOnly, 350, 1, 1, 1},
                          Case{"no drops, Barn unheard", &roofOnly, 0, 0, 1, 1}}) {
        SCOPED_TRACE(c.name);
        WatchCycle cycle({.period = std::chrono::seconds(30), .lostAfter = 2});
        fakeSearch(cycle, both, 0, 7);  // drops with every device new: nothing known went unheard
        EXPECT_FALSE(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(30)).deviceListIncomplete);
        fakeSearch(cycle, *c.second, 30, c.dropped);
        const MetricSnapshot snapshot = buildSnapshot(cycle, "1.3.0", std::chrono::seconds(30));
        EXPECT_EQ(snapshot.deviceListIncomplete, c.incomplete == 1);
        const std::vector<Sample> samples = readExposition(renderSnapshot(snapshot));
        ASSERT_NE(findSample(samples, "lumivex_device_list_incomplete"), nullptr);
        EXPECT_EQ(findSample(samples, "lumivex_device_list_incomplete")->value, c.incomplete);
        EXPECT_EQ(findSample(samples, "lumivex_device_up", barn)->value, c.barnUp);
        EXPECT_EQ(findSample(samples, "lumivex_devices", {{"state", "missing"}})->value, c.missing);
        EXPECT_EQ(findSample(samples, "lumivex_dropped_datagrams_total")->value, 7 + c.dropped);

        // The next search hears every device again, without drops: complete again,
        // and the dropped replies stay counted.
        fakeSearch(cycle, both, 60);
        const std::vector<Sample> after = scrape(cycle);
        EXPECT_EQ(findSample(after, "lumivex_device_list_incomplete")->value, 0);
        EXPECT_EQ(findSample(after, "lumivex_dropped_datagrams_total")->value, 7 + c.dropped);
    }
}

TEST(Metrics, IncompleteListWhenTheDeviceLimitIsReached) {
    WatchCycle cycle({.period = std::chrono::seconds(30)});
    fakeSearch(cycle, {{"Roof-AP", {10, 77, 1, 20}}, {"Barn", {10, 77, 1, 21}}}, 0, 0, 1);
    const std::vector<Sample> samples = scrape(cycle);
    EXPECT_EQ(findSample(samples, "lumivex_device_limit_reached")->value, 1);
    EXPECT_EQ(findSample(samples, "lumivex_device_list_incomplete")->value, 1);
}

TEST(Metrics, HelpSaysItIsTheLastSearch) {
    const std::string text = renderSnapshot(buildSnapshot(WatchCycle{}, "1.3.0", std::chrono::seconds(30)));
    EXPECT_NE(text.find("# HELP lumivex_device_up 1 when the device answered the last search"), std::string::npos);
    EXPECT_NE(text.find("As of the last finished search; a scrape never starts one."), std::string::npos);
    EXPECT_NE(text.find("# TYPE lumivex_searches_total counter"), std::string::npos);
}

TEST(Metrics, HostileNamesAreEscapedAndKeptApart) {
    WatchCycle cycle;
    const std::vector<FakeDevice> devices{
        {"quote\"back\\slash", {10, 77, 1, 1}},
        {"line\nfeed", {10, 77, 1, 2}},
        {"bad\xff\xfe utf8", {10, 77, 1, 3}},
        {"\x1b[31mred", {10, 77, 1, 4}},
        {"rl\xe2\x80\xaeo", {10, 77, 1, 5}},
        // These two differ only in characters never shown raw: one label each still.
        {"twin\x01", {10, 77, 1, 6}},
        {"twin\x02", {10, 77, 1, 6}},
        {"twin\xef\xbf\xbd", {10, 77, 1, 6}},
        {"caf\xe9", {10, 77, 1, 7}},      // Latin-1
        {"caf\xc3\xa9", {10, 77, 1, 7}},  // the same as UTF-8
        {"", {10, 77, 1, 8}},
    };
    fakeSearch(cycle, devices, 0);
    const std::vector<Sample> samples = scrape(cycle);
    std::vector<std::string> names;
    for (const Sample& sample : samples) {
        if (sample.name == "lumivex_device_up") {
            names.push_back(sample.labels.at(0).second);
        }
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"quote\"back\\slash",
                                        "line\xef\xbf\xbd"
                                        "feed",
                                        "bad\xc3\xbf\xc3\xbe utf8",
                                        "\xef\xbf\xbd[31mred",
                                        "rl\xef\xbf\xbdo",
                                        "twin\xef\xbf\xbd [7477696e01]",
                                        "twin\xef\xbf\xbd [7477696e02]",
                                        "twin\xef\xbf\xbd",
                                        "caf\xc3\xa9 [636166e9]",
                                        "caf\xc3\xa9",
                                        ""}));
}

TEST(Metrics, RandomNamesAlwaysRenderValidText) {
    std::mt19937 random(20);
    for (int round = 0; round < 200; ++round) {
        WatchCycle cycle;
        std::vector<FakeDevice> devices;
        const int count = 1 + static_cast<int>(random() % 20);
        for (int i = 0; i < count; ++i) {
            std::string name(random() % 70, '\0');
            for (char& c : name) {
                // Mostly the bytes that matter: quotes, backslashes, controls, UTF-8 pieces.
                static constexpr unsigned char Interesting[] = {'"',
                                                                '\\',
                                                                '\n',
                                                                '\r',
                                                                0,
                                                                0x7f,
                                                                0xc2,
                                                                0x85,
                                                                0xe2,
                                                                0x80,
                                                                0xae,
                                                                0xff,
                                                                'a',
                                                                '{',
                                                                '}',
                                                                '=',
                                                                ',',
                                                                ' ',
                                                                '#'};
                c = static_cast<char>(random() % 2 ? Interesting[random() % sizeof Interesting] : random() % 256);
            }
            devices.push_back({name, {10, 77, 1, static_cast<std::uint8_t>(random() % 4)}});
        }
        fakeSearch(cycle, devices, 0);
        ASSERT_NO_THROW(scrape(cycle)) << round;
        EXPECT_EQ(scrape(cycle).size(), scrape(cycle).size());
    }
}

TEST(Metrics, TheStoreServesWhatWasPublishedWhole) {
    WatchCycle cycle;
    SnapshotStore store(std::make_shared<const MetricSnapshot>(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5))));
    EXPECT_EQ(findSample(readExposition(renderSnapshot(*store.current())), "lumivex_searches_total")->value, 0);
    fakeSearch(cycle, {{"Roof-AP", {10, 77, 1, 20}}}, 0);
    store.publish(std::make_shared<const MetricSnapshot>(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5))));
    fakeSearch(cycle, {}, 5);  // the watch goes on; the served snapshot does not change
    const std::vector<Sample> samples = readExposition(renderSnapshot(*store.current()));
    EXPECT_EQ(findSample(samples, "lumivex_searches_total")->value, 1);
}

// The text read through buffers of any size, small ones included, is the
// text written whole, and a scrape keeps the snapshot it started with.
TEST(Metrics, TheTextReadInPiecesIsTheWholeText) {
    WatchCycle cycle;
    std::vector<FakeDevice> devices;
    for (int i = 0; i < 100; ++i) {
        devices.push_back({"device-" + std::to_string(i), {10, 77, 1, static_cast<std::uint8_t>(i)}});
    }
    fakeSearch(cycle, devices, 0);
    auto snapshot = std::make_shared<const MetricSnapshot>(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5)));
    const std::string whole = renderSnapshot(*snapshot);
    EXPECT_EQ(readExposition(whole).size(), 4U * 100U + 3U + 3U + 3U + 7U);
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        MetricsText text(snapshot);
        std::string read;
        std::string buffer(size, '\0');
        while (const std::size_t got = text.read(buffer.data(), buffer.size())) {
            read.append(buffer.data(), got);
        }
        EXPECT_EQ(read, whole) << size;
        EXPECT_EQ(text.read(buffer.data(), buffer.size()), 0U);
    }
    MetricsText text(snapshot);
    snapshot.reset();
    std::string first(10, '\0');
    ASSERT_EQ(text.read(first.data(), first.size()), 10U);
    EXPECT_EQ(first, whole.substr(0, 10));
}

// Values as the format reads them: integers without a point, fractions to 16
// significant digits.
TEST(Metrics, ValuesAreWrittenAsTheFormatReadsThem) {
    WatchCycle cycle;
    fakeSearch(cycle, {{"Roof-AP", {10, 77, 1, 20}}}, 0);
    MetricSnapshot snapshot = buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5));
    snapshot.devices.at(0).lastAnswer = 1767225632.125;
    snapshot.devices.at(0).firstSeen = 1767225602;
    const std::string text = renderSnapshot(snapshot);
    EXPECT_NE(text.find("lumivex_device_last_answer_timestamp_seconds{name=\"Roof-AP\",address=\"10.77.1.20\","
                        "interface=\"eth0\"} 1767225632.125\n"),
              std::string::npos);
    EXPECT_NE(text.find("lumivex_device_first_seen_timestamp_seconds{name=\"Roof-AP\",address=\"10.77.1.20\","
                        "interface=\"eth0\"} 1767225602\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nlumivex_search_period_seconds 5\n"), std::string::npos);
}

// The devices for Prometheus's HTTP service discovery: one group per
// device, its page as the target, its labels as the metrics have them, as
// JSON whatever the name holds.
TEST(Targets, OneGroupPerDeviceWithItsLabels) {
    EXPECT_EQ(targetsJson(buildSnapshot(WatchCycle{}, "1.3.0", std::chrono::seconds(5))), "[]\n");
    WatchCycle cycle;
    fakeSearch(cycle, {{"Roof-AP", {10, 77, 1, 20}}, {"say \"hi\"\\\x01\nnow", {10, 77, 1, 21}}}, 0);
    EXPECT_EQ(targetsJson(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5))),
              "[{\"targets\":[\"http://10.77.1.20/\"],\"labels\":{\"name\":\"Roof-AP\",\"address\":\"10.77.1.20\","
              "\"interface\":\"eth0\"}},"
              "{\"targets\":[\"http://10.77.1.21/\"],\"labels\":{\"name\":\"say \\\"hi\\\"\\\\\xef\xbf\xbd\xef\xbf\xbd"
              "now\",\"address\":\"10.77.1.21\",\"interface\":\"eth0\"}}]\n");
    MetricSnapshot raw;
    raw.devices.push_back({.name = std::string("a\x01\x7f", 3), .address = "1.2.3.4", .interfaceName = "e"});
    EXPECT_NE(targetsJson(raw).find("\"name\":\"a\\u0001\\u007f\""), std::string::npos) << targetsJson(raw);
}

// gzip: the text deflated through buffers of any size inflates to the text,
// and which Accept-Encoding values take it.
TEST(Gzip, TheTextDeflatedInPiecesInflatesToTheText) {
    WatchCycle cycle;
    std::vector<FakeDevice> devices;
    for (int i = 0; i < 200; ++i) {
        devices.push_back({"device-" + std::to_string(i), {10, 77, 1, static_cast<std::uint8_t>(i)}});
    }
    fakeSearch(cycle, devices, 0);
    const auto snapshot =
        std::make_shared<const MetricSnapshot>(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5)));
    const std::string whole = renderSnapshot(*snapshot);
    for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{32768}}) {
        MetricsText text(snapshot);
        GzipReader gzip([&text](char* buffer, std::size_t room) { return text.read(buffer, room); });
        std::string deflated;
        std::string buffer(size, '\0');
        while (const std::size_t got = gzip.read(buffer.data(), buffer.size())) {
            deflated.append(buffer.data(), got);
        }
        EXPECT_EQ(gzip.read(buffer.data(), buffer.size()), 0U);
        EXPECT_LT(deflated.size(), whole.size() / 4) << size;
        z_stream stream{};
        ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);  // gzip only
        std::string inflated(whole.size() + 1, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(deflated.data());
        stream.avail_in = static_cast<uInt>(deflated.size());
        stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
        stream.avail_out = static_cast<uInt>(inflated.size());
        EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END) << size;
        inflated.resize(stream.total_out);
        inflateEnd(&stream);
        EXPECT_EQ(inflated, whole) << size;
    }
}

TEST(Gzip, AcceptEncoding) {
    for (const char* yes :
         {"gzip", "GZIP", "deflate, gzip", "gzip;q=1.0, identity", " gzip ; q=0.5", "br,gzip;q=0.001"}) {
        EXPECT_TRUE(acceptsGzip(yes)) << yes;
    }
    for (const char* no : {"", "identity", "deflate, br", "gzip;q=0", "gzip; q=0.000", "x-gzip", "gzipped", "*"}) {
        EXPECT_FALSE(acceptsGzip(no)) << no;
    }
}

// A device lost searches ago is no news of this search: drops beside it,
// every other device heard, leave the list complete (else a dead device
// would keep the alert firing until it is forgotten).
TEST(Metrics, ADeviceLostBeforeDoesNotMakeTheListIncomplete) {
    const std::vector<FakeDevice> both{{"Roof-AP", {10, 77, 1, 20}}, {"Barn", {10, 77, 1, 21}}};
    const std::vector<FakeDevice> roofOnly{{"Roof-AP", {10, 77, 1, 20}}};
    WatchCycle cycle({.period = std::chrono::seconds(30), .lostAfter = 1, .forgetAfter = std::nullopt});
    fakeSearch(cycle, both, 0);
    fakeSearch(cycle, both, 30);
    fakeSearch(cycle, roofOnly, 60, 5);  // Barn lost in a search with drops: may be missing
    EXPECT_TRUE(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(30)).deviceListIncomplete);
    fakeSearch(cycle, roofOnly, 90, 5);
    EXPECT_FALSE(buildSnapshot(cycle, "1.3.0", std::chrono::seconds(30)).deviceListIncomplete);
}

// Events

TEST(Events, MessagesAndLines) {
    WatchReport report{WatchEventKind::Lost, {}, SystemTime{} + std::chrono::seconds(1797170285)};
    report.device.name = "Roof\nAP";
    report.device.address = "10.77.1.20";
    report.device.interfaceName = "eth0";
    EXPECT_EQ(eventMessage(report),
              "device lost: Roof\xef\xbf\xbd"
              "AP 10.77.1.20 on eth0");
    EXPECT_EQ(eventLine(report),
              "2026-12-13T13:58:05Z lumivex-exporter: device lost: Roof\xef\xbf\xbd"
              "AP 10.77.1.20 on eth0\n");
    report.kind = WatchEventKind::Changed;
    report.device.reachability = Reachability::OtherNetwork;
    EXPECT_EQ(eventMessage(report),
              "device changed: Roof\xef\xbf\xbd"
              "AP 10.77.1.20 on eth0 (other-network)");
    EXPECT_EQ(eventMessageId(WatchEventKind::Found), FoundMessageId);
    EXPECT_EQ(eventMessageId(WatchEventKind::Lost), LostMessageId);
    EXPECT_EQ(eventMessageId(WatchEventKind::Changed), ChangedMessageId);
    EXPECT_NE(FoundMessageId, LostMessageId);
}

// What the log tells of new devices, search by search: a device found
// outside a burst at once, with a line when it is forgotten heard once; a
// burst's devices not one by one, but the ones that stay found after it and
// the rest summed up in one line. Here a burst is 3 new devices or more.
TEST(Events, NewcomersAreToldOnceAndABurstInOneLine) {
    WatchCycle cycle({.period = std::chrono::seconds(5),
                      .lostAfter = 2,
                      .forgetAfter = std::nullopt,
                      .forgetUnconfirmed = true,
                      .burstMinimum = 3});
    Newcomers newcomers;
    const auto lines = [&](const std::vector<FakeDevice>& devices, int at) {
        const NewcomerNews news = newcomers.take(cycle, fakeSearch(cycle, devices, at));
        std::vector<std::string> told;
        for (const WatchReport& report : news.forgotten) {
            told.push_back(forgottenMessage(report));
        }
        for (const WatchReport& report : news.reports) {
            told.push_back(eventMessage(report));
        }
        if (news.burst) {
            told.push_back(*news.burst);
        }
        return told;
    };
    using Lines = std::vector<std::string>;
    const FakeDevice roof{"Roof-AP", {10, 77, 1, 20}};
    const FakeDevice passing{"Laptop", {10, 77, 1, 99}};
    std::vector<FakeDevice> flood1{roof};
    std::vector<FakeDevice> flood2{roof};
    for (std::uint8_t n = 0; n < 50; ++n) {
        flood1.push_back({"f" + std::to_string(n), {10, 9, 1, n}});
        flood2.push_back({"g" + std::to_string(n), {10, 9, 2, n}});
    }
    flood2.push_back({"Stayer", {10, 77, 1, 30}});
    flood1.push_back({"Stayer", {10, 77, 1, 30}});

    EXPECT_EQ(lines({roof}, 0), Lines{"device found: Roof-AP 10.77.1.20 on eth0"});
    EXPECT_EQ(lines({roof, passing}, 5), Lines{"device found: Laptop 10.77.1.99 on eth0"});
    EXPECT_EQ(lines({roof}, 10), Lines{"device forgotten: Laptop 10.77.1.99 on eth0 (heard in one search only)"});
    EXPECT_EQ(lines(flood1, 15), Lines{});
    EXPECT_EQ(lines(flood2, 20), Lines{});
    EXPECT_EQ(lines({roof, {"Stayer", {10, 77, 1, 30}}}, 25),
              (Lines{"device found: Stayer 10.77.1.30 on eth0",
                     "a burst of 101 unknown devices came and went over 2 searches: 100 forgotten, 1 stays and is "
                     "listed"}));
    EXPECT_EQ(cycle.devices().size(), 2u);
    EXPECT_EQ(cycle.status().forgotten.unconfirmed, 101u);
    EXPECT_EQ(lines({roof}, 30), Lines{});  // Stayer is a member: missing, not forgotten
}

// The exporter gathers a search's reports as the watch tells them: a
// burst's new devices by id alone, past the burst minimum (3 here), and the
// log tells the same as from the whole reports.
TEST(Events, ABurstsNewDevicesAreGatheredByIdAlone) {
    const WatchSettings settings{.period = std::chrono::seconds(5),
                                 .lostAfter = 2,
                                 .forgetAfter = std::nullopt,
                                 .forgetUnconfirmed = true,
                                 .burstMinimum = 3};
    WatchCycle whole(settings);
    WatchCycle gathered(settings);
    Newcomers wholeNewcomers;
    Newcomers gatheredNewcomers;
    const auto told = [](const NewcomerNews& news) {
        std::vector<std::string> lines;
        for (const WatchReport& report : news.forgotten) {
            lines.push_back(forgottenMessage(report));
        }
        for (const WatchReport& report : news.reports) {
            lines.push_back(eventMessage(report));
        }
        if (news.burst) {
            lines.push_back(*news.burst);
        }
        return lines;
    };
    const FakeDevice roof{"Roof-AP", {10, 77, 1, 20}};
    const FakeDevice stayer{"Stayer", {10, 77, 1, 30}};
    std::vector<FakeDevice> flood1{roof};
    std::vector<FakeDevice> flood2{roof};
    for (std::uint8_t n = 0; n < 50; ++n) {
        flood1.push_back({"f" + std::to_string(n), {10, 9, 1, n}});
        flood2.push_back({"g" + std::to_string(n), {10, 9, 2, n}});
    }
    flood1.push_back(stayer);
    flood2.push_back(stayer);
    const std::vector<std::pair<std::vector<FakeDevice>, std::size_t>> searches{
        {{roof}, 0},
        {{roof, {"Laptop", {10, 77, 1, 99}}}, 0},
        {{roof}, 0},
        {flood1, 49},  // f0 and f1 whole; f2 to f49 and Stayer by id
        {flood2, 48},  // g0 and g1 whole; Stayer is known
        {{roof, stayer}, 0},
        {{roof}, 0},
    };
    int at = 0;
    for (const auto& [devices, byIdAlone] : searches) {
        SearchReports reports(gathered);
        fakeSearchTelling(gathered, devices, at, reports.sink());
        GatheredReports gatheredReports = reports.take();
        EXPECT_EQ(gatheredReports.newInBurst.size(), byIdAlone) << "search at " << at;
        const std::vector<std::string> expected = told(wholeNewcomers.take(whole, fakeSearch(whole, devices, at)));
        EXPECT_EQ(told(gatheredNewcomers.take(gathered, std::move(gatheredReports))), expected) << "search at " << at;
        at += 5;
    }
    EXPECT_EQ(gathered.status().forgotten.unconfirmed, 101u);
}

}  // namespace
}  // namespace lumivex
