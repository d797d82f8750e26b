// SPDX-License-Identifier: MIT
#include "capturepipe.h"
#include "casename.h"
#include "deviceoutput.h"
#include "discoveryrun.h"
#include "progressline.h"
#include "testbytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace lumivex {
namespace {

using testing::CapturePipe;

// The first field of each entry is the index an Arrival names, so Arrivals with 2 point at eth0
// and those with 0 at no interface at all.
const InterfaceList Interfaces = {{1, "lo", {{{127, 0, 0, 1}, {255, 0, 0, 0}}}},
                                  {2, "eth0", {{{10, 77, 1, 1}, {255, 255, 255, 0}}}}};

// One name holds a comma and quotes and one starts with '='. The tests require only that the
// streamed text and the table text agree on them.
const std::vector<Datagram> Replies = {
    encodeDeviceReply("Roof-AP", {10, 77, 1, 20}),
    encodeDeviceReply("Barn,\"2\"", {192, 168, 1, 7}),
    encodeDeviceReply("=Gate", {10, 77, 1, 30}),
};
// How each of Replies arrives, by index.
const std::vector<Arrival> Arrivals = {
    {2, {10, 77, 1, 20}, 10001, {}},
    {0, {}, 0, {}},
    {2, {10, 77, 1, 99}, 40000, {}},
};

struct FormatCase : testing::NamedCase {
    OutputFormat format;
};

class DeviceStreamTest : public ::testing::TestWithParam<FormatCase> {};

// Each device is out the moment it is stored, before the run goes on; all of
// it together is what a run without streaming prints at its end.
TEST_P(DeviceStreamTest, WritesEachNewDeviceAtOnceAndTheWholeIsTheTablesOutput) {
    const OutputFormat format = GetParam().format;
    CapturePipe out;
    ProgressLine progress(ProgressLine::NoProgress);
    // The callback is how the stream reads the interface list; here every read gives the same two
    // entries.
    DeviceStream stream(out.writeFd(), format, progress, [] { return Interfaces; });
    DeviceTable table;
    DiscoveryRun run(table, stream);
    run.start();
    std::string printed = out.take();
    EXPECT_EQ(printed, outputHeader(format)) << "the header before any device";
    // The request goes out at 0 ms, so the replies at 10, 110 and 210 ms all come before the ticks
    // at 5000 and 10000 ms.
    run.requestSent(Millis{0});
    Millis now{10};
    for (std::size_t n = 0; n < Replies.size(); ++n) {
        run.datagramReceived(Replies[n], now, Arrivals[n]);
        const std::string line = out.take();
        EXPECT_EQ(line, outputDevice(format, table, n, Interfaces)) << "device " << n;
        printed += line;
        // The same datagram with the same arrival is a repeat, so the table stores nothing and the
        // stream prints nothing.
        run.datagramReceived(Replies[n], now, Arrivals[n]);
        EXPECT_EQ(out.take(), "") << "a repeated reply is no new device";
        now += Millis{100};
    }
    // Two ticks end the run, and ending must add no output, so the lines streamed one by one must
    // add up to outputTable exactly.
    run.tick(Millis{5000});
    run.tick(Millis{10000});
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(printed, outputTable(format, table, Interfaces));
}

INSTANTIATE_TEST_SUITE_P(Formats, DeviceStreamTest,
                         ::testing::Values(FormatCase{"Lines", OutputFormat::Lines},
                                           FormatCase{"JsonLines", OutputFormat::JsonLines},
                                           FormatCase{"Csv", OutputFormat::Csv}),
                         testing::CaseName());

TEST(OutputTable, IsTheFormatsOwnTableText) {
    const DeviceTable table = testing::tableOf(Replies, Arrivals);
    EXPECT_EQ(outputTable(OutputFormat::Lines, table, Interfaces), deviceLines(table));
    EXPECT_EQ(outputTable(OutputFormat::Json, table, Interfaces), deviceTableJson(table, Interfaces));
    EXPECT_EQ(outputTable(OutputFormat::Csv, table, Interfaces), deviceTableCsv(table, Interfaces));
    EXPECT_EQ(outputTable(OutputFormat::JsonLines, table, Interfaces),
              deviceJsonLine(table, 0, Interfaces) + deviceJsonLine(table, 1, Interfaces) +
                  deviceJsonLine(table, 2, Interfaces));
    // With no devices JSON Lines gives nothing, but CSV still gives its header.
    EXPECT_EQ(outputTable(OutputFormat::JsonLines, DeviceTable{}, Interfaces), "");
    EXPECT_EQ(outputTable(OutputFormat::Csv, DeviceTable{}, Interfaces), CsvHeader);
}

// Read once when the search starts, and again only for an interface that
// list does not know: one that came up since.
TEST(DeviceStream, ReadsTheInterfacesAgainOnlyForOneNotKnown) {
    CapturePipe out;
    ProgressLine progress(ProgressLine::NoProgress);
    int reads = 0;
    // The first read gives only lo and every later one gives both, as if eth0 came up after the
    // search began.
    DeviceStream stream(out.writeFd(), OutputFormat::JsonLines, progress, [&reads] {
        ++reads;
        return reads == 1 ? InterfaceList{Interfaces[0]} : Interfaces;
    });
    DeviceTable table;
    DiscoveryRun run(table, stream);
    run.start();
    EXPECT_EQ(reads, 1);
    run.requestSent(Millis{0});
    // This reply arrives on index 0, which no list holds, so a new read could not help.
    run.datagramReceived(Replies[1], Millis{1}, Arrivals[1]);
    EXPECT_EQ(reads, 1) << "an interface not known at all (0) is no reason";
    // Index 2 is missing from the first list, so the list is read again and the device is written
    // with eth0.
    run.datagramReceived(Replies[0], Millis{2}, Arrivals[0]);
    EXPECT_EQ(reads, 2);
    EXPECT_NE(out.take().find("\"interface\": \"eth0\""), std::string::npos);
    run.datagramReceived(Replies[2], Millis{3}, Arrivals[2]);
    EXPECT_EQ(reads, 2) << "eth0 is known now";
}

struct FailingWrite : testing::NamedCase {
    OutputFormat format;
    bool inHeader;
};

class DeviceStreamWriteTest : public ::testing::TestWithParam<FailingWrite> {};

TEST_P(DeviceStreamWriteTest, AFailedWriteLeavesTheRunWithItsErrno) {
    // /dev/full refuses every write of one byte or more with ENOSPC. The header write fails only
    // where the case says inHeader, which is CSV alone here.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ProgressLine progress(ProgressLine::NoProgress);
    DeviceStream stream(full, GetParam().format, progress, [] { return Interfaces; });
    DeviceTable table;
    DiscoveryRun run(table, stream);
    try {
        run.start();
        EXPECT_FALSE(GetParam().inHeader) << "the header was written";
        run.requestSent(Millis{0});
        run.datagramReceived(Replies[0], Millis{1}, Arrivals[0]);
        ADD_FAILURE() << "the device was written";
    } catch (const WriteFailed& failed) {
        EXPECT_EQ(failed.errnum(), ENOSPC);
        // If the header failed, start threw before any device. Otherwise the table had stored the
        // device when its write threw.
        EXPECT_EQ(table.count(), GetParam().inHeader ? 0u : 1u);
    }
    ::close(full);
}

INSTANTIATE_TEST_SUITE_P(Formats, DeviceStreamWriteTest,
                         ::testing::Values(FailingWrite{"Lines", OutputFormat::Lines, false},
                                           FailingWrite{"JsonLines", OutputFormat::JsonLines, false},
                                           FailingWrite{"CsvHeader", OutputFormat::Csv, true}),
                         testing::CaseName());

// On a terminal the device must not land behind "Searching for devices...":
// the line is blanked before it and shown again after it.
TEST(DeviceStream, BlanksTheProgressLineAroundEachDevice) {
    CapturePipe out;
    // A second pipe takes the terminal's place, so the progress bytes are read apart from the
    // device output.
    CapturePipe terminal;
    ProgressLine progress(terminal.writeFd());
    DeviceStream stream(out.writeFd(), OutputFormat::Lines, progress, [] { return Interfaces; });
    DeviceTable table;
    DiscoveryRun run(table, stream);
    run.start();
    EXPECT_EQ(terminal.take(), ProgressLine::Text);
    run.requestSent(Millis{0});
    run.datagramReceived(Replies[0], Millis{1}, Arrivals[0]);
    // Storing a device clears the line, writes the device to out, then shows the text again.
    EXPECT_EQ(terminal.take(), std::string(ProgressLine::clearingText()) + std::string(ProgressLine::Text));
    EXPECT_EQ(out.take(), "Roof-AP 10.77.1.20\n");
    run.tick(Millis{5000});
    run.tick(Millis{10000});
    // At the end the line is cleared once more, with no text after it.
    EXPECT_EQ(terminal.take(), ProgressLine::clearingText());
}

}  // namespace
}  // namespace lumivex
