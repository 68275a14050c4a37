/*
 * Prepares the private test environment before any GoogleTest case runs.
 */
#include <gtest/gtest.h>

#include "support/test_environment.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    corvane::test::prepare_test_environment();
    return RUN_ALL_TESTS();
}
