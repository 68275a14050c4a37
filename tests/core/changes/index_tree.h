#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "changes/status_index.h"
#include "git/command.h"
#include "git/status_request.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::test {

inline void set_modified(const std::filesystem::path& path, std::time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Writes `count` files, `per_directory` in each folder "d<n>", dated well before now, so that
// an index written afterwards holds them as not racily clean.
inline std::vector<std::string> write_aged_tree(const std::filesystem::path& root,
                                                std::size_t count, std::size_t per_directory) {
    const std::time_t past = std::time(nullptr) - 1000;
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string relative =
            "d" + std::to_string(index / per_directory) + "/f" + std::to_string(index) + ".txt";
        write_file(root / relative, "file " + std::to_string(index) + "\n");
        set_modified(root / relative, past);
        paths.push_back(relative);
    }
    return paths;
}

// A committed repository of aged files.
inline void commit_aged_tree(const TempRepo& repo, std::size_t count, std::size_t per_directory) {
    write_aged_tree(repo.path(), count, per_directory);
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "tree"});
}

inline std::shared_ptr<core::status_request::StatusRequest> long_request() {
    return std::make_shared<core::status_request::StatusRequest>(std::chrono::minutes(5),
                                                                 "git status");
}

// How many entries of an index file carry the assume-valid flag.
inline std::size_t assume_valid_count(const std::string& bytes) {
    const auto entries = core::status_index::parse_index_file(bytes);
    std::size_t count = 0;
    for (const auto& entry : entries.value()) {
        count += (core::status_index::read_u16(bytes, entry.entry_start + 60) & 0x8000) != 0;
    }
    return count;
}

}  // namespace corvane::test
