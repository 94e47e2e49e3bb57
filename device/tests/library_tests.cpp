// LoadDeviceLibrary against the simulated library, a library that lacks an
// operation, and files that are no device library at all. Each test runs in
// a process of its own: a loaded library stays for the process's life.
#include "device/korvan.h"
#include "device/library.h"

#include "test_support/text_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace {

// What loading `file` (and making it the one in use) says is wrong, or
// nothing when it loaded.
std::optional<std::string> ProblemLoading(const std::string &file) {
    const auto loaded = device::LoadDeviceLibraryFrom(file);
    return loaded ? std::nullopt : std::optional(loaded.Error().text);
}

using testing::AllOf;
using testing::HasSubstr;
using testing::Optional;

TEST(LoadDeviceLibrary, LoadsTheSimulatedLibraryAndItsOperationsReachIt) {
    EXPECT_EQ(ProblemLoading(OSTREL_SIMULATED_LIBRARY), std::nullopt);
    EXPECT_EQ(GetDevices(), 0u);
    EXPECT_EQ(ResolveDeviceIndex(ONLY_DEVICE), 0);
}

// A 32-bit Windows build also looks for the decorated names of a standard
// call, and names them.
#if defined(_WIN32) && !defined(_WIN64)
constexpr const char *kLacksReadAll =
    "DIO_ReadAll (tried DIO_ReadAll, _DIO_ReadAll@8, DIO_ReadAll@8).";
#else
constexpr const char *kLacksReadAll = "DIO_ReadAll.";
#endif

TEST(LoadDeviceLibrary, NamesTheFileAndEachOperationItLacks) {
    EXPECT_THAT(ProblemLoading(OSTREL_INCOMPLETE_LIBRARY),
                Optional(AllOf(HasSubstr("The device library "), HasSubstr(OSTREL_INCOMPLETE_NAME),
                               HasSubstr(std::string(" lacks 1 of the 14 operations that the "
                                                     "tool calls: ") +
                                         kLacksReadAll))));
}

// A library refused is left out whole: the operations still reach the one
// loaded before (the incomplete library would find no device).
TEST(LoadDeviceLibrary, ARefusedLibraryReplacesNoOperation) {
    ASSERT_EQ(ProblemLoading(OSTREL_SIMULATED_LIBRARY), std::nullopt);
    ASSERT_NE(ProblemLoading(OSTREL_INCOMPLETE_LIBRARY), std::nullopt);
    EXPECT_EQ(ResolveDeviceIndex(ONLY_DEVICE), 0);
}

// What an export records as the device library: the file of the last
// library loaded, which a refused one does not replace.
TEST(LoadedDeviceLibraryPath, IsTheFileOfTheLastLibraryLoaded) {
    EXPECT_EQ(device::LoadedDeviceLibraryPath(), std::nullopt);
    ASSERT_EQ(ProblemLoading(OSTREL_SIMULATED_LIBRARY), std::nullopt);
    ASSERT_NE(ProblemLoading(OSTREL_INCOMPLETE_LIBRARY), std::nullopt);
    const std::optional<std::filesystem::path> loaded = device::LoadedDeviceLibraryPath();
    ASSERT_NE(loaded, std::nullopt);
    EXPECT_TRUE(std::filesystem::equivalent(*loaded, OSTREL_SIMULATED_LIBRARY)) << *loaded;
}

// Two copies of the simulated library, each in a folder of its own (a
// copy, not a link: the system would take a link for the library already
// loaded). Each keeps its own device: the digital lines written through one
// are not what the other reads, and switching back finds them again.
TEST(UseDeviceLibrary, SwitchesBetweenTwoLoadedCopies) {
    namespace fs = std::filesystem;
    const fs::path scratch = OSTREL_TWO_COPIES_FOLDER;
    // Windows keeps a loaded library's file until the process ends, so the
    // copies of an earlier run may still be there: they go first. (Copying
    // over them instead fails with MinGW's library, whatever the options.)
    fs::remove_all(scratch);
    std::vector<device::DeviceLibrary> copies;
    for (const char *side : {"a", "b"}) {
        fs::create_directories(scratch / side);
        const fs::path copy = scratch / side / fs::path(OSTREL_SIMULATED_LIBRARY).filename();
        fs::copy_file(OSTREL_SIMULATED_LIBRARY, copy);
        auto opened = device::OpenDeviceLibrary(copy.string());
        ASSERT_TRUE(opened) << opened.Error().text;
        copies.push_back(*opened);
        EXPECT_TRUE(fs::equivalent(copies.back().File(), copy)) << copies.back().File();
    }
    EXPECT_EQ(device::LoadedDeviceLibraryPath(), std::nullopt) << "opening is not using";

    const std::uint8_t written[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t read[8] = {};
    device::UseDeviceLibrary(copies[0]);
    ASSERT_EQ(DIO_WriteAll(ONLY_DEVICE, written), 0u);
    device::UseDeviceLibrary(copies[1]);
    EXPECT_EQ(device::LoadedDeviceLibraryPath(), copies[1].File());
    ASSERT_EQ(DIO_ReadAll(ONLY_DEVICE, read), 0u);
    EXPECT_THAT(read, testing::Each(0)) << "the second copy's own lines";
    device::UseDeviceLibrary(copies[0]);
    ASSERT_EQ(DIO_ReadAll(ONLY_DEVICE, read), 0u);
    EXPECT_THAT(read, testing::ElementsAreArray(written));
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

struct UnloadableCase {
    const char *name;
    std::string file;
    bool searched; // a bare name, looked for in the folders
};

class LoadDeviceLibraryFails : public testing::TestWithParam<UnloadableCase> {};

// The problem names the file, gives the system's reason on a line of its
// own, and for a name that was looked for, says where.
TEST_P(LoadDeviceLibraryFails, NamesTheFileAndTheSystemsReason) {
    const std::string &file = GetParam().file;
    const std::optional<std::string> problem = ProblemLoading(file);
    ASSERT_NE(problem, std::nullopt);
    const std::vector<std::string> lines = TextLines(*problem);
    ASSERT_EQ(lines.size(), GetParam().searched ? 3u : 2u) << *problem;
    EXPECT_EQ(lines[0], "The device library " + file + " could not be loaded.");
    EXPECT_NE(lines[1], "");
    if (GetParam().searched) {
        EXPECT_THAT(lines[2], testing::StartsWith("Folders searched: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadDeviceLibraryFails,
    testing::Values(UnloadableCase{"NoFileAtThatPath", OSTREL_MISSING_LIBRARY, false},
                    UnloadableCase{"NoFileOfThatNameOnTheSearch", "libkorvan-not-there.so.1", true},
                    UnloadableCase{"NotALibrary", OSTREL_NOT_A_LIBRARY, false},
                    UnloadableCase{"AFolder", OSTREL_A_FOLDER, false}),
    [](const testing::TestParamInfo<UnloadableCase> &param) { return param.param.name; });

} // namespace
