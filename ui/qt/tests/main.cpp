#include <QApplication>

#include <gtest/gtest.h>

// The window needs an application object; listing the tests does not, so
// the build can list them where no display platform is set.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
