#include <gtest/gtest.h>
#include <linux/ioprio.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "repository/write_activity.h"
#include "support/eventually.h"
#include "support/large_history.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using history::HistoryQuery;
using history_path::HistoryPathFilter;
using history_path::HistoryPathMatch;
using repository::Repository;
using test::lines_of;
using test::oids_of;
using test::open_session;

HistoryQuery filtered(std::string text, bool follow) {
    HistoryQuery query;
    query.path_filter = HistoryPathFilter{std::move(text), HistoryPathMatch::exact, false, follow};
    return query;
}

HistoryQuery followed(std::string path) {
    return filtered(std::move(path), true);
}

TEST(RepositoryHistory, RefusesQueriesInOrder) {
    test::TempRepo repo;
    repo.commit_empty("Base");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    HistoryQuery conflicting = filtered("/bad", false);
    conflicting.path = "a";
    HistoryQuery bad_filter = filtered("/bad", false);
    HistoryQuery follow_all = followed("a");
    follow_all.all_branches = true;
    HistoryQuery long_text;
    long_text.text = std::string(4097, 'x');
    HistoryQuery long_reference;
    long_reference.ref_name = std::string(1025, 'r');
    HistoryQuery empty_path;
    empty_path.path = "";
    HistoryQuery dates;
    dates.since_timestamp = 10;
    dates.until_timestamp = 9;
    HistoryQuery unknown;
    unknown.ref_name = " no-such-branch ";
    struct Row {
        std::string name;
        std::uint32_t page_size;
        HistoryQuery query;
        GitCoreError error;
    };
    const auto history_error = [](std::string text) {
        return GitCoreError(GitCoreError::InvalidHistory{std::move(text)});
    };
    // A refusal of the argument, not a fault in what git printed.
    const GitCoreError page_size =
        GitCoreError::InvalidHistory{"page size must be between 1 and 500", true};
    const std::vector<Row> rows = {
        {"page size 0", 0, conflicting, page_size},
        {"page size 501", 501, {}, page_size},
        {"path and filter", 1, conflicting, history_error("history.path_error.conflicting")},
        {"filter", 1, bad_filter, history_error("history.path_error.invalid_path")},
        {"follow all branches", 1, follow_all, history_error("history.path_error.follow_options")},
        {"search text", 1, long_text, history_error("history search text is too long")},
        {"reference", 1, long_reference, history_error("history reference is too long")},
        {"empty path", 1, empty_path, GitCoreError::InvalidPath{}},
        {"dates", 1, dates, history_error("history start date must not be after end date")},
        {"unknown reference", 1, unknown,
         GitCoreError::InvalidRefs{"unknown reference no-such-branch"}},
        {"directory followed", 1, followed("dir"), history_error("history.path_error.follow_file")},
    };
    repo.commit_file("dir/file.txt", "x\n", "Directory");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto page = session->history_page_filtered(row.page_size, true, row.query);
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error(), row.error);
        if (row.error == page_size) {
            EXPECT_EQ(page.error().message(), "page size must be between 1 and 500");
        }
    }
    EXPECT_TRUE(session->history_page(500, true));
    EXPECT_TRUE(session->history_page(1, true));
}

// A page of another query than the reader's starts that query from its first commit, and so
// does a page of the first query after it: a reader never goes on with another query.
TEST(RepositoryHistory, PagesStartAgainWhenTheQueryChanges) {
    test::TempRepo repo;
    std::vector<std::string> oids;
    for (int index = 0; index < 5; ++index) {
        oids.insert(oids.begin(), repo.commit_empty("commit " + std::to_string(index)));
    }
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->cancel_history());

    auto first = session->history_page(2, false);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->has_more);
    HistoryQuery other;
    other.text = "commit 3";
    auto changed = session->history_page_filtered(2, false, other);
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(oids_of(changed->commits), std::vector<std::string>{oids[1]});
    std::vector<std::string> seen;
    for (int page_number = 0; page_number < 3; ++page_number) {
        auto page = session->history_page(2, false);
        ASSERT_TRUE(page) << page.error();
        EXPECT_EQ(page->has_more, page_number < 2);
        const std::vector<std::string> page_oids = oids_of(page->commits);
        seen.insert(seen.end(), page_oids.begin(), page_oids.end());
    }
    EXPECT_EQ(seen, oids);
    auto after_end = session->history_page(2, false);
    ASSERT_TRUE(after_end) << after_end.error();
    EXPECT_TRUE(after_end->commits.empty());

    // Whitespace around a reference still names it.
    HistoryQuery reference;
    reference.ref_name = "  main\t";
    auto restarted = session->history_page_filtered(3, true, reference);
    ASSERT_TRUE(restarted) << restarted.error();
    EXPECT_EQ(oids_of(restarted->commits),
              std::vector<std::string>(oids.begin(), oids.begin() + 3));
}

