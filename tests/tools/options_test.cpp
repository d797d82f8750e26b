// SPDX-License-Identifier: MIT
// The command lines of lumivex-discover and lumivex-sim: what each accepts,
// and the message of each refusal.
#include "casename.h"
#include "commandline.h"
#include "commandlinevalues.h"
#include "compactrecord.h"
#include "discoveroptions.h"
#include "optiondefaults.h"
#include "programoptions.h"
#include "replyformat.h"
#include "simoptions.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace lumivex {
namespace {

using Arguments = std::vector<std::string>;

using Names = std::vector<std::string>;
// The hosts a discover parse yields when no --host is given; cases compare it whole against
// options.endpoint.hosts, so a default of more than this one address would fail every row that
// uses it.
const Names Broadcast = {"255.255.255.255"};

// One accepted discover command line and the options it must come to. Aggregate order matters: the
// name from NamedCase, then arguments, then the expected fields in declaration order, so most rows
// stop after the port and take the defaults below.
struct DiscoverCase : testing::NamedCase {
    Arguments arguments;
    ToolAction action;
    OutputFormat format;
    Names hosts;
    std::uint16_t port;
    // The defaults of the trailing fields are what a command line without those options must
    // yield: no stream, no watch, no interfaces, three requests, lost after two.
    bool stream = false;
    // Zero stands for no watch, since an accepted --watch runs from 1 to 86400 as the rejected
    // cases show.
    std::uint32_t watchSeconds = 0;
    // In first-given order with repeats dropped: "eth0", "wlan0", "eth0" comes to {"eth0",
    // "wlan0"}.
    Names interfaces = {};
    int requests = 3;
    int lostAfter = 2;
};

// Fixture of the accepted discover command lines; each DiscoverCase in the Good instantiation
// becomes one test.
class DiscoverArgumentsTest : public ::testing::TestWithParam<DiscoverCase> {};

// Compares each of the nine expected fields of the case with the parsed options, so a row checks
// defaults as well as what its arguments set.
TEST_P(DiscoverArgumentsTest, Accepted) {
    const DiscoverCase& c = GetParam();
    const DiscoverOptions options = parseDiscoverArguments(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.format, c.format);
    EXPECT_EQ(options.endpoint.hosts, c.hosts);
    EXPECT_EQ(options.endpoint.port, c.port);
    EXPECT_EQ(options.stream, c.stream);
    EXPECT_EQ(options.watchSeconds, c.watchSeconds);
    EXPECT_EQ(options.endpoint.interfaces, c.interfaces);
    EXPECT_EQ(options.requests, c.requests);
    EXPECT_EQ(options.lostAfter, c.lostAfter);
}

// Only a format given on the command line binds a watch; without one, the
// run prints lines to a terminal and JSON Lines elsewhere.
TEST(DiscoverArguments, AFormatIsChosenOnlyByTheCommandLine) {
    // --watch alone leaves formatChosen false even though format reads Lines, as WatchOneSecond
    // shows, so the run can still pick JSON Lines off a terminal.
    EXPECT_FALSE(parseDiscoverArguments(Arguments{"--watch", "3"}).formatChosen);
    EXPECT_TRUE(parseDiscoverArguments(Arguments{"--watch", "3", "--form=lines"}).formatChosen);
    // Short forms with attached values count as a choice just as the long ones do.
    EXPECT_TRUE(parseDiscoverArguments(Arguments{"-w3", "-fjsonl"}).formatChosen);
    // --json sets the format too, so it also counts as chosen.
    EXPECT_TRUE(parseDiscoverArguments(Arguments{"--json"}).formatChosen);
}

// Short aliases that keep each case row within the line width.
constexpr auto Run = ToolAction::Run;
constexpr auto Lines = OutputFormat::Lines;
constexpr auto Json = OutputFormat::Json;
constexpr auto Jsonl = OutputFormat::JsonLines;
constexpr auto Csv = OutputFormat::Csv;

// Rules the rows pin: for port and format the last value wins, with --json and --format overriding
// each other in order; hosts and interfaces pile up without repeats; combinations are judged only
// after the whole line is read, so "--json --stream --format csv" passes; help wins over a
// combination a run would refuse; a unique prefix stands for its long name; and the argument after
// an option needing a value is that value even when it is "-s" or "--". CaseName names each test.
INSTANTIATE_TEST_SUITE_P(
    Good, DiscoverArgumentsTest,
    ::testing::Values(
        DiscoverCase{"Defaults", {}, Run, Lines, Broadcast, 10001},
        DiscoverCase{"Json", {"--json"}, Run, Json, Broadcast, 10001},
        DiscoverCase{"HostAndPort", {"--host", "10.0.0.5", "--port", "9"}, Run, Lines, {"10.0.0.5"}, 9},
        DiscoverCase{"AttachedValues", {"--host=0.0.0.0", "--port=65535", "--json"}, Run, Json, {"0.0.0.0"}, 65535},
        DiscoverCase{"LastOneWins", {"--port", "1", "--port", "2"}, Run, Lines, Broadcast, 2},
        DiscoverCase{"Help", {"--json", "--help"}, ToolAction::Help, Json, Broadcast, 10001},
        DiscoverCase{"ShortHelp", {"-h"}, ToolAction::Help, Lines, Broadcast, 10001},
        DiscoverCase{"Version", {"--version"}, ToolAction::Version, Lines, Broadcast, 10001},
        DiscoverCase{"FormatLines", {"--format", "lines"}, Run, Lines, Broadcast, 10001},
        DiscoverCase{"FormatJson", {"--format=json"}, Run, Json, Broadcast, 10001},
        DiscoverCase{"FormatJsonl", {"--format", "jsonl"}, Run, Jsonl, Broadcast, 10001},
        DiscoverCase{"FormatCsv", {"--format", "csv"}, Run, Csv, Broadcast, 10001},
        DiscoverCase{"LastFormatWins", {"--json", "--format", "csv"}, Run, Csv, Broadcast, 10001},
        DiscoverCase{"JsonAfterFormat", {"--format", "csv", "--json"}, Run, Json, Broadcast, 10001},
        DiscoverCase{"StreamLines", {"--stream"}, Run, Lines, Broadcast, 10001, true},
        DiscoverCase{"StreamJsonl", {"--stream", "--format", "jsonl"}, Run, Jsonl, Broadcast, 10001, true},
        DiscoverCase{"StreamCsv", {"--format", "csv", "--stream"}, Run, Csv, Broadcast, 10001, true},
        DiscoverCase{
            "StreamJsonGivenUpFor", {"--json", "--stream", "--format", "csv"}, Run, Csv, Broadcast, 10001, true},
        // A watch without a format prints lines to a terminal and JSON Lines
        // elsewhere: the format is left unchosen for the run to decide.
        DiscoverCase{"WatchOneSecond", {"--watch", "1"}, Run, Lines, Broadcast, 10001, false, 1},
        DiscoverCase{"WatchWithLines", {"--watch", "3", "-f", "lines"}, Run, Lines, Broadcast, 10001, false, 3},
        DiscoverCase{
            "WatchWithJsonl", {"--format", "jsonl", "--watch=86400"}, Run, Jsonl, Broadcast, 10001, false, 86400},
        DiscoverCase{
            "TwoHosts", {"--host", "127.0.0.1", "--host", "127.0.0.2"}, Run, Lines, {"127.0.0.1", "127.0.0.2"}, 10001},
        DiscoverCase{"HostTwiceIsOne", {"--host", "127.0.0.1", "--host=127.0.0.1"}, Run, Lines, {"127.0.0.1"}, 10001},
        DiscoverCase{"BroadcastNamed",
                     {"--host", "255.255.255.255", "--host", "10.0.0.1"},
                     Run,
                     Lines,
                     {"255.255.255.255", "10.0.0.1"},
                     10001},
        DiscoverCase{"Interfaces",
                     {"--interface", "eth0", "--interface=wlan0", "--interface", "eth0"},
                     Run,
                     Lines,
                     Broadcast,
                     10001,
                     false,
                     0,
                     {"eth0", "wlan0"}},
        DiscoverCase{"RequestsAndLostAfter",
                     {"--requests", "10", "--lost-after=1"},
                     Run,
                     Lines,
                     Broadcast,
                     10001,
                     false,
                     0,
                     {},
                     10,
                     1},
        DiscoverCase{"OneRequest",
                     {"--requests=1", "--watch", "5", "--lost-after", "10"},
                     Run,
                     Lines,
                     Broadcast,
                     10001,
                     false,
                     5,
                     {},
                     1,
                     10},
        // Help asked for wins over a combination that a run would refuse.
        DiscoverCase{"HelpOverBadCombination",
                     {"--watch", "3", "--stream", "--help"},
                     ToolAction::Help,
                     Lines,
                     Broadcast,
                     10001,
                     true,
                     3},
        DiscoverCase{"ShortForms",
                     {"-f", "csv", "-s", "-H", "10.0.0.5", "-p9", "-i", "eth0", "-ieth1"},
                     Run,
                     Csv,
                     {"10.0.0.5"},
                     9,
                     true,
                     0,
                     {"eth0", "eth1"}},
        DiscoverCase{"ShortWatch", {"-w3"}, Run, Lines, Broadcast, 10001, false, 3},
        DiscoverCase{"GroupedShortForms", {"-sfjsonl"}, Run, Jsonl, Broadcast, 10001, true},
        DiscoverCase{"ShortVersion", {"-V"}, ToolAction::Version, Lines, Broadcast, 10001},
        DiscoverCase{"EndOfOptions", {"-f", "jsonl", "--"}, Run, Jsonl, Broadcast, 10001},
        DiscoverCase{"EndOfOptionsAlone", {"--"}, Run, Lines, Broadcast, 10001},
        DiscoverCase{"Abbreviations",
                     {"--form=csv", "--str", "--req", "5", "--lost=4", "--po", "7", "--int=lo"},
                     Run,
                     Csv,
                     Broadcast,
                     7,
                     true,
                     0,
                     {"lo"},
                     5,
                     4},
        DiscoverCase{"HelpAbbreviated", {"--he"}, ToolAction::Help, Lines, Broadcast, 10001},
        // A value is the next argument whatever it looks like.
        DiscoverCase{"ValueLikeAnOption",
                     {"--interface", "-s", "-i", "--"},
                     Run,
                     Lines,
                     Broadcast,
                     10001,
                     false,
                     0,
                     {"-s", "--"}}),
    testing::CaseName());

// A command line that must be refused, and the exact text its UsageError must carry.
struct RejectedCase : testing::NamedCase {
    Arguments arguments;
    std::string message;
};

// parse refuses the case's arguments with a UsageError saying its message.
template <typename Parse>
void expectRejected(Parse parse, const RejectedCase& rejected) {
    // The parse's result is dropped; only whether it throws, and with what message, counts.
    try {
        parse(rejected.arguments);
        // Reached only when parse returns; FAIL records the failure and returns from this
        // function, so the catch below never runs for an accepted line.
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        // what() is compared byte for byte with the expected string, so a changed word or quote
        // fails the case.
        EXPECT_EQ(error.what(), rejected.message);
    }
}

// Fixture of the refused discover command lines, each a RejectedCase.
class DiscoverArgumentsRejectedTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(DiscoverArgumentsRejectedTest, IsAUsageError) {
    // The parser is passed as a function, so expectRejected serves both programs.
    expectRejected(parseDiscoverArguments, GetParam());
}

// Ranged messages end in the offending text in single quotes: PortRange + "'0'" reads "--port:
// expected a number from 1 to 65535, got '0'".
const std::string PortRange = "--port: expected a number from 1 to 65535, got ";
// The quoted value follows: NotAddress + "'10.0.5'".
const std::string NotAddress = "--host: not a dotted IPv4 address: ";
// A watch shorter than a second or longer than a day is refused with this prefix.
const std::string WatchRange = "--watch: expected a number from 1 to 86400, got ";
// Given whichever order --stream and the JSON format come in, as long as JSON is the format in the
// end.
const std::string StreamJson =
    "--stream does not go with --format json, whose array is whole only at the end: use --format jsonl";
// Refused even with the short forms, as ShortWatchStream shows.
const std::string WatchStream = "--watch and --stream do not go together: --watch prints each change as it is found";
// Said for any final format other than lines or jsonl once --watch is given, whether it came from
// --json or --format.
const std::string WatchJsonl = "--watch prints lines or JSON Lines only (--format lines or jsonl)";

// Numbers must be plain digits: a sign, a trailing letter, a fraction or an overflow is refused
// with the text echoed as given. A short form is named as typed ("-p", "-H"), while an
// abbreviation is named by its full name ("--po" needs a value as --port; "--p=0" reports --port).
// In a group only the unknown letter is named ("-sx" reports '-x'), and after "--" every argument
// is stray, options included.
INSTANTIATE_TEST_SUITE_P(
    Bad, DiscoverArgumentsRejectedTest,
    ::testing::Values(
        RejectedCase{"PortZero", {"--port", "0"}, PortRange + "'0'"},
        RejectedCase{"PortTooBig", {"--port", "65536"}, PortRange + "'65536'"},
        RejectedCase{"PortHuge", {"--port", "99999999999999999999999"}, PortRange + "'99999999999999999999999'"},
        RejectedCase{"PortNegative", {"--port", "-1"}, PortRange + "'-1'"},
        RejectedCase{"PortSigned", {"--port", "+80"}, PortRange + "'+80'"},
        RejectedCase{"PortTrailing", {"--port", "80x"}, PortRange + "'80x'"},
        RejectedCase{"PortEmpty", {"--port="}, PortRange + "''"},
        RejectedCase{"PortMissing", {"--port"}, "option --port needs a value"},
        // Two that a lenient reading would take (inet_aton: 10.0.0.5 and octal
        // 8.1.1.1); the whole strict rule is parseIpv4Address's table.
        RejectedCase{"HostThreeParts", {"--host", "10.0.5"}, NotAddress + "'10.0.5'"},
        RejectedCase{"HostLeadingZero", {"--host", "010.1.1.1"}, NotAddress + "'010.1.1.1'"},
        RejectedCase{"HostMissing", {"--json", "--host"}, "option --host needs a value"},
        RejectedCase{"FlagWithValue", {"--json=yes"}, "option --json takes no value"},
        RejectedCase{"StreamWithValue", {"--stream=1"}, "option --stream takes no value"},
        RejectedCase{"FormatUnknown", {"--format", "xml"}, "--format: expected lines, json, jsonl or csv, got 'xml'"},
        RejectedCase{"FormatCase", {"--format", "CSV"}, "--format: expected lines, json, jsonl or csv, got 'CSV'"},
        RejectedCase{"FormatEmpty", {"--format="}, "--format: expected lines, json, jsonl or csv, got ''"},
        RejectedCase{"FormatMissing", {"--format"}, "option --format needs a value"},
        RejectedCase{"StreamJson", {"--stream", "--json"}, StreamJson},
        RejectedCase{"StreamFormatJson", {"--format", "json", "--stream"}, StreamJson},
        RejectedCase{"WatchZero", {"--watch", "0"}, WatchRange + "'0'"},
        RejectedCase{"WatchFraction", {"--watch", "3.5"}, WatchRange + "'3.5'"},
        RejectedCase{"WatchTooLong", {"--watch", "86401"}, WatchRange + "'86401'"},
        RejectedCase{"RequestsZero", {"--requests", "0"}, "--requests: expected a number from 1 to 10, got '0'"},
        RejectedCase{"RequestsTooMany", {"--requests", "11"}, "--requests: expected a number from 1 to 10, got '11'"},
        RejectedCase{"LostAfterZero", {"--lost-after=0"}, "--lost-after: expected a number from 1 to 10, got '0'"},
        RejectedCase{
            "LostAfterTooMany", {"--lost-after", "11"}, "--lost-after: expected a number from 1 to 10, got '11'"},
        RejectedCase{"WatchMissing", {"--watch"}, "option --watch needs a value"},
        RejectedCase{"WatchStream", {"--watch", "3", "--stream"}, WatchStream},
        RejectedCase{"WatchJson", {"--json", "--watch", "3"}, WatchJsonl},
        RejectedCase{"WatchCsv", {"--watch", "3", "--format", "csv"}, WatchJsonl},
        RejectedCase{"InterfaceEmpty", {"--interface="}, "--interface: expected an interface name, got ''"},
        RejectedCase{"InterfaceMissing", {"--interface"}, "option --interface needs a value"},
        RejectedCase{"SecondHostBad", {"--host", "127.0.0.1", "--host", "127.1"}, NotAddress + "'127.1'"},
        RejectedCase{"UnknownOption", {"--broadcast"}, "unknown option '--broadcast'"},
        RejectedCase{"StrayArgument", {"10.0.0.1"}, "unexpected argument '10.0.0.1'"},
        RejectedCase{"LoneDash", {"-"}, "unexpected argument '-'"},
        RejectedCase{"StrayBetweenOptions", {"-s", "eth0", "-f", "csv"}, "unexpected argument 'eth0'"},
        RejectedCase{"ArgumentAfterEnd", {"--json", "--", "10.0.0.1"}, "unexpected argument '10.0.0.1'"},
        RejectedCase{"OptionAfterEnd", {"--", "--stream"}, "unexpected argument '--stream'"},
        RejectedCase{"Ambiguous", {"--h"}, "ambiguous option '--h': --host or --help"},
        RejectedCase{"AmbiguousWithValue", {"--h=10.0.0.1"}, "ambiguous option '--h': --host or --help"},
        RejectedCase{"UnknownWithValue", {"--colour=red"}, "unknown option '--colour'"},
        RejectedCase{"LongerThanAnyName", {"--streams"}, "unknown option '--streams'"},
        RejectedCase{"UnknownShort", {"-x"}, "unknown option '-x'"},
        RejectedCase{"UnknownShortInGroup", {"-sx"}, "unknown option '-x'"},
        RejectedCase{"JsonHasNoShortForm", {"-j"}, "unknown option '-j'"},
        RejectedCase{"ShortPortMissing", {"-p"}, "option -p needs a value"},
        RejectedCase{"ShortPortMissingInGroup", {"-sp"}, "option -p needs a value"},
        RejectedCase{"AbbreviationMissing", {"--po"}, "option --port needs a value"},
        RejectedCase{"AbbreviatedFlagWithValue", {"--str=1"}, "option --stream takes no value"},
        RejectedCase{"ShortPortRange", {"-p0"}, "-p: expected a number from 1 to 65535, got '0'"},
        RejectedCase{"AbbreviatedPortRange", {"--p=0"}, PortRange + "'0'"},
        RejectedCase{"ShortHostBad", {"-H", "10.0.5"}, "-H: not a dotted IPv4 address: '10.0.5'"},
        RejectedCase{"ShortFormatBad", {"-fxml"}, "-f: expected lines, json, jsonl or csv, got 'xml'"},
        RejectedCase{
            "EndOfOptionsAsValue", {"--format", "--"}, "--format: expected lines, json, jsonl or csv, got '--'"},
        RejectedCase{"ShortWatchRange", {"-w", "0"}, "-w: expected a number from 1 to 86400, got '0'"},
        RejectedCase{"ShortInterfaceEmpty", {"-i", ""}, "-i: expected an interface name, got ''"},
        RejectedCase{"ShortWatchStream", {"-w3", "-s"}, WatchStream}),
    testing::CaseName());

// An empty command line leaves each option at its table's default, which
// --help and the manual page print.
TEST(DiscoverArguments, DefaultsAreTheTablesOnes) {
    // An empty command line, so every field holds its default.
    const DiscoverOptions options = parseDiscoverArguments(Arguments{});
    // Turns the parsed format back into the spelling the table's default is written in, so the two
    // are compared as text.
    const std::map<OutputFormat, std::string> formatNames{
        {Lines, "lines"}, {Json, "json"}, {Jsonl, "jsonl"}, {Csv, "csv"}};
    // One entry per option with a default in the table: defaultDifferences also reports a table
    // default left out of this map and an entry the table has no default for, so the map must list
    // exactly those options.
    const std::map<int, test::ReadValue> read{
        {DiscoverOption::Format, formatNames.at(options.format)},
        {DiscoverOption::LostAfter, static_cast<std::uint32_t>(options.lostAfter)},
        {DiscoverOption::Requests, static_cast<std::uint32_t>(options.requests)},
        {DiscoverOption::Port, std::uint32_t{options.endpoint.port}},
    };
    // An empty list means each read default matches the table's.
    EXPECT_EQ(test::defaultDifferences(DiscoverOptionTable, read), std::vector<std::string>{});
}

TEST(SimArguments, DefaultsAreTheTablesOnes) {
    // Only the settings are compared; the action of an empty command line is checked by a later
    // test.
    const SimulatorSettings settings = parseSimArguments(Arguments{}).settings;
    const std::map<int, test::ReadValue> read{
        {SimOption::Listen, settings.listenAddress},
        {SimOption::Port, std::uint32_t{settings.port}},
        {SimOption::Delay, static_cast<std::uint32_t>(settings.delay.count())},
        {SimOption::Spread, static_cast<std::uint32_t>(settings.spread.count())},
        {SimOption::HttpPort, std::uint32_t{settings.httpPort}},
    };
    EXPECT_EQ(test::defaultDifferences(SimOptionTable, read), std::vector<std::string>{});
}

// A default the table and the program disagree on, or one the comparison
// leaves out, is told.
TEST(ProgramDefaults, ADifferenceIsTold) {
    // Every simulator default as the table has it except the port, read as 10002 against the
    // table's 10001.
    const std::map<int, test::ReadValue> wrongPort{
        {SimOption::Listen, std::string(DefaultSimListenAddress)},
        {SimOption::Port, std::uint32_t{10002}},
        {SimOption::Delay, std::uint32_t{0}},
        {SimOption::Spread, std::uint32_t{0}},
        {SimOption::HttpPort, std::uint32_t{DefaultSimHttpPort}},
    };
    // A mismatch is told with the option's long name, the value read and the table's.
    EXPECT_EQ(test::defaultDifferences(SimOptionTable, wrongPort),
              std::vector<std::string>{"--port: read 10002, the table's default is 10001"});
    // Moving the port out of the comparison and adding --devices, which the table gives no
    // default, yields one message for each mistake.
    std::map<int, test::ReadValue> missing = wrongPort;
    missing.erase(SimOption::Port);
    missing[SimOption::Devices] = std::uint32_t{1};
    EXPECT_EQ(test::defaultDifferences(SimOptionTable, missing),
              (std::vector<std::string>{"--port: the table's default 10001 is not compared",
                                        "--devices: read a value by default, but the table has no default"}));
}

TEST(SimArguments, DefaultsListenOnTheDiscoveryPortWithNoDevices) {
    // The simulator's defaults: any address, the discovery port 10001, no canned replies and no
    // delay or spread.
    const SimOptions options = parseSimArguments(Arguments{});
    EXPECT_EQ(options.action, ToolAction::Run);
    EXPECT_EQ(options.settings.listenAddress, "0.0.0.0");
    EXPECT_EQ(options.settings.port, 10001);
    EXPECT_TRUE(options.settings.replies.empty());
    EXPECT_EQ(options.settings.delay, Millis{0});
    EXPECT_EQ(options.settings.spread, Millis{0});
}

TEST(SimArguments, RepliesFollowTheCommandLineOrder) {
    // --device, --devices and --reply each append to one reply list in command-line order.
    // --devices N adds N generated replies whose numbering goes on across uses, so the second
    // --devices gives Sim-AP-0003. --device splits at the last comma, making "A,B" the name, and
    // --reply adds its hex bytes as a whole datagram. Port 0 is accepted here, unlike in discover.
    const SimOptions options = parseSimArguments(Arguments{"--listen",
                                                           "127.0.0.1",
                                                           "--port",
                                                           "0",
                                                           "--device",
                                                           "Roof-AP,192.168.1.20",
                                                           "--devices",
                                                           "2",
                                                           "--reply",
                                                           "01 00 00 00",
                                                           "--device=A,B,10.0.0.7",
                                                           "--devices=1",
                                                           "--delay",
                                                           "250",
                                                           "--spread",
                                                           "5",
                                                           "--quiet"});
    const SimulatorSettings& settings = options.settings;
    EXPECT_EQ(settings.listenAddress, "127.0.0.1");
    EXPECT_EQ(settings.port, 0);
    EXPECT_EQ(settings.delay, Millis{250});
    EXPECT_EQ(settings.spread, Millis{5});
    EXPECT_TRUE(settings.quiet);
    // The generated names Sim-AP-000k pair with 172.16.0.k: the two from "--devices 2" are 1 and
    // 2, and "--devices=1" later brings 3.
    const std::vector<Datagram> expected = {encodeDeviceReply("Roof-AP", {192, 168, 1, 20}),
                                            encodeDeviceReply("Sim-AP-0001", {172, 16, 0, 1}),
                                            encodeDeviceReply("Sim-AP-0002", {172, 16, 0, 2}),
                                            Datagram{1, 0, 0, 0},
                                            encodeDeviceReply("A,B", {10, 0, 0, 7}),
                                            encodeDeviceReply("Sim-AP-0003", {172, 16, 0, 3})};
    EXPECT_EQ(settings.replies, expected);
}

TEST(SimArguments, ShortFormsAbbreviationsAndEndOfOptions) {
    // "-qp" "0" is -q then -p taking the next argument; "--li", "--del", "--http-" and "--sp" are
    // unique prefixes; the closing "--" ends options with nothing after it.
    const SimOptions options = parseSimArguments(Arguments{
        "-qp", "0", "--li=127.0.0.1", "--device", "A,10.0.0.7", "--del", "9", "--http-", "8080", "--sp=3", "--"});
    const SimulatorSettings& settings = options.settings;
    EXPECT_EQ(options.action, ToolAction::Run);
    EXPECT_TRUE(settings.quiet);
    EXPECT_EQ(settings.port, 0);
    EXPECT_EQ(settings.listenAddress, "127.0.0.1");
    EXPECT_EQ(settings.delay, Millis{9});
    EXPECT_EQ(settings.spread, Millis{3});
    // Giving --http-port alone also turns HTTP on.
    EXPECT_TRUE(settings.http);
    EXPECT_EQ(settings.httpPort, 8080);
    EXPECT_EQ(settings.replies, std::vector<Datagram>{encodeDeviceReply("A", {10, 0, 0, 7})});
}

TEST(SimArguments, ExactNameWinsOverALongerOne) {
    // "--http" is not ambiguous with --http-port because an exact name wins; it takes no value,
    // leaving port 80. -h sets Help yet the other options are still read.
    const SimOptions options = parseSimArguments(Arguments{"--http", "--device", "A,10.0.0.7", "-h"});
    EXPECT_EQ(options.action, ToolAction::Help);
    EXPECT_TRUE(options.settings.http);
    EXPECT_EQ(options.settings.httpPort, 80);
    // --device fills devices as well as replies, so one device is seen here.
    EXPECT_EQ(options.settings.devices.size(), 1U);
    EXPECT_EQ(parseSimArguments(Arguments{"-V"}).action, ToolAction::Version);
}

// Fixture of the refused simulator command lines, using the same RejectedCase rows and check.
class SimArgumentsRejectedTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(SimArgumentsRejectedTest, IsAUsageError) {
    expectRejected(parseSimArguments, GetParam());
}

// Limits the simulator keeps: a device name of up to 239 bytes, a reply of whole hex bytes,
// --devices from 1 to 60000 with at most 60000 replies in all, so 60000 plus one --device is
// refused, and delay and spread up to 60000 milliseconds. --listen takes only a dotted address,
// and discover's --host and -H are unknown here. "--de" and "--devic" are ambiguous because
// neither is a whole name.
INSTANTIATE_TEST_SUITE_P(
    Bad, SimArgumentsRejectedTest,
    ::testing::Values(
        RejectedCase{"DeviceWithoutAddress", {"--device", "Roof-AP"}, "--device: expected NAME,ADDRESS, got 'Roof-AP'"},
        RejectedCase{"DeviceBadAddress", {"--device", "X,1.2.3"}, "--device: not a dotted IPv4 address: '1.2.3'"},
        RejectedCase{"DeviceNameTooLong",
                     {"--device", std::string(240, 'n') + ",1.2.3.4"},
                     "--device: a name holds at most 239 bytes"},
        RejectedCase{
            "ReplyOddDigits", {"--reply", "01 0"}, "--reply: expected hexadecimal bytes of one datagram, got '01 0'"},
        RejectedCase{"ReplyNotHex", {"--reply", "zz"}, "--reply: expected hexadecimal bytes of one datagram, got 'zz'"},
        RejectedCase{"NoDevices", {"--devices", "0"}, "--devices: expected a number from 1 to 60000, got '0'"},
        RejectedCase{
            "TooManyDevices", {"--devices", "60000", "--device", "X,1.2.3.4"}, "at most 60000 simulated replies"},
        RejectedCase{"DelayTooLong", {"--delay", "60001"}, "--delay: expected a number from 0 to 60000, got '60001'"},
        RejectedCase{
            "SpreadTooLong", {"--spread", "60001"}, "--spread: expected a number from 0 to 60000, got '60001'"},
        RejectedCase{"PortTooBig", {"--port", "65536"}, "--port: expected a number from 0 to 65535, got '65536'"},
        RejectedCase{"ListenName", {"--listen", "any"}, "--listen: not a dotted IPv4 address: 'any'"},
        RejectedCase{"Unknown", {"--host", "1.2.3.4"}, "unknown option '--host'"},
        RejectedCase{"ShortPortTooBig", {"-p", "65536"}, "-p: expected a number from 0 to 65535, got '65536'"},
        RejectedCase{"Ambiguous", {"--de", "1"}, "ambiguous option '--de': --device, --devices or --delay"},
        RejectedCase{
            "AmbiguousPrefixOfBoth", {"--devic", "X,1.2.3.4"}, "ambiguous option '--devic': --device or --devices"},
        RejectedCase{"QuietWithValue", {"--quiet=yes"}, "option --quiet takes no value"},
        RejectedCase{"ArgumentAfterEnd", {"-q", "--", "X,1.2.3.4"}, "unexpected argument 'X,1.2.3.4'"},
        RejectedCase{"NoHostShortForm", {"-H", "1.2.3.4"}, "unknown option '-H'"}),
    testing::CaseName());

// getopt_long keeps its place in globals: a command line given up halfway,
// in the middle of a group of short options, must leave nothing behind for
// the next one (under AddressSanitizer a stale place reads freed memory).
TEST(CommandLines, OneGivenUpHalfwayLeavesNothingForTheNext) {
    // The parse throws at -x with -s of the same group still unread; the next parse must not pick
    // that -s up.
    EXPECT_THROW(parseDiscoverArguments(Arguments{"--json", "-xs"}), UsageError);
    const DiscoverOptions options = parseDiscoverArguments(Arguments{"-f", "csv"});
    // A leftover -s from the previous group would set stream.
    EXPECT_FALSE(options.stream);
    EXPECT_EQ(options.format, OutputFormat::Csv);
    // The same for the simulator: -q follows the unknown -x in its group.
    EXPECT_THROW(parseSimArguments(Arguments{"-xq"}), UsageError);
    // A clean parse of -q leaves the default port.
    EXPECT_EQ(parseSimArguments(Arguments{"-q"}).settings.port, 10001);
}

// What a command line comes to: "accepted", or the usage error's message.
std::string outcome(const std::function<void(const Arguments&)>& parse, const Arguments& arguments) {
    try {
        parse(arguments);
        return "accepted";
    } catch (const UsageError& error) {
        return error.what();
    }
}

// A program's help text and a parse that drops its result, so both programs share these tests.
struct HelpCase : testing::NamedCase {
    std::string help;
    std::function<void(const Arguments&)> parse;
};

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

// size() counts bytes, so a line with multibyte characters is held to 80 bytes, not 80 columns.
TEST_P(HelpTest, FitsEightyColumns) {
    std::istringstream lines(GetParam().help);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80U) << line;
    }
}

