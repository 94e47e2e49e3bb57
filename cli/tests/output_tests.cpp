#include "cli/output.h"

#include "test_support/captured_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using cli::Progress;

struct ProgressCase {
    const char *name;
    Progress progress;
    std::string standardError;
};

// Each line reaches standard output whole; the progress text shows the
// test that runs, and is gone (transient) or on a line of its own (lines)
// before anything else can be written after it.
TEST(StandardOutputSink, WritesTheLinesAndTheProgressOfEachMode) {
    const ProgressCase cases[] = {
        {"none", Progress::none, ""},
        {"transient", Progress::transient,
         "[1/2] Starting 5 loop DACDirect Test ...\r\033[K"
         "[2/2] Starting 5 loop C3 get-scan Test ...\r\033[K"},
        {"lines", Progress::lines,
         "[1/2] Starting 5 loop DACDirect Test ...\n"
         "[2/2] Starting 5 loop C3 get-scan Test ...\n"},
    };
    for (const ProgressCase &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedStream output(stdout);
        CapturedStream error(stderr);
        cli::LineStream lines(stdout, false);
        cli::StandardOutputSink sink(lines, c.progress, 2);
        sink.AddLine("Starting 5 loop DACDirect Test");
        sink.AddLine("errors: 0");
        sink.AddLine("Starting 5 loop C3 get-scan Test");
        sink.ClearProgress();
        const std::string errorText = error.Text();
        EXPECT_EQ(output.Text(), "Starting 5 loop DACDirect Test\nerrors: 0\n"
                                 "Starting 5 loop C3 get-scan Test\n");
        EXPECT_EQ(errorText, c.standardError);
    }
}

TEST(WriteError, EscapesWhatATerminalWouldActOn) {
    CapturedStream error(stderr);
    cli::WriteError("unknown option '--\x1b]0;x\a\r'");
    EXPECT_EQ(error.Text(), "unknown option '--\\x1b]0;x\\x07\\r'\n");
}

} // namespace
