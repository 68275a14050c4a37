#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "support/test_environment.h"

// The application's tests run the real widgets headless; CTest's discovery runs this program
// without the test environment, so the offscreen platform is the default here.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    corvane::test::prepare_test_environment();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    return RUN_ALL_TESTS();
}