TEST(RepositoryHistory, UnbornBranchGivesAnEmptyPage) {
    test::TempRepo repo;
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto page = session->history_page(10, false);
    ASSERT_TRUE(page) << page.error();
    EXPECT_TRUE(page->commits.empty());
    EXPECT_FALSE(page->has_more);
    EXPECT_FALSE(session->cancel_history());
}

TEST(RepositoryHistory, CancelStopsTheRunningRead) {
    auto session = open_session(test::large_history().path);
    ASSERT_TRUE(session);
    HistoryQuery all;
    all.all_branches = true;
    auto first = session->history_page_filtered(5, false, all);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->has_more);
    EXPECT_TRUE(session->cancel_history());
    auto cancelled = session->history_page_filtered(500, false, all);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is<GitCoreError::CommandCancelled>()) << cancelled.error();
    EXPECT_FALSE(session->cancel_history());
    auto again = session->history_page_filtered(5, false, all);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(oids_of(again->commits), oids_of(first->commits));
}

// A copy of the long history without a commit-graph file, read through a stand-in git whose
// log is held back, so that every first page is slow on any machine, and whose commit-graph
// write hangs until it is stopped and leaves its process id beside the stand-in (or runs
// `commit_graph_write`, a shell command, in its place).
struct HeldCommitGraphWrite {
    test::TempDir dir;
    std::filesystem::path copy = dir / "history.git";
    std::filesystem::path stand_in;
    std::filesystem::path pid_file = dir / "git.pid";

    explicit HeldCommitGraphWrite(
        const std::string& commit_graph_write = "echo $$ > \"$0.pid\"; exec sleep 600") {
        std::filesystem::copy(test::large_history().path, copy,
                              std::filesystem::copy_options::recursive);
        std::filesystem::remove(copy / "objects" / "info" / "commit-graph");
        std::filesystem::remove_all(copy / "objects" / "info" / "commit-graphs");
        stand_in = test::write_script(dir, "git",
                                      "for a in \"$@\"; do\n"
                                      "  if [ \"$a\" = --task=commit-graph ]; then " +
                                          commit_graph_write +
                                          "; fi\n"
                                          "  if [ \"$a\" = log ]; then sleep 0.3; fi\n"
                                          "done\n"
                                          "exec git \"$@\"\n");
    }

    std::shared_ptr<Repository> open() const {
        auto opened = Repository::open_with_runner(copy, test::runner_for(stand_in));
        EXPECT_TRUE(opened) << opened.error();
        return opened ? std::move(*opened) : nullptr;
    }

    // The running write's process id, once git has started it.
    std::optional<pid_t> writer() const {
        if (!test::eventually([&] { return !test::read_text(pid_file).empty(); })) {
            return std::nullopt;
        }
        return std::stoi(test::read_text(pid_file));
    }
};

// A slow first page has git write a commit-graph file beside the session; closing the session
// must not leave that git running.
TEST(RepositoryHistory, ClosingTheSessionStopsItsCommitGraphWrite) {
    HeldCommitGraphWrite fixture;
    std::shared_ptr<Repository> session = fixture.open();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->history_page(1, true));
    const std::optional<pid_t> writer = fixture.writer();
    ASSERT_TRUE(writer);
    EXPECT_EQ(write_activity::active_git_write_count(), 1u);
    session.reset();
    EXPECT_TRUE(test::process_ended(*writer, std::chrono::milliseconds(0)));
    EXPECT_EQ(write_activity::active_git_write_count(), 0u);
    EXPECT_EQ(command::active_git_process_count(), 0u);
}

// A file's slow first page asks for the same write, and it belongs to the session: closing the
// session stops it although the file history lives on, and a file history whose session is
// closed starts none.
TEST(RepositoryHistory, FileHistoryStartsTheSessionsCommitGraphWrite) {
    HeldCommitGraphWrite fixture;
    const std::string file = test::large_history().renamed_to.string();

    std::shared_ptr<Repository> closed = fixture.open();
    ASSERT_TRUE(closed);
    auto orphan = closed->file_history(file, std::nullopt, false);
    ASSERT_TRUE(orphan) << orphan.error();
    closed.reset();
    auto orphan_page = (*orphan)->history_page(1);
    ASSERT_TRUE(orphan_page) << orphan_page.error();
    EXPECT_EQ(write_activity::active_git_write_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(fixture.pid_file));

    std::shared_ptr<Repository> session = fixture.open();
    ASSERT_TRUE(session);
    auto history = session->file_history(file, std::nullopt, false);
    ASSERT_TRUE(history) << history.error();
    auto page = (*history)->history_page(1);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(write_activity::active_git_write_count(), 1u);
    const std::optional<pid_t> writer = fixture.writer();
    ASSERT_TRUE(writer);
    session.reset();
    EXPECT_TRUE(test::process_ended(*writer, std::chrono::milliseconds(0)));
    EXPECT_EQ(write_activity::active_git_write_count(), 0u);
    // The file history goes on without the session.
    auto next = (*history)->history_page(1);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->commits.size(), 1u);
}

