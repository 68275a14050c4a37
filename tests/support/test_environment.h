#pragma once

#include <filesystem>

namespace corvane::test {

// Gives the test process (and every git it starts) a private HOME with a known git
// configuration, so that the developer's own settings cannot change what tests see, and a
// temporary folder of its own (TMPDIR) that holds everything the process makes there. That
// folder is removed when the process ends, and, locked while the process lives, by the next
// test process or the suite's clean-up when the process was killed.
void prepare_test_environment();

// Removes the temporary folders in `parent` that test processes which are gone left behind.
void remove_abandoned_test_folders(const std::filesystem::path& parent);

// The private HOME made by prepare_test_environment.
const std::filesystem::path& test_home();

}  // namespace corvane::test