// "-p, --port N": alone, each form is read as the other one is, the same
// value wanted or not, the same message but for the name.
TEST_P(HelpTest, ShortFormsStandForTheirLongOnes) {
    const HelpCase& c = GetParam();
    // Matches help lines that start with two spaces and a short form paired with its long one: "\n
    // -p, --port N" yields "-p" and "--port".
    const std::regex pair("\\n  (-[A-Za-z]), (--[a-z-]+)");
    int pairs = 0;
    for (auto it = std::sregex_iterator(c.help.begin(), c.help.end(), pair); it != std::sregex_iterator(); ++it) {
        const std::string shortForm = (*it)[1];
        const std::string longForm = (*it)[2];
        // For -p alone the outcome is "option -p needs a value"; the first "-p " is replaced to
        // read "option --port needs a value", the long form's outcome. A flag gives "accepted"
        // both ways.
        std::string viaShort = outcome(c.parse, {shortForm});
        if (const std::size_t at = viaShort.find(shortForm + " "); at != std::string::npos) {
            viaShort.replace(at, shortForm.size(), longForm);
        }
        EXPECT_EQ(viaShort, outcome(c.parse, {longForm})) << shortForm;
        ++pairs;
    }
    // Guards against a help text the pattern no longer matches, which would otherwise pass with
    // nothing checked.
    EXPECT_GT(pairs, 0);
}

