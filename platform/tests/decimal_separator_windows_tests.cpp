#include "platform/decimal_separator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// On Windows the user's regional settings come from outside the process, so
// each case runs with the user's locale chosen for it beforehand (Wine takes
// it from LC_ALL; see CMakeLists.txt).
namespace {

TEST(UserDecimalSeparator, IsACommaWhereTheUsersLocaleHasOne) {
    EXPECT_EQ(platform::UserDecimalSeparator(), ",");
    // Reading the settings leaves the C library's own locale as it was.
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ".");
}

TEST(UserDecimalSeparator, IsAFullStopWhereTheUsersLocaleHasOne) {
    EXPECT_EQ(platform::UserDecimalSeparator(), ".");
}

} // namespace
