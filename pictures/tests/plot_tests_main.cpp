#include <QGuiApplication>

#include <gtest/gtest.h>

// The pictures are drawn more than once, so the program keeps one
// application object for all of them, on the offscreen platform.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
