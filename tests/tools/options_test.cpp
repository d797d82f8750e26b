// SPDX-License-Identifier: MIT
#include "capturepipe.h"
#include "casename.h"
#include "commandline.h"
#include "processio.h"
#include "socketerrortext.h"
#include "simulateddevices.h"
#include "discoveroptions.h"
#include "progressline.h"
#include "simoptions.h"
#include "socketerror.h"
#include "devicetable.h"
#include "testbytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace lumivex {
namespace {

using testing::CapturePipe;

using Arguments = std::vector<std::string>;

using Names = std::vector<std::string>;
const Names Broadcast = {"255.255.255.255"};

struct DiscoverCase {
    const char* name;
    Arguments arguments;
    ToolAction action;
    OutputFormat format;
    Names hosts;
    std::uint16_t port;
    bool stream = false;
    std::uint32_t watchSeconds = 0;
    Names interfaces = {};
};

// GoogleTest would otherwise print the case as raw bytes, pointers and all,
// in every listing and failure; its name is what a reader looks for.
void PrintTo(const DiscoverCase& c, std::ostream* out) { *out << c.name; }

class DiscoverArgumentsTest : public ::testing::TestWithParam<DiscoverCase> {};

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
}

constexpr auto Run = ToolAction::Run;
constexpr auto Lines = OutputFormat::Lines;
constexpr auto Json = OutputFormat::Json;
constexpr auto Jsonl = OutputFormat::JsonLines;
constexpr auto Csv = OutputFormat::Csv;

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
        DiscoverCase{"StreamJsonGivenUpFor", {"--json", "--stream", "--format", "csv"}, Run, Csv, Broadcast, 10001, true},
        DiscoverCase{"WatchIsJsonl", {"--watch", "3"}, Run, Jsonl, Broadcast, 10001, false, 3},
        DiscoverCase{"WatchWithJsonl", {"--format", "jsonl", "--watch=86400"}, Run, Jsonl, Broadcast, 10001, false, 86400},
        DiscoverCase{"TwoHosts", {"--host", "127.0.0.1", "--host", "127.0.0.2"}, Run, Lines, {"127.0.0.1", "127.0.0.2"}, 10001},
        DiscoverCase{"HostTwiceIsOne", {"--host", "127.0.0.1", "--host=127.0.0.1"}, Run, Lines, {"127.0.0.1"}, 10001},
        DiscoverCase{"BroadcastNamed", {"--host", "255.255.255.255", "--host", "10.0.0.1"}, Run, Lines,
                     {"255.255.255.255", "10.0.0.1"}, 10001},
        DiscoverCase{"Interfaces", {"--interface", "eth0", "--interface=wlan0", "--interface", "eth0"}, Run, Lines,
                     Broadcast, 10001, false, 0, {"eth0", "wlan0"}},
        // Help asked for wins over a combination that a run would refuse.
        DiscoverCase{"HelpOverBadCombination", {"--watch", "3", "--stream", "--help"}, ToolAction::Help, Jsonl,
                     Broadcast, 10001, true, 3}),
    testing::CaseName());

struct RejectedCase {
    const char* name;
    Arguments arguments;
    std::string message;
};

void PrintTo(const RejectedCase& c, std::ostream* out) { *out << c.name; }

// parse refuses the case's arguments with a UsageError saying its message.
template <typename Parse>
void expectRejected(Parse parse, const RejectedCase& rejected) {
    try {
        parse(rejected.arguments);
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.what(), rejected.message);
    }
}

class DiscoverArgumentsRejectedTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(DiscoverArgumentsRejectedTest, IsAUsageError) {
    expectRejected(parseDiscoverArguments, GetParam());
}

const std::string PortRange = "--port: expected a number from 1 to 65535, got ";
const std::string NotAddress = "--host: not a dotted IPv4 address: ";
const std::string WatchRange = "--watch: expected a number from 3 to 86400, got ";
const std::string StreamJson =
    "--stream does not go with --format json, whose array is whole only at the end: use --format jsonl";