// The commit-graph write is a write of the session: while another write holds the session's
// write lock it waits, and its git begins only once that write has ended.
TEST(RepositoryHistory, TheCommitGraphWriteWaitsForTheSessionsRunningWrite) {
    test::TempDir marks;
    const std::filesystem::path released = marks / "released";
    const std::filesystem::path began = marks / "began";
    // The write's git notes whether the other write had ended when it began.
    HeldCommitGraphWrite fixture("if [ -e '" + released.string() + "' ]; then echo after; else " +
                                 "echo during; fi > '" + began.string() + "'; exec git \"$@\"");
    std::shared_ptr<Repository> session = fixture.open();
    ASSERT_TRUE(session);
    const std::filesystem::path info = fixture.copy / "objects" / "info";
    const auto graph_written = [&] {
        return std::filesystem::exists(info / "commit-graph") ||
               std::filesystem::exists(info / "commit-graphs" / "commit-graph-chain");
    };
    const auto graph_logged = [&] {
        return std::ranges::any_of(session->command_log(), [](const auto& entry) {
            return entry.display_command.ends_with(" maintenance run --task=commit-graph --quiet");
        });
    };

    std::promise<void> held;
    std::promise<void> release;
    std::thread writer([&] {
        const repository::RepositoryWriteGuard guard = session->lock_for_write();
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // A slow first page asks for the write. The session's reads go on beside the other write:
    // another listing, whose git the stand-in holds back as long as the first, gives a write that
    // did not wait every chance to begin.
    ASSERT_TRUE(session->history_page(1, true));
    EXPECT_EQ(write_activity::active_git_write_count(), 2u);
    HistoryQuery all;
    all.all_branches = true;
    ASSERT_TRUE(session->history_page_filtered(1, true, all));
    EXPECT_FALSE(std::filesystem::exists(began));
    EXPECT_FALSE(graph_written());
    EXPECT_FALSE(graph_logged());

    test::write_file(released, "");
    release.set_value();
    writer.join();
    EXPECT_TRUE(test::eventually([&] { return write_activity::active_git_write_count() == 0; }));
    EXPECT_EQ(test::read_text(began), "after\n");
    EXPECT_TRUE(graph_written());
    EXPECT_TRUE(graph_logged());
}

// The scheduling policy of a running process (field 41 of its stat line).
std::optional<int> scheduling_policy(pid_t pid) {
    const std::string stat = test::read_text("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int number = 3; number <= 41 && fields >> field; ++number) {
        if (number == 41) {
            return std::stoi(field);
        }
    }
    return std::nullopt;
}

// The write is upkeep nobody waits for: its git gets a processor and the disk only when nothing
// else wants them, in a session whose scheduling group has the weakest share, and it still leaves
// the commit-graph file that every later listing starts from.
TEST(RepositoryHistory, TheCommitGraphWriteRunsAtTheLowestPriorityAndWritesTheFile) {
    test::TempDir marks;
    const std::filesystem::path go = marks / "go";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    // The write's git leaves its process id and waits for the test before it writes.
    HeldCommitGraphWrite fixture("echo $$ > \"$0.pid\"; read line < '" + go.string() +
                                 "'; exec git \"$@\"");
    std::shared_ptr<Repository> session = fixture.open();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->history_page(1, true));
    const std::optional<pid_t> writer = fixture.writer();
    ASSERT_TRUE(writer);
    EXPECT_EQ(scheduling_policy(*writer), SCHED_IDLE);
    const long io = ::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, *writer);
    EXPECT_EQ(IOPRIO_PRIO_CLASS(io), IOPRIO_CLASS_IDLE) << io;
    // Where the scheduler shares processors between sessions first, the write's session is the
    // weakest.
    if (std::filesystem::exists("/proc/self/autogroup")) {
        const std::string group = "/proc/" + std::to_string(*writer) + "/autogroup";
        EXPECT_TRUE(test::eventually([&] {
            return test::read_text(group).ends_with(" nice 19\n");
        })) << test::read_text(group);
    }
    test::write_file(go, "go\n");
    const std::filesystem::path info = fixture.copy / "objects" / "info";
    EXPECT_TRUE(test::eventually([&] { return write_activity::active_git_write_count() == 0; }));
    EXPECT_TRUE(std::filesystem::exists(info / "commit-graph") ||
                std::filesystem::exists(info / "commit-graphs" / "commit-graph-chain"));
    // A later listing starts from the file at once.
    EXPECT_TRUE(session->history_page(1, true));
}

