#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/history.h"
#include "repository/repository.h"

namespace corvane::test {

// A session on the repository at `path` with the default runner; null (and a failed
// expectation) when it does not open.
inline std::shared_ptr<core::repository::Repository> open_session(
    const std::filesystem::path& path) {
    auto opened = core::repository::Repository::open_with_default_runner(path);
    EXPECT_TRUE(opened) << opened.error();
    return opened ? *opened : nullptr;
}

inline std::vector<std::string> oids_of(const std::vector<core::history::CommitSummary>& commits) {
    std::vector<std::string> oids;
    for (const core::history::CommitSummary& commit : commits) {
        oids.push_back(commit.oid);
    }
    return oids;
}

}  // namespace corvane::test
