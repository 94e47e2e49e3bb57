// Two copies of the simulated library in one process, each in a folder of
// its own beside its own korvan-sim.ini, loaded through
// platform::SharedLibrary by their full paths: each runs with the settings
// of its folder. The copies are real copies of the built file: the system
// loader takes two names of one file (a link) for one library.
#include "device/korvan.h"
#include "platform/shared_library.h"
#include "test_support/captured_stream.h"
#include "test_support/text_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using DacDirectFunction = decltype(&DACDirect);
using std::chrono::milliseconds;

constexpr int kTimedCalls = 20;

// A copy of the built library in `folder`, with `settings` beside it.
fs::path CopyWithSettings(const fs::path &folder, const std::string &settings) {
    fs::create_directories(folder);
    const fs::path built = KORVAN_SIM_LIBRARY_FILE;
    const fs::path copy = folder / built.filename();
    fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
    std::ofstream(folder / "korvan-sim.ini", std::ios::binary) << settings;
    return copy;
}

// The time of kTimedCalls calls, after one that enumerates the devices.
std::chrono::steady_clock::duration TimeCalls(DacDirectFunction dacDirect) {
    EXPECT_EQ(dacDirect(ONLY_DEVICE, 0, 0), 0U);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimedCalls; ++i) {
        EXPECT_EQ(dacDirect(ONLY_DEVICE, 0, 0), 0U);
    }
    return std::chrono::steady_clock::now() - start;
}

TEST(TwoCopies, EachRunsWithTheSettingsBesideIt) {
    const fs::path root = fs::temp_directory_path() / "korvan-sim-two-copies";
    fs::remove_all(root);
    {
        const fs::path slowFile = CopyWithSettings(root / "slow", "KORVAN_SIM_LATENCY=1ms\n");
        const fs::path fastFile = CopyWithSettings(
            root / "fast", "# no time, every call traced\r\n"
                           "KORVAN_SIM_LATENCY = none\r\nKORVAN_SIM_TRACE = 1\r\n");
        std::string error;
        platform::SharedLibrary slow(slowFile.string(), error);
        ASSERT_TRUE(slow.IsOpen()) << error;
        platform::SharedLibrary fast(fastFile.string(), error);
        ASSERT_TRUE(fast.IsOpen()) << error;
        const auto slowDacDirect = reinterpret_cast<DacDirectFunction>(slow.Find("DACDirect"));
        const auto fastDacDirect = reinterpret_cast<DacDirectFunction>(fast.Find("DACDirect"));
        ASSERT_NE(slowDacDirect, nullptr);
        ASSERT_NE(fastDacDirect, nullptr);
        ASSERT_NE(slowDacDirect, fastDacDirect) << "one library, loaded once";

        CapturedStream standardError(stderr);
        const auto slowTime = TimeCalls(slowDacDirect);
        const auto fastTime = TimeCalls(fastDacDirect);
        const std::string trace = standardError.Text();

        // 1 ms per transfer, one transfer per call.
        EXPECT_GE(slowTime, milliseconds(kTimedCalls));
        EXPECT_LT(fastTime, milliseconds(kTimedCalls) / 2);
        // The fast copy's calls, its first one included, and none of the slow one's.
        EXPECT_EQ(TextLines(trace),
                  std::vector<std::string>(kTimedCalls + 1, "DACDirect(-3, 0, 0) -> 0"));
        // As the programs do: each copy keeps its simulator, which lives for
        // the process, where the leak checker still finds it.
        slow.KeepLoaded();
        fast.KeepLoaded();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
