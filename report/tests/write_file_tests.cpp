/*
 * Runs WriteFileAtomically in a real temporary folder and checks both outcomes: new contents in
 * place, or a WriteError naming the path while what was there stays. The fixture gives a test an
 * empty folder and removes it afterwards, so listing that folder reveals a part file left behind.
 * FailureOf turns the exception into text that the tests can compare.
 */
#include "report/write_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class WriteFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so that tests of this fixture running side by side in
        // separate processes do not share a folder.
        folder = fs::temp_directory_path() /
                 ("report-write-test-" +
                  std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left if it ended before TearDown.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string Contents(const fs::path &path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // The files in the folder: nothing is left beside the target.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // The text of the WriteError, or an empty string when the write succeeds; other exceptions
    // pass through and fail the test.
    static std::string FailureOf(const fs::path &path, std::string_view contents) {
        try {
            report::WriteFileAtomically(path, contents);
        } catch (const report::WriteError &error) {
            return error.what();
        }
        return "";
    }

    fs::path folder;
};

TEST_F(WriteFileTest, CreatesAndReplacesTheFileLeavingNothingBeside) {
    const fs::path path = folder / "out.json";
    report::WriteFileAtomically(path, "first");
    EXPECT_EQ(Contents(path), "first");
    // The length is given because a string made from the bare literal would end at the zero: 6 + 1
    // + 11 = 18 bytes.
    report::WriteFileAtomically(path, std::string("second\0with a zero", 18));
    EXPECT_EQ(Contents(path), std::string("second\0with a zero", 18));
    EXPECT_THAT(Files(), testing::ElementsAre("out.json"));
}

TEST_F(WriteFileTest, RefusesAFolderAndKeepsIt) {
    fs::create_directories(folder / "results");
    EXPECT_EQ(FailureOf(folder / "results", "x"),
              "cannot write '" + (folder / "results").string() + "': is a folder");
    EXPECT_TRUE(fs::is_directory(folder / "results"));
}

TEST_F(WriteFileTest, GivesThePathAndTheSystemsReason) {
    const fs::path path = folder / "no-such-folder" / "out.csv";
    EXPECT_THAT(FailureOf(path, "x"),
                testing::StartsWith("cannot write '" + path.string() + "': "));
#ifndef _WIN32
    EXPECT_THAT(FailureOf(path, "x"), HasSubstr("No such file or directory"));
#endif
}

#ifndef _WIN32
// A write that fails halfway (the file size limit stands in for a full
// disk) leaves the old file as it was and no part file.
TEST_F(WriteFileTest, AFailedWriteLeavesTheOldFile) {
    const fs::path path = folder / "out.json";
    report::WriteFileAtomically(path, "old contents");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignored so that a write past the limit returns an error; the signal's default action would
    // end the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The first 4096 bytes fit and the following write fails, so the part file already holds data
    // when the error comes.
    const std::string failure = FailureOf(path, std::string(100000, 'x'));
    // Restored before the checks, since the limit binds the whole process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(failure, "cannot write '" + path.string() + "': File too large");
    EXPECT_EQ(Contents(path), "old contents");
    EXPECT_THAT(Files(), testing::ElementsAre("out.json"));
}
#endif

} // namespace
