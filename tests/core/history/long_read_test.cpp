#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "history/file_history.h"
#include "history/revision_reading.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using file_history::FileHistorySession;
using revision_reading::RevisionReadingQuery;

// Reads of file histories, blame and comparisons may need far longer than a short command on
// a large repository before git prints anything. The runner's ordinary time-out here stands
// for the 30 s one, and the stand-in's silence for git's 35 s without a byte; the long-read
// allowance stays large, so no machine is slow enough to reach it.
constexpr auto ordinary_timeout = 100ms;
constexpr std::string_view silence_seconds = "0.4";

// A git that stays silent first, then does the real work: `prelude` runs before git.
std::filesystem::path slow_git(const test::TempDir& dir, std::string_view prelude) {
    const std::string git = command::GitCommandRunner::default_runner().executable().string();
    return test::write_script(dir, "git", std::string(prelude) + "\nexec '" + git + "' \"$@\"\n");
}

// A file renamed once, changed in the working tree, and a second commit to compare against.
struct Fixture {
    test::TempRepo repo;
    std::string first;
    std::string renamed;
    Fixture() {
        first = repo.commit_file("old.txt", "one\ntwo\nthree\n", "Add");
        repo.git({"mv", "old.txt", "new.txt"});
        repo.commit_all("Rename");
        renamed = repo.commit_file("new.txt", "one\n2\nthree\nfour\n", "Change");
        repo.write("new.txt", "one\n2\nthree\nfour\nfive\n");
    }
};

std::shared_ptr<FileHistorySession> file_session(const command::GitCommandRunner& runner,
                                                 const Fixture& fixture, bool at_head) {
    auto created = FileHistorySession::create(runner, fixture.repo.path(), "new.txt",
                                              fixture.renamed, at_head, true, false);
    EXPECT_TRUE(created) << created.error();
    return created ? *created : nullptr;
}

using Read = std::function<Result<void>(const command::GitCommandRunner&, const Fixture&)>;

struct ReadCase {
    const char* name;
    Read read;
};

template <class T>
Result<void> done(const Result<T>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return {};
}

const std::vector<ReadCase>& read_cases() {
    static const std::vector<ReadCase> cases = {
        {"file history page",
         [](const auto& runner, const Fixture& fixture) {
             return done(file_session(runner, fixture, true)->history_page(10));
         }},
        {"rename scan of a commit diff",
         [](const auto& runner, const Fixture& fixture) {
             return done(file_session(runner, fixture, true)->commit_diff(fixture.first, 65536));
         }},
        {"blame of the commit",
         [](const auto& runner, const Fixture& fixture) {
             return done(file_session(runner, fixture, false)->blame());
         }},
        {"blame of the working file",
         [](const auto& runner, const Fixture& fixture) {
             return done(file_session(runner, fixture, true)->blame());
         }},
        {"blame with local changes",
         [](const auto& runner, const Fixture& fixture) {
             return done(file_session(runner, fixture, true)->blame_with_local_changes());
         }},
        {"line history page",
         [](const auto& runner, const Fixture& fixture) -> Result<void> {
             RevisionReadingQuery query(runner, fixture.repo.path());
             auto session = query.line_history(fixture.renamed, "new.txt", 1, 2);
             if (!session) {
                 return std::unexpected(session.error());
             }
             return done((*session)->query()->page(0, 10));
         }},
        {"comparison and its file diff",
         [](const auto& runner, const Fixture& fixture) -> Result<void> {
             RevisionReadingQuery query(runner, fixture.repo.path());
             auto comparison = query.compare(fixture.first, fixture.renamed);
             if (!comparison) {
                 return std::unexpected(comparison.error());
             }
             return done((*comparison)->query()->diff(0, 65536));
         }},
    };
    return cases;
}

TEST(LongReads, SucceedWhenGitIsSilentLongerThanTheOrdinaryTimeOut) {
    const Fixture fixture;
    test::TempDir dir;
    const auto runner = test::runner_for(slow_git(dir, "sleep " + std::string(silence_seconds)))
                            .with_timeouts(ordinary_timeout, std::chrono::minutes(10));
    for (const ReadCase& row : read_cases()) {
        SCOPED_TRACE(row.name);
        auto read = row.read(runner, fixture);
        EXPECT_TRUE(read) << read.error();
    }
}

TEST(LongReads, TimeOutWhenGitStaysSilentForTheLongReadAllowance) {
    const Fixture fixture;
    test::TempDir dir;
    const auto runner = test::runner_for(slow_git(dir, "exec sleep 600"))
                            .with_timeouts(ordinary_timeout, std::chrono::milliseconds(300));
    for (const ReadCase& row : read_cases()) {
        SCOPED_TRACE(row.name);
        auto read = row.read(runner, fixture);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is<GitCoreError::CommandTimedOut>()) << read.error();
    }
}

TEST(LongReads, CancelEndsASilentRead) {
    const Fixture fixture;
    test::TempDir dir;
    const std::filesystem::path started = dir / "started";
    // Only the log hangs, so that the line history's commit is resolved first.
    const auto runner = test::runner_for(
        slow_git(dir, "for argument; do\n  if [ \"$argument\" = log ]; then touch '" +
                          started.string() + "'; exec sleep 600; fi\ndone"));
    const std::vector<std::pair<const char*, std::function<Result<void>()>>> rows = {
        {"file history page",
         [&, session = file_session(runner, fixture, true)]() -> Result<void> {
             auto cancel = std::async(std::launch::async, [&] {
                 if (test::eventually([&] { return std::filesystem::exists(started); })) {
                     session->cancel();
                 }
             });
             return done(session->history_page(10));
         }},
        {"line history page",
         [&]() -> Result<void> {
             RevisionReadingQuery query(runner, fixture.repo.path());
             auto session = query.line_history(fixture.renamed, "new.txt", 1, 2);
             if (!session) {
                 return std::unexpected(session.error());
             }
             auto pages = (*session)->query();
             auto cancel = std::async(std::launch::async, [&] {
                 if (test::eventually([&] { return std::filesystem::exists(started); })) {
                     pages->cancel();
                 }
             });
             return done(pages->page(0, 10));
         }},
    };
    for (const auto& [name, read] : rows) {
        SCOPED_TRACE(name);
        std::filesystem::remove(started);
        auto result = read();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is<GitCoreError::CommandCancelled>()) << result.error();
    }
}

}  // namespace
}  // namespace corvane::core