// A write at the lowest priority may take long on busy processors; a write of the user's does
// not wait behind it but stops it.
TEST(RepositoryHistory, AWriteOfTheUsersStopsTheCommitGraphWrite) {
    HeldCommitGraphWrite fixture;
    std::shared_ptr<Repository> session = fixture.open();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->history_page(1, true));
    const std::optional<pid_t> writer = fixture.writer();
    ASSERT_TRUE(writer);
    std::future<Result<void>> branch = std::async(std::launch::async, [&] {
        return session->create_branch_with_tracking("topic", std::nullopt, false, false);
    });
    const bool done = test::eventually(
        [&] { return branch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_TRUE(done);
    if (!done) {
        ::kill(*writer, SIGKILL);
    }
    const Result<void> created = branch.get();
    EXPECT_TRUE(created) << created.error();
    EXPECT_TRUE(test::process_ended(*writer));
    EXPECT_TRUE(std::filesystem::exists(fixture.copy / "refs" / "heads" / "topic"));
}

TEST(RepositoryHistory, FollowsRenamesOfOneFile) {
    const test::LargeHistory& history = test::large_history();
    auto session = open_session(history.path);
    ASSERT_TRUE(session);
    std::vector<std::string> seen;
    for (bool restart = true;; restart = false) {
        auto page =
            session->history_page_filtered(200, restart, followed(history.renamed_to.string()));
        ASSERT_TRUE(page) << page.error();
        const std::vector<std::string> page_oids = oids_of(page->commits);
        seen.insert(seen.end(), page_oids.begin(), page_oids.end());
        if (!page->has_more) {
            break;
        }
    }
    EXPECT_EQ(seen,
              lines_of(test::git(history.path, {"log", "--topo-order", "--format=%H", "--follow",
                                                "HEAD", "--", history.renamed_to.string()})));
    // The old name is not at HEAD, but it was a file before the commit that renamed it.
    auto old_name =
        session->history_page_filtered(10, true, followed(history.renamed_from.string()));
    ASSERT_TRUE(old_name) << old_name.error();
    EXPECT_FALSE(old_name->commits.empty());
}

// With log.follow set, git follows a single raw path through renames and then cannot rewrite
// the parents: the history listed the old name's commits and left a lane open for every
// parent it skipped.
TEST(RepositoryHistory, RawPathIsNotFollowedByLogFollowConfiguration) {
    test::TempRepo repo;
    repo.commit_file("old.txt", "1\n", "add old");
    repo.commit_file("other.txt", "x\n", "other");
    repo.commit_file("old.txt", "1\n2\n", "change old");
    repo.git({"mv", "old.txt", "new.txt"});
    repo.git({"commit", "-q", "-m", "rename"});
    repo.commit_file("other.txt", "x\ny\n", "other again");
    repo.commit_file("new.txt", "1\n2\n3\n", "change new");
    repo.git({"config", "log.follow", "true"});
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    HistoryQuery query;
    query.path = "new.txt";
    auto page = session->history_page_filtered(50, true, query);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(oids_of(page->commits),
              lines_of(repo.git({"log", "--no-follow", "--format=%H", "HEAD", "--", "new.txt"})));
    for (const history::CommitSummary& commit : page->commits) {
        EXPECT_EQ(commit.graph_lane_count, 1u) << commit.subject;
    }
}

TEST(RepositoryHistory, CommitStartsANewListingAndDetailReadsTheCommit) {
    test::TempRepo repo;
    const std::string base = repo.commit_file("a.txt", "a\n", "Base");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto before = session->history_page(10, false);
    ASSERT_TRUE(before);
    EXPECT_EQ(oids_of(before->commits), std::vector<std::string>{base});

    repo.write("a.txt", "b\n");
    repo.git({"add", "a.txt"});
    ASSERT_TRUE(session->commit("Second"));
    auto after = session->history_page(10, false);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(oids_of(after->commits), (std::vector<std::string>{repo.head(), base}));

    auto detail = session->commit_detail(repo.head());
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(detail->message, "Second");
    ASSERT_EQ(detail->files.size(), 1U);
    EXPECT_EQ(detail->files[0].path, "a.txt");
    EXPECT_EQ(session->commit_detail("HEAD").error(),
              GitCoreError::InvalidHistory{"commit object ID is malformed"});
}

}  // namespace
}  // namespace corvane::core
