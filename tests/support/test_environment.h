#pragma once

#include <filesystem>

namespace corvane::test {

// Gives the test process (and every git it starts) a private HOME with a known git
// configuration, so that the developer's own settings cannot change what tests see.
void prepare_test_environment();

// The private HOME made by prepare_test_environment.
const std::filesystem::path& test_home();

}  // namespace corvane::test