const std::string WatchStream = "--watch and --stream do not go together: --watch prints each change as it is found";
const std::string WatchJsonl = "--watch prints JSON Lines only (--format jsonl)";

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
        RejectedCase{"HostThreeParts", {"--host", "10.0.5"}, NotAddress + "'10.0.5'"},
        RejectedCase{"HostFiveParts", {"--host", "1.2.3.4.5"}, NotAddress + "'1.2.3.4.5'"},
        RejectedCase{"HostPartTooBig", {"--host", "256.1.1.1"}, NotAddress + "'256.1.1.1'"},
        RejectedCase{"HostLeadingZero", {"--host", "010.1.1.1"}, NotAddress + "'010.1.1.1'"},
        RejectedCase{"HostEmptyPart", {"--host", "1..2.3"}, NotAddress + "'1..2.3'"},
        RejectedCase{"HostTrailingDot", {"--host", "1.2.3.4."}, NotAddress + "'1.2.3.4.'"},
        RejectedCase{"HostBlank", {"--host", " 1.2.3.4"}, NotAddress + "' 1.2.3.4'"},
        RejectedCase{"HostName", {"--host", "localhost"}, NotAddress + "'localhost'"},
        RejectedCase{"HostIpv6", {"--host", "::1"}, NotAddress + "'::1'"},
        RejectedCase{"HostMissing", {"--json", "--host"}, "option --host needs a value"},
        RejectedCase{"FlagWithValue", {"--json=yes"}, "option --json takes no value"},
        RejectedCase{"StreamWithValue", {"--stream=1"}, "option --stream takes no value"},
        RejectedCase{"FormatUnknown", {"--format", "xml"}, "--format: expected lines, json, jsonl or csv, got 'xml'"},
        RejectedCase{"FormatCase", {"--format", "CSV"}, "--format: expected lines, json, jsonl or csv, got 'CSV'"},
        RejectedCase{"FormatEmpty", {"--format="}, "--format: expected lines, json, jsonl or csv, got ''"},
        RejectedCase{"FormatMissing", {"--format"}, "option --format needs a value"},
        RejectedCase{"StreamJson", {"--stream", "--json"}, StreamJson},
        RejectedCase{"StreamFormatJson", {"--format", "json", "--stream"}, StreamJson},
        RejectedCase{"WatchTooShort", {"--watch", "2"}, WatchRange + "'2'"},
        RejectedCase{"WatchZero", {"--watch", "0"}, WatchRange + "'0'"},
        RejectedCase{"WatchFraction", {"--watch", "3.5"}, WatchRange + "'3.5'"},
        RejectedCase{"WatchTooLong", {"--watch", "86401"}, WatchRange + "'86401'"},
        RejectedCase{"WatchMissing", {"--watch"}, "option --watch needs a value"},
        RejectedCase{"WatchStream", {"--watch", "3", "--stream"}, WatchStream},
        RejectedCase{"WatchJson", {"--json", "--watch", "3"}, WatchJsonl},
        RejectedCase{"WatchCsv", {"--watch", "3", "--format", "csv"}, WatchJsonl},
        RejectedCase{"WatchLines", {"--watch", "3", "--format", "lines"}, WatchJsonl},
        RejectedCase{"InterfaceEmpty", {"--interface="}, "--interface: expected an interface name, got ''"},
        RejectedCase{"InterfaceMissing", {"--interface"}, "option --interface needs a value"},
        RejectedCase{"SecondHostBad", {"--host", "127.0.0.1", "--host", "127.1"}, NotAddress + "'127.1'"},
        RejectedCase{"UnknownOption", {"--broadcast"}, "unknown option '--broadcast'"},
        RejectedCase{"StrayArgument", {"10.0.0.1"}, "unexpected argument '10.0.0.1'"},
        RejectedCase{"LoneDash", {"-"}, "unexpected argument '-'"}),
    testing::CaseName());

TEST(SimArguments, DefaultsListenOnTheDiscoveryPortWithNoDevices) {
    const SimOptions options = parseSimArguments(Arguments{});
    EXPECT_EQ(options.action, ToolAction::Run);
    EXPECT_EQ(options.settings.listenAddress, "0.0.0.0");
    EXPECT_EQ(options.settings.port, 10001);
    EXPECT_TRUE(options.settings.replies.empty());
    EXPECT_EQ(options.settings.delay, Millis{0});
    EXPECT_EQ(options.settings.spread, Millis{0});
}

TEST(SimArguments, RepliesFollowTheCommandLineOrder) {
    const SimOptions options = parseSimArguments(Arguments{
        "--listen", "127.0.0.1", "--port", "0", "--device", "Roof-AP,192.168.1.20", "--devices", "2",
        "--reply", "01 00 00 00", "--device=A,B,10.0.0.7", "--devices=1", "--delay", "250", "--spread", "5", "--quiet"});
    const SimulatorSettings& settings = options.settings;
    EXPECT_EQ(settings.listenAddress, "127.0.0.1");
    EXPECT_EQ(settings.port, 0);
    EXPECT_EQ(settings.delay, Millis{250});
    EXPECT_EQ(settings.spread, Millis{5});
    EXPECT_TRUE(settings.quiet);
    const std::vector<Datagram> expected = {
        encodeDeviceReply("Roof-AP", {192, 168, 1, 20}), encodeDeviceReply("Sim-AP-0001", {172, 16, 0, 1}),
        encodeDeviceReply("Sim-AP-0002", {172, 16, 0, 2}), Datagram{1, 0, 0, 0}, encodeDeviceReply("A,B", {10, 0, 0, 7}),
        encodeDeviceReply("Sim-AP-0003", {172, 16, 0, 3})};
    EXPECT_EQ(settings.replies, expected);
}

class SimArgumentsRejectedTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(SimArgumentsRejectedTest, IsAUsageError) {
    expectRejected(parseSimArguments, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Bad, SimArgumentsRejectedTest,
    ::testing::Values(
        RejectedCase{"DeviceWithoutAddress", {"--device", "Roof-AP"}, "--device: expected NAME,ADDRESS, got 'Roof-AP'"},
        RejectedCase{"DeviceBadAddress", {"--device", "X,1.2.3"}, "--device: not a dotted IPv4 address: '1.2.3'"},
        RejectedCase{"DeviceNameTooLong", {"--device", std::string(240, 'n') + ",1.2.3.4"},
                     "--device: a name holds at most 239 bytes"},
        RejectedCase{"ReplyOddDigits", {"--reply", "01 0"}, "--reply: expected hexadecimal bytes of one datagram, got '01 0'"},
        RejectedCase{"ReplyNotHex", {"--reply", "zz"}, "--reply: expected hexadecimal bytes of one datagram, got 'zz'"},
        RejectedCase{"NoDevices", {"--devices", "0"}, "--devices: expected a number from 1 to 60000, got '0'"},
        RejectedCase{"TooManyDevices", {"--devices", "60000", "--device", "X,1.2.3.4"}, "at most 60000 simulated replies"},
        RejectedCase{"DelayTooLong", {"--delay", "60001"}, "--delay: expected a number from 0 to 60000, got '60001'"},
        RejectedCase{"SpreadTooLong", {"--spread", "60001"}, "--spread: expected a number from 0 to 60000, got '60001'"},
        RejectedCase{"PortTooBig", {"--port", "65536"}, "--port: expected a number from 0 to 65535, got '65536'"},
        RejectedCase{"ListenName", {"--listen", "any"}, "--listen: not a dotted IPv4 address: 'any'"},
        RejectedCase{"Unknown", {"--host", "1.2.3.4"}, "unknown option '--host'"}),
    testing::CaseName());

TEST(EncodeDeviceReply, IsReadBackByTheDeviceTable) {
    for (const std::string& name : {std::string(""), std::string("Roof-AP"), std::string(64, 'x'), std::string(239, 'y')}) {
        const Datagram reply = encodeDeviceReply(name, {192, 168, 1, 20});
        ASSERT_EQ(reply.size(), 4u + reply[3]);
        const DeviceTable table = testing::tableOf({reply});
        ASSERT_EQ(table.count(), 1u);
        // A reply longer than the reply buffer has its name field cut off, and
        // the table reads no field that reaches beyond the buffer.
        const bool fits = reply.size() <= ReplyBufferSize;
        EXPECT_EQ(table.deviceName(0), fits ? name.substr(0, StoredValueLength) : "");
        EXPECT_EQ(table.deviceAddress(0), fits ? "192.168.1.20" : "0.0.0.0");
    }
}

TEST(EncodeDeviceReply, MatchesTheKnownRoofApReplyLayout) {
    const Datagram expected = {0x01, 0x00, 0x00, 0x17, 0x0C, 0x00, 0x07, 'R', 'o', 'o', 'f', '-', 'A', 'P', 0x02,
                               0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01, 0x14};
    EXPECT_EQ(encodeDeviceReply("Roof-AP", {192, 168, 1, 20}), expected);
}

TEST(ParseHexDatagram, AcceptsSeparatorsAndBothCases) {
    EXPECT_EQ(parseHexDatagram("01:00 00 0aFf"), (Datagram{0x01, 0x00, 0x00, 0x0A, 0xFF}));
    EXPECT_EQ(parseHexDatagram(""), Datagram{});
    EXPECT_EQ(parseHexDatagram(std::string(2 * MaxDatagramLength, 'a'))->size(), MaxDatagramLength);
    EXPECT_FALSE(parseHexDatagram(std::string(2 * MaxDatagramLength + 2, 'a')));
    EXPECT_FALSE(parseHexDatagram("0 1"));
}

TEST(GeneratedDevices, HaveDistinctAddressesAcrossTheWholeRange) {
    std::set<Ipv4Address> seen;
    for (std::uint32_t index = 1; index <= MaxSimulatedReplies; ++index) {
        ASSERT_TRUE(seen.insert(generatedDeviceAddress(index)).second) << index;
    }
    EXPECT_EQ(generatedDeviceName(7), "Sim-AP-0007");
    EXPECT_EQ(generatedDeviceName(12345), "Sim-AP-12345");
}

TEST(SocketErrorText, NamesTheNumberAndTheDescriptionWithAFullStop) {
    EXPECT_EQ(socketErrorText(SocketError("sendmsg", ENETUNREACH)), "Socket Error # 101\nNetwork is unreachable.");
    EXPECT_EQ(socketErrorText(SocketError("recv", EMSGSIZE)), "Socket Error # 90\nMessage too long.");
    EXPECT_EQ(socketErrorText(SocketError("bind", EADDRINUSE)), "Socket Error # 98\nAddress already in use.");
    EXPECT_EQ(socketErrorText(SocketError("socket", EMFILE)), "Cannot allocate socket.");
}

TEST(ProgressLine, ClearingTextBlanksTheWholeLineAndReturnsToItsStart) {
    EXPECT_EQ(ProgressLine::clearingText(), "\r" + std::string(ProgressLine::Text.size(), ' ') + "\r");
}

TEST(ProgressLine, ShowsTheLineWhileSearchingAndBlanksItHoweverTheSearchEnds) {
    using Ending = void (*)(ProgressLine&);
    const std::pair<const char*, Ending> endings[] = {
        {"finished", [](ProgressLine& line) { line.searchFinished(DeviceTable{}); }},
        {"failed", [](ProgressLine& line) { line.searchFailed(DeviceTable{}, SocketError("recv", EIO)); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        CapturePipe pipe;
        ProgressLine line(pipe.writeFd());
        line.searchStarted();
        EXPECT_EQ(pipe.take(), ProgressLine::Text);
        end(line);
        EXPECT_EQ(pipe.take(), ProgressLine::clearingText());
        end(line);
        EXPECT_EQ(pipe.take(), "") << "blanked twice";
    }
}

// What a stop signal's handler calls: it blanks the line only while one shows.
TEST(ProgressLine, ClearShownLineBlanksOnlyAShownLine) {
    CapturePipe pipe;
    {
        ProgressLine line(pipe.writeFd());
        ProgressLine::clearShownLine();
        EXPECT_EQ(pipe.take(), "") << "before the search";
        line.searchStarted();
        pipe.take();
        ProgressLine::clearShownLine();
        EXPECT_EQ(pipe.take(), ProgressLine::clearingText()) << "while searching";
        line.searchFinished(DeviceTable{});
        pipe.take();
        ProgressLine::clearShownLine();
        EXPECT_EQ(pipe.take(), "") << "after the search";
        line.searchStarted();
        pipe.take();
    }
    EXPECT_EQ(pipe.take(), ProgressLine::clearingText()) << "blanked as its ProgressLine goes";
    ProgressLine::clearShownLine();
    EXPECT_EQ(pipe.take(), "") << "after its ProgressLine has gone";
}

class StopSignalTest : public ::testing::TestWithParam<int> {};

// The child's stderr ends with the line and its blanking, and the signal
// itself ends the child, as the shell expects of a stopped program.
TEST_P(StopSignalTest, BlanksTheShownLineAndDiesOfTheSignal) {
    const int signal = GetParam();
    const std::string shownThenBlanked =
        "Searching for devices\\.\\.\\.\r {" + std::to_string(ProgressLine::Text.size()) + "}\r$";
    EXPECT_EXIT(
        {
            ProgressLine::clearOnStopSignals();
            ProgressLine line(STDERR_FILENO);
            line.searchStarted();
            std::raise(signal);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(signal), shownThenBlanked);
}

// nohup and background jobs start a program with the signal ignored; it must stay so.
TEST_P(StopSignalTest, LeavesAnIgnoredSignalIgnored) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            std::signal(signal, SIG_IGN);
            ProgressLine::clearOnStopSignals();
            ProgressLine line(STDERR_FILENO);
            line.searchStarted();
            std::raise(signal);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "Sigint" : "Sigterm"); });

struct WriteCase {
    const char* name;
    const char* path;
    int flags;
    int errnum;  // 0: everything written
};

TEST(WriteFully, GivesTheErrnoOfTheWriteThatFailed) {
    const WriteCase cases[] = {
        {"null device", "/dev/null", O_WRONLY, 0},
        {"full device", "/dev/full", O_WRONLY, ENOSPC},
        {"opened for reading only", "/dev/null", O_RDONLY, EBADF},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::open(c.path, c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(writeFully(fd, "ready 127.0.0.1:10001\n"), c.errnum);
        ::close(fd);
    }
}

TEST(WriteFully, WritesEverythingIntoAPipe) {
    CapturePipe pipe;
    const std::string text(3000, 'x');
    EXPECT_EQ(writeFully(pipe.writeFd(), text), 0);
    EXPECT_EQ(pipe.take(), text);
}

TEST(WriteErrorText, NamesTheProgramAndTheSystemDescription) {
    EXPECT_EQ(writeErrorText("lumivex-discover", ENOSPC), "lumivex-discover: write error: No space left on device\n");
    EXPECT_EQ(writeErrorText("lumivex-sim", EPIPE), "lumivex-sim: write error: Broken pipe\n");
}

}  // namespace
}  // namespace lumivex