// Runs the help tests for each program's help and parser.
INSTANTIATE_TEST_SUITE_P(
    Programs, HelpTest,
    ::testing::Values(HelpCase{"Discover", discoverHelp(), [](const Arguments& a) { parseDiscoverArguments(a); }},
                      HelpCase{"Sim", simHelp(), [](const Arguments& a) { parseSimArguments(a); }}),
    testing::CaseName());

// The --reply example of the simulator's help is a reply: a device with a
// name and an address, as a search would read them.
TEST(SimArguments, HelpGivesAReplyAsItsReplyExample) {
    // The example is found by its shape in the help, two spaces, then --reply and quoted lowercase
    // hex on a line of its own, so the test follows the help as it changes.
    const std::string help = simHelp();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(help, match, std::regex("\\n  --reply '([0-9a-f ]+)'\\n")));
    const SimOptions options = parseSimArguments(Arguments{"--reply", match[1].str()});
    // One --reply yields one datagram, the example as given.
    ASSERT_EQ(options.settings.replies.size(), 1U);
    const Datagram& reply = options.settings.replies.front();
    using testing::bufferWith;
    using testing::Bytes;
    // The reply must pass the same check a search makes before reading a record.
    ASSERT_TRUE(isDiscoveryReply(bufferWith(reply)));
    CompactRecord record;
    record.read(bufferWith(reply));
    const std::optional<StoredField> name = record.field(NameFieldType);
    const std::optional<StoredField> address = record.field(AddressFieldType);
    ASSERT_TRUE(name && address);
    EXPECT_EQ(std::string(name->value.begin(), name->value.end()), "Roof-AP");
    // The address field holds six zero bytes and then 192.168.1.20.
    EXPECT_EQ(Bytes(address->value.begin(), address->value.end()), (Bytes{0, 0, 0, 0, 0, 0, 192, 168, 1, 20}));
    // Byte 3 of the reply counts the bytes after the header, so the whole size is the header plus
    // that count.
    EXPECT_EQ(reply.size(), ReplyHeaderSize + reply[3]);
}

}  // namespace
}  // namespace lumivex
