#pragma once

#include <filesystem>

namespace corvane::test {

struct LargeHistory {
    // A bare repository whose HEAD is refs/heads/main.
    std::filesystem::path path;
    // The file that main renames halfway through its history, by its first and last name.
    std::filesystem::path renamed_from;
    std::filesystem::path renamed_to;
};

// A long history of about 20,000 commits with many branches, merges and octopus merges,
// subjects holding separator bytes, a binary file and a rename. It is written through
// git fast-import once per build folder and shared by every test process after that.
const LargeHistory& large_history();

}  // namespace corvane::test
