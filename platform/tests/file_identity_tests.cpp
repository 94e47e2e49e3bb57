/*
 * Checks the SHA-256 digest and the version read from a file. The fixture gives each test an empty
 * folder, and FileHolding writes the bytes of a case into one file there. What cannot be read must
 * come back as an empty optional.
 */
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileIdentityTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("platform-file-identity-" +
                  std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that ended before TearDown may have left files here.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path FileHolding(const std::string &contents) const {
        const fs::path file = folder / "contents.bin";
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before its path is returned. Binary mode keeps Windows from writing a newline as two
        // bytes.
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

    fs::path folder;
};

struct DigestCase {
    const char *what;
    std::string contents;
    const char *sha256;
};

// The standard test vectors; a million bytes take several pieces, the last
// one short.
TEST_F(FileIdentityTest, Sha256OfTheStandardVectors) {
    const DigestCase cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million 'a'", std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const DigestCase &digestCase : cases) {
        const auto digest = platform::FileSha256(FileHolding(digestCase.contents));
        ASSERT_TRUE(digest.has_value()) << digestCase.what;
        EXPECT_EQ(platform::HexDigits(*digest), digestCase.sha256) << digestCase.what;
    }
}

TEST_F(FileIdentityTest, NoSha256OfWhatCannotBeRead) {
    EXPECT_FALSE(platform::FileSha256(folder / "missing").has_value());
    // A folder exists but holds no bytes to read; it must not give the digest of empty input.
    EXPECT_FALSE(platform::FileSha256(folder).has_value());
}

TEST_F(FileIdentityTest, NoVersionWithoutAVersionResource) {
    EXPECT_FALSE(platform::FileVersion(FileHolding("no resource here")).has_value());
    EXPECT_FALSE(platform::FileVersion(folder / "missing").has_value());
}

#ifdef _WIN32
// The simulated device library carries the project's version.
TEST(FileVersion, IsTheVersionResourcesFileVersion) {
    EXPECT_EQ(platform::FileVersion(OSTREL_SIMULATED_LIBRARY), OSTREL_VERSION ".0");
}
#endif

} // namespace
