/*
 * Runs history, blame and diff reads against shell scripts that stand in for git and stay silent,
 * trickle their output or hang, then checks that each read succeeds, times out or is cancelled as
 * it should. A test builds a real repository, writes such a script into a temporary directory and
 * passes a runner for it to the reads. Tables of named lambdas hold the reads, so that one loop
 * covers them and a failure carries the row's name. In the cancel tests the script creates a
 * marker file, and a second thread waits for that file before it cancels.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/git_stand_in.h"
#include "history/file_history.h"
#include "history/revision_reading.h"
#include "repository/repository.h"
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
// Four times the ordinary time-out, so a git command held to 100 ms would fail before the script's
// 0.4 s are over. It is text because it is pasted into a shell script.
constexpr std::string_view silence_seconds = "0.4";

// A git that stays silent first, then does the real work: `prelude` runs before git.
std::filesystem::path slow_git(const test::TempDir& dir, std::string_view prelude) {
    // With `exec` the real git takes over the script's process, so its output and exit status
    // reach the runner directly. A prelude that itself ends in `exec` never gets to this line.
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
        // The rename gets a commit of its own with the content untouched, so the file has the same
        // three lines under both names.
        repo.git({"mv", "old.txt", "new.txt"});
        repo.commit_all("Rename");
        renamed = repo.commit_file("new.txt", "one\n2\nthree\nfour\n", "Change");
        // Left uncommitted: "five" exists only in the working tree, which gives the reads of the
        // working file something that no commit contains.
        repo.write("new.txt", "one\n2\nthree\nfour\nfive\n");
    }
};

std::shared_ptr<FileHistorySession> file_session(const command::GitCommandRunner& runner,
                                                 const Fixture& fixture, bool at_head) {
    auto created = FileHistorySession::create(runner, fixture.repo.path(), "new.txt",
                                              fixture.renamed, at_head, true, false);
    // The streamed error is evaluated only when the expectation fails, so error() is not called on
    // a successful result. ASSERT_TRUE cannot be used here, because it returns void from the
    // enclosing function.
    EXPECT_TRUE(created) << created.error();
    return created ? *created : nullptr;
}

using Read = std::function<Result<void>(const command::GitCommandRunner&, const Fixture&)>;

// One row of a read table; the name goes into the trace, so a failure inside the loop tells which
// read it came from.
struct ReadCase {
    const char* name;
    Read read;
};

// Drops the value and keeps the error, so that reads with different result types fit the one
// signature the tables use.
template <class T>
Result<void> done(const Result<T>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return {};
}

// Built on the first call and shared by the tests. The lambdas capture nothing and receive the
// runner and fixture on each call, so no row can hold on to a fixture that a finished test has
// destroyed.
const std::vector<ReadCase>& read_cases() {
    static const std::vector<ReadCase> cases = {
        {"file history page",
         [](const auto& runner, const Fixture& fixture) {
             // The temporary shared pointer lives until the end of the full expression, so the
             // session is still there while the page is read and its result reduced.
             return done(file_session(runner, fixture, true)->history_page(10));
         }},
        {"rename scan of a commit diff",
         [](const auto& runner, const Fixture& fixture) {
             // The session is opened for new.txt, but the first commit knows the file only as
             // old.txt, so this diff has to cross the rename.
             return done(file_session(runner, fixture, true)->commit_diff(fixture.first, 65536));
         }},
        {"blame of the commit",
         [](const auto& runner, const Fixture& fixture) {
             return done(file_session(runner, fixture, false)->blame());
         }},
        {"blame of the working file",
         [](const auto& runner, const Fixture& fixture) {
             // Differs from the row above only in the at_head flag; both sessions start from the
             // same commit, the newest one.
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
    // The script sleeps whatever its arguments are, so the delay hits each git command a row
    // starts, not just the main one. One command left on the 100 ms limit is enough to fail its
    // row.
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
    // `exec` turns the script's process into the sleep, so ending that process leaves no sleeping
    // child behind. The allowance is cut to 300 ms because the test has to wait it out for seven
    // rows.
    const auto runner = test::runner_for(slow_git(dir, "exec sleep 600"))
                            .with_timeouts(ordinary_timeout, std::chrono::milliseconds(300));
    for (const ReadCase& row : read_cases()) {
        SCOPED_TRACE(row.name);
        auto read = row.read(runner, fixture);
        // Must be an ASSERT: the next line calls error(), which is valid only on a result that
        // holds no value.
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
    // The first row opens its session while this table is being built, through the init capture;
    // the second opens its own when the row runs.
    const std::vector<std::pair<const char*, std::function<Result<void>()>>> rows = {
        {"file history page",
         [&, session = file_session(runner, fixture, true)]() -> Result<void> {
             // The future is a local, and the destructor of a future from std::async waits for its
             // task. The helper thread has therefore ended before the lambda returns and the
             // objects it refers to go away.
             auto cancel = std::async(std::launch::async, [&] {
                 // Waiting for the marker ensures that git is already hanging when the cancel
                 // arrives, so the test covers a running read and not one cancelled before it
                 // began.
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
             // Fetched before the helper starts, so that the cancel reaches the same object whose
             // page is being read.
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
        // A marker left by the previous row would release the helper at once, before this row's
        // git runs. Removing a file that does not exist is no error, so the first row passes too.
        std::filesystem::remove(started);
        auto result = read();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is<GitCoreError::CommandCancelled>()) << result.error();
    }
}

// The session's own reads of the history page and of file diffs follow the same rule: git may
// need long, before its first byte or between its pieces of output, and only silence for the
// long-read allowance or a cancel ends the read. Only the reads under test are slowed, so that
// opening the session runs at git's own pace.
constexpr auto session_ordinary_timeout = std::chrono::seconds(1);

// A git that runs `slowed` instead of itself for the subcommands these reads spend their time
// in; `$git` is the real git.
std::filesystem::path git_slowing_reads(const test::TempDir& dir, std::string_view slowed) {
    // The loop looks at all arguments, since global options may precede the subcommand. `slowed`
    // decides what follows a match: `break` goes on to the real git below, while `exit` or `exec`
    // ends the script there. Commands without a match reach the last line with no delay.
    const std::string git = command::GitCommandRunner::default_runner().executable().string();
    return test::write_script(dir, "git",
                              "git='" + git +
                                  "'\nfor argument; do\n  case \"$argument\" in\n"
                                  "    log|diff|diff-tree|rev-list) " +
                                  std::string(slowed) + ";;\n  esac\ndone\nexec \"$git\" \"$@\"\n");
}

// Silent for longer than the ordinary time-out before git starts.
std::filesystem::path silent_git(const test::TempDir& dir) {
    // 1.3 s exceeds the session's ordinary time-out of 1 s. The `break` keeps a command line with
    // two matching words from sleeping twice.
    return git_slowing_reads(dir, "sleep 1.3; break");
}

// Git's whole output handed on in four pieces over longer than the ordinary time-out.
std::filesystem::path paced_git(const test::TempDir& dir) {
    // Rounding the step up makes four blocks cover the whole output: 10 bytes give a step of 3 and
    // pieces of 3, 3, 3 and 1. Four pauses of 0.35 s add up to 1.4 s, over the 1 s limit, though
    // no single pause comes near it. Empty output still takes the four pauses, and git's own exit
    // status is handed back at the end.
    return git_slowing_reads(
        dir,
        "out=$(mktemp) || exit 1\n      \"$git\" \"$@\" >\"$out\"; status=$?\n"
        "      step=$(( $(wc -c <\"$out\") / 4 + 1 ))\n"
        "      for piece in 0 1 2 3; do\n"
        "        dd if=\"$out\" bs=\"$step\" skip=\"$piece\" count=1 2>/dev/null; sleep 0.35\n"
        "      done\n      rm -f \"$out\"; exit $status");
}

std::shared_ptr<repository::Repository> session_with(const std::filesystem::path& git,
                                                     const Fixture& fixture) {
    auto opened = repository::Repository::open_with_runner(
        fixture.repo.path(),
        test::runner_for(git).with_timeouts(session_ordinary_timeout, std::chrono::minutes(10)));
    EXPECT_TRUE(opened) << opened.error();
    return opened ? *opened : nullptr;
}

using SessionRead = std::function<Result<void>(repository::Repository&, const Fixture&)>;

const std::vector<std::pair<const char*, SessionRead>>& session_reads() {
    static const std::vector<std::pair<const char*, SessionRead>> reads = {
        {"history page", [](repository::Repository& session,
                            const Fixture&) { return done(session.history_page(10, true)); }},
        {"working file diff",
         [](repository::Repository& session, const Fixture&) {
             // Has content to show because the fixture leaves the line "five" uncommitted.
             return done(session.diff("new.txt", false, false, 65536));
         }},
        {"commit file diff",
         [](repository::Repository& session, const Fixture& fixture) {
             return done(session.commit_file_diff(fixture.renamed, "new.txt", 65536));
         }},
        {"comparison and its file diff",
         [](repository::Repository& session, const Fixture& fixture) -> Result<void> {
             auto comparison =
                 session.revision_reading_query()->compare(fixture.first, fixture.renamed);
             if (!comparison) {
                 return std::unexpected(comparison.error());
             }
             return done((*comparison)->query()->diff(0, 65536));
         }},
    };
    return reads;
}

TEST(LongReads, SessionReadsOutlastTheOrdinaryTimeOutWhileGitWorks) {
    const Fixture fixture;
    for (const auto& [git_name, make_git] : {std::pair{"silent before its output", &silent_git},
                                             std::pair{"paced output", &paced_git}}) {
        SCOPED_TRACE(git_name);
        // A fresh directory per variant, because both scripts are written under the name git.
        test::TempDir dir;
        auto session = session_with(make_git(dir), fixture);
        ASSERT_TRUE(session);
        for (const auto& [name, read] : session_reads()) {
            SCOPED_TRACE(name);
            auto result = read(*session, fixture);
            EXPECT_TRUE(result) << result.error();
        }
    }
}

TEST(LongReads, CancelEndsASilentSessionRead) {
    const Fixture fixture;
    test::TempDir dir;
    const std::filesystem::path started = dir / "started";
    auto session = session_with(
        git_slowing_reads(dir, "touch '" + started.string() + "'; exec sleep 600"), fixture);
    ASSERT_TRUE(session);
    using Cancel = std::function<void(repository::Repository&, std::uint64_t)>;
    // Read and cancel receive the same operation id, so a cancel hits exactly the diff its row
    // started. The history row ignores the id, as its cancel takes none.
    struct Row {
        const char* name;
        std::function<Result<void>(repository::Repository&, std::uint64_t)> read;
        Cancel cancel;
    };
    const Cancel cancel_diff = [](repository::Repository& s, std::uint64_t id) {
        s.cancel_diff_operation(id);
    };
    const std::vector<Row> rows = {
        {"history page",
         [](repository::Repository& s, std::uint64_t) { return done(s.history_page(10, true)); },
         [](repository::Repository& s, std::uint64_t) { s.cancel_history(); }},
        {"working file diff",
         [](repository::Repository& s, std::uint64_t id) {
             return done(s.diff_operation(id, "new.txt", false, false, 65536, {}));
         },
         cancel_diff},
        {"commit file diff",
         [&](repository::Repository& s, std::uint64_t id) {
             return done(s.commit_file_diff_operation(id, fixture.renamed, "new.txt", 65536, {}));
         },
         cancel_diff},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(started);
        // Obtained before the helper starts, since both threads need it.
        const std::uint64_t id = session->begin_diff();
        auto cancel = std::async(std::launch::async, [&] {
            if (test::eventually([&] { return std::filesystem::exists(started); })) {
                row.cancel(*session, id);
            }
        });
        auto result = row.read(*session, id);
        // Joins the helper before the checks, so that it cannot cancel into the next row, and
        // rethrows anything it threw.
        cancel.get();
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is<GitCoreError::CommandCancelled>()) << result.error();
    }
}

}  // namespace
}  // namespace corvane::core
