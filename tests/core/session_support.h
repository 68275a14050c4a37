#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/command.h"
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

// A session whose git runs may take as long as CTest lets the test run: for tests that read
// large data, whose verdict must not depend on the core's own time-outs on a slow, busy machine.
inline std::shared_ptr<core::repository::Repository> open_patient_session(
    const std::filesystem::path& path) {
    auto opened = core::repository::Repository::open_with_runner(
        path,
        core::command::GitCommandRunner::default_runner().with_timeouts(std::chrono::hours(1)));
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
