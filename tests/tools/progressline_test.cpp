// SPDX-License-Identifier: MIT
// The progress line on stderr: shown while a search runs, blanked however it ends.
#include "capturepipe.h"
#include "devicetable.h"
#include "progressline.h"
#include "socketerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

namespace lumivex {
namespace {

using testing::CapturePipe;

// Carriage return, as many spaces as the progress text has characters, and carriage return again,
// so the cursor ends where the text began.
TEST(ProgressLine, ClearingTextBlanksTheWholeLineAndReturnsToItsStart) {
    EXPECT_EQ(ProgressLine::clearingText(), "\r" + std::string(ProgressLine::Text.size(), ' ') + "\r");
}

TEST(ProgressLine, ShowsTheLineWhileSearchingAndBlanksItHoweverTheSearchEnds) {
    using Ending = void (*)(ProgressLine&);
    // Captureless lambdas convert to the function pointer Ending, so both ways a search ends run
    // through one loop.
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
        // A second ending writes nothing: the line is blanked only while it shows.
        end(line);
        EXPECT_EQ(pipe.take(), "") << "blanked twice";
    }
}

// What a stop signal's handler calls: it blanks the line only while one shows.
TEST(ProgressLine, ClearShownLineBlanksOnlyAShownLine) {
    CapturePipe pipe;
    {
        ProgressLine line(pipe.writeFd());
        // Static, so it needs no ProgressLine at hand; with no search started it writes nothing.
        ProgressLine::clearShownLine();
        EXPECT_EQ(pipe.take(), "") << "before the search";
        line.searchStarted();
        pipe.take();
        // While the progress text shows, the call blanks it.
        ProgressLine::clearShownLine();
        EXPECT_EQ(pipe.take(), ProgressLine::clearingText()) << "while searching";
        line.searchFinished(DeviceTable{});
        pipe.take();
        ProgressLine::clearShownLine();
        EXPECT_EQ(pipe.take(), "") << "after the search";
        line.searchStarted();
        pipe.take();
    }
    // Destroying a ProgressLine whose text still shows blanks it.
    EXPECT_EQ(pipe.take(), ProgressLine::clearingText()) << "blanked as its ProgressLine goes";
    ProgressLine::clearShownLine();
    // With its ProgressLine gone, the call has nothing shown and writes nothing.
    EXPECT_EQ(pipe.take(), "") << "after its ProgressLine has gone";
}

}  // namespace
}  // namespace lumivex
