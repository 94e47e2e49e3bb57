/*
 * Checks what is recorded about a library file and the settings file beside it. The fixture gives
 * each test a fresh folder, named after the test, and removes it afterwards. IdentityOf is tested
 * directly; the later tests go through LibraryAsLoaded, whose results are put in a RunDescription
 * that ContextOfThisRun turns into the context. A library must be loaded before its file is
 * changed, since later checks measure against that first reading.
 */
#include "exports/library_identity.h"
#include "exports/run_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The SHA-256 of the three bytes abc, which the digest checks below rely on.
constexpr const char *kAbcSha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class LibraryIdentityTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("report-library-identity-" +
                  std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that ended before TearDown may have left files here, and they would mix with this
        // run's.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A file holding `contents`, last written at 2026-12-15 21:04:05 UTC.
    fs::path KnownFile(const std::string &name, const std::string &contents) const {
        const fs::path file = folder / name;
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before the time is set; a later write would replace that time.
        std::ofstream(file, std::ios::binary) << contents;
        // The 250 ms must not show: the time expected of IdentityOf is 21:04:05Z.
        const auto written =
            std::chrono::sys_days{std::chrono::year(2026) / 12 / 15} + 21h + 4min + 5s + 250ms;
        fs::last_write_time(file, std::chrono::file_clock::from_sys(written));
        return file;
    }

    fs::path folder;
};

TEST_F(LibraryIdentityTest, OfAKnownFile) {
    const fs::path file = KnownFile("libkorvan.so.1", "abc");
    const exports::LibraryIdentity identity = exports::IdentityOf(file);
    EXPECT_EQ(identity.path, file);
    EXPECT_EQ(identity.size, 3u);
    EXPECT_EQ(identity.modified, "2026-12-15T21:04:05Z");
    EXPECT_EQ(identity.sha256, kAbcSha256);
    EXPECT_EQ(identity.fileVersion, std::nullopt) << "a file without a version resource";
}

// What can be had is kept, the rest left empty; nothing is thrown.
TEST_F(LibraryIdentityTest, OfWhatCannotBeReadKeepsWhatCanBeHad) {
    const exports::LibraryIdentity missing = exports::IdentityOf(folder / "gone.so");
    EXPECT_EQ(missing.path, folder / "gone.so");
    EXPECT_EQ(missing.size, std::nullopt);
    EXPECT_EQ(missing.modified, "");
    EXPECT_EQ(missing.sha256, "");

    // A folder has a modification time but no bytes to hash, so one field is filled and the other
    // stays empty.
    const exports::LibraryIdentity ofAFolder = exports::IdentityOf(folder);
    EXPECT_EQ(ofAFolder.sha256, "");
    EXPECT_NE(ofAFolder.modified, "");
}

// Two libraries compared: each with its side and its own identity, the
// first one's path where exports have always named the library.
TEST_F(LibraryIdentityTest, ContextHoldsEachLibraryUsed) {
    exports::RunDescription run;
    std::ofstream(folder / "b.so", std::ios::binary) << "bb";
    // The folder sub is never made, yet the second path must come out as b.so in the fixture's
    // folder, with its size of 2.
    run.libraries = {exports::LibraryAsLoaded("A", KnownFile("a.so", "abc")),
                     exports::LibraryAsLoaded("B", folder / "sub" / ".." / "b.so")};
    const exports::RunContext context = exports::ContextOfThisRun(run, "ostrel-speedtest-cli");
    EXPECT_EQ(context.deviceLibrary, (folder / "a.so").string());
    ASSERT_EQ(context.deviceLibraries.size(), 2u);
    EXPECT_EQ(context.deviceLibraries[0].side, "A");
    EXPECT_EQ(context.deviceLibraries[0].identity.sha256, kAbcSha256);
    EXPECT_EQ(context.deviceLibraries[1].side, "B");
    EXPECT_EQ(context.deviceLibraries[1].identity.path, folder / "b.so");
    EXPECT_EQ(context.deviceLibraries[1].identity.size, 2u);
    EXPECT_FALSE(context.simulatorSettings.has_value()) << "neither is the shipped simulator";
}

// The identity is the file's when it was loaded: a file written during the
// runs is said to have changed, and the context keeps the identity read
// at load.
TEST_F(LibraryIdentityTest, IsReadAtLoadAndAChangeIsSeen) {
    exports::RunDescription run;
    run.libraries = {exports::LibraryAsLoaded("", KnownFile("a.so", "abc"))};
    EXPECT_FALSE(exports::ChangedSinceLoaded(run.libraries[0]));

    // The size stays 3, so a check of the size alone would miss this change.
    std::ofstream(folder / "a.so", std::ios::binary) << "abd";
    EXPECT_TRUE(exports::ChangedSinceLoaded(run.libraries[0])) << "same size, other bytes";
    std::ofstream(folder / "a.so", std::ios::binary) << "abcd";
    EXPECT_TRUE(exports::ChangedSinceLoaded(run.libraries[0])) << "another size";

    // The file holds abcd by now; the digest of abc below shows that the context takes the stored
    // identity and does not read the file again.
    const exports::RunContext context = exports::ContextOfThisRun(run, "ostrel-speedtest-cli");
    ASSERT_EQ(context.deviceLibraries.size(), 1u);
    EXPECT_EQ(context.deviceLibraries[0].identity.sha256, kAbcSha256);
}

// Only a settings file that the simulator reads is listed: a regular file
// of at most 64 KiB beside the library.
TEST_F(LibraryIdentityTest, ListsOnlyASettingsFileTheSimulatorReads) {
    const fs::path library = KnownFile("libkorvan.so.1", "abc");
    const fs::path settings = folder / "korvan-sim.ini";
    struct Case {
        const char *what;
        std::uintmax_t size; // of a regular file; 0: a folder of that name
        bool listed;
    };
    // The sizes sit on both sides of the limit. 4 GiB is 2 to the power 32, so a size cut to 32
    // bits would be 0 and wrongly pass as small.
    const Case cases[] = {
        {"a few lines", 40, true},
        {"exactly 64 KiB", 65536, true},
        {"one byte larger", 65537, false},
        {"a large sparse file", std::uintmax_t{4} << 30, false},
        {"a folder", 0, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // The case before may have left a file or a folder, and either would be in the way of the
        // other kind.
        fs::remove_all(settings);
        if (each.size == 0) {
            fs::create_directory(settings);
        } else {
            std::ofstream(settings, std::ios::binary) << "KORVAN_SIM_LATENCY=1ms\n";
            // Cuts or extends the 23 bytes just written to the exact size; the 40-byte case gains
            // 17 zero bytes.
            fs::resize_file(settings, each.size);
        }
        const exports::LibraryUsed used = exports::LibraryAsLoaded("", library);
        ASSERT_EQ(used.settingsFile.has_value(), each.listed);
        if (each.listed) {
            EXPECT_EQ(used.settingsFile->path, settings);
            EXPECT_EQ(used.settingsFile->size, each.size);
        }
    }
    fs::remove_all(settings);
    EXPECT_FALSE(exports::LibraryAsLoaded("", library).settingsFile.has_value()) << "none there";
}

} // namespace
