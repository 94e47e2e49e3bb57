#include "ui/Toolkit.h"
#include "ui/win32/tests/Win32Driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void NoDisplay(std::string_view detail) {
    std::fprintf(stderr, "no desktop to show windows on (%.*s)\n", static_cast<int>(detail.size()),
                 detail.data());
    std::exit(EXIT_FAILURE);
}

} // namespace

// Listing the tests needs no desktop, so the build can list them anywhere.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    ui_test::UseOwnDesktop();
    const auto application = ui::OpenApplication(argc, argv, NoDisplay);
    return RUN_ALL_TESTS();
}
