/*
 * Tests the paging, cancelling, path caching and per-commit reads of a file's history against real
 * repositories built in temporary folders. The tests take their expected commit ids from git
 * itself, through rev-list, the fixture's own commits or a parsed following log, and compare them
 * with what a session's pages return. Pages are stateful: each call continues where the last one
 * stopped, so the order of calls inside a test matters. Several tests also look into the session's
 * path cache, which they share with it and read under its mutex, since paging and diffs fill it as
 * they go.
 */
#include "history/file_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/large_history.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using file_history::FileHistorySession;
using file_history::PathCache;
using test::open_session;

// Returns null when the repository does not open or the history is refused, so callers assert the
// result before they use it. A refusal is reported with EXPECT rather than ASSERT because the
// fatal macros return without a value and cannot stand in a function that returns one. The error
// text is evaluated only when the check fails.
std::shared_ptr<FileHistorySession> history_session_for(const std::filesystem::path& repository,
                                                        const std::string& path,
                                                        std::optional<std::string> revision = {},
                                                        bool directory = false) {
    auto session = open_session(repository);
    if (!session) {
        return nullptr;
    }
    auto created = session->file_history(path, revision, directory);
    EXPECT_TRUE(created) << created.error();
    return created ? *created : nullptr;
}

// Commits `count` changes of `path` through fast-import; returns their ids, newest first.
std::vector<std::string> import_commits(const test::TempRepo& repo, const std::string& path,
                                        int count) {
    std::string stream;
    for (int index = 1; index <= count; ++index) {
        const std::string message = "Change " + std::to_string(index) + "\n";
        const std::string content = "line " + std::to_string(index) + "\n";
        stream += "commit refs/heads/main\ncommitter A <a@example.com> " +
                  std::to_string(1700000000 + index) + " +0000\ndata " +
                  std::to_string(message.size()) + "\n" + message + "M 100644 inline " + path +
                  "\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
    }
    repo.git({"fast-import", "--quiet"}, stream);
    // Fast-import writes objects and the branch but leaves the index and working tree alone. The
    // reset brings both to the new tip, so that a test can go on committing from there.
    repo.git({"reset", "--quiet", "--hard", "main"});
    std::vector<std::string> oids;
    // With 120 commits, element 0 is "Change 120" and element 119 is "Change 1", so the tail from
    // element n on is the history seen from commit n.
    for (const std::string& line : test::lines_of(repo.git({"rev-list", "main"}))) {
        oids.push_back(line);
    }
    return oids;
}

// Commit ids and name-status paths of git's own following log of `path`.
struct GitFileLog {
    std::vector<std::string> oids;
    std::map<std::string, std::vector<std::string>> paths;
};

// Splits the output at its NUL bytes and then walks the fields as a small state machine: a field
// that starts with byte 1 opens a commit, any other non-empty field is a status, and a status
// takes the one or two fields after it as its paths. The marker byte comes from the format string
// and tells a header apart from a status. Ids are taken to be 40 digits long.
GitFileLog git_follow_log(const std::filesystem::path& repository, const std::string& path) {
    const std::string output =
        test::git(repository, {"log", "-z", "--topo-order", "--follow", "--name-status",
                               "--format=%x01%H", "HEAD", "--", path});
    GitFileLog log;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\0', start);
        // The last field may lack a closing NUL. Taking the end of the output instead sets the
        // next start past it, which also ends the loop.
        if (end == std::string::npos) {
            end = output.size();
        }
        fields.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    std::string current;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        std::string field = fields[index];
        if (field.starts_with('\n')) {
            field.erase(0, 1);
        }
        if (field.starts_with('\x01')) {
            current = field.substr(1, 40);
            log.oids.push_back(current);
            // Creates the commit's entry even if no path follows, so that a later lookup with at()
            // finds an empty list instead of throwing.
            log.paths[current];
            // The first status follows the header's line feed in the same field.
            field = field.size() > 42 ? field.substr(42) : std::string();
        }
        if (field.empty()) {
            continue;
        }
        // A rename or copy status, such as R100, is followed by the old and then the new path;
        // other statuses have one path. The inner loop advances the outer index past these fields,
        // so a path that happens to look like a status or a header is never read as one.
        const int count = field.front() == 'R' || field.front() == 'C' ? 2 : 1;
        for (int path_index = 0; path_index < count; ++path_index) {
            log.paths[current].push_back(fields[++index]);
        }
    }
    return log;
}

// The key counts towards the size: "a" with "one" is 1 + 3 = 4 bytes, and the second insert under
// the same key changes neither the list nor the total.
TEST(PathCache, KeepsTheFirstListAndEvictsTheOldestEntries) {
    PathCache cache;
    cache.insert("a", {"one"});
    cache.insert("a", {"two"});
    EXPECT_EQ(cache.find("a"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(cache.total_bytes(), 4U);
    // Starting at 1 leaves room for "a", so the loop fills the cache to exactly its limit without
    // evicting. The next insert must then drop one entry, and it has to be "a", the oldest, while
    // "k1", the second oldest, stays.
    for (std::size_t index = 1; index < PathCache::max_entries; ++index) {
        cache.insert("k" + std::to_string(index), {});
    }
    EXPECT_EQ(cache.size(), PathCache::max_entries);
    cache.insert("newest", {"p"});
    EXPECT_EQ(cache.size(), PathCache::max_entries);
    EXPECT_FALSE(cache.find("a"));
    EXPECT_TRUE(cache.find("k1"));
    EXPECT_TRUE(cache.find("newest"));
}

TEST(PathCache, EvictsByBytesAndNeverStoresAnOversizedEntry) {
    PathCache cache;
    cache.insert("small", {"x"});
    // The list alone takes all the bytes allowed, so with its 4-byte key the entry can never fit.
    // It must be turned away before anything is evicted for it: "small" is still there, at 5 + 1 =
    // 6 bytes.
    cache.insert("huge", {std::string(PathCache::max_bytes, 'p')});
    EXPECT_FALSE(cache.find("huge"));
    EXPECT_TRUE(cache.find("small"));
    EXPECT_EQ(cache.total_bytes(), 6U);
    // The 3-byte key and the path add up to exactly the limit, which is still allowed. The entry
    // fits only once the 6 bytes of "small" are gone, so the total ends at the limit itself.
    cache.insert("big", {std::string(PathCache::max_bytes - 3, 'p')});
    EXPECT_FALSE(cache.find("small"));
    EXPECT_TRUE(cache.find("big"));
    EXPECT_EQ(cache.total_bytes(), PathCache::max_bytes);
}

TEST(FileHistorySession, RefusesPathsThatAreNotPlainNames) {
    test::TempRepo repo;
    repo.commit_file("a/b.txt", "x\n", "Base");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    struct Row {
        std::string name;
        std::string path;
        bool accepted;
        // The refusal's text.
        std::string message;
    };
    // Acceptance depends on the path's form: repeated separators, a trailing one and an inner dot
    // pass, while a leading dot or a parent step does not. The NUL row gives its length of 3
    // explicitly, because a string built from the bare literal would end at the NUL and become the
    // acceptable path "a".
    const std::vector<Row> rows = {
        {"plain", "a/b.txt", true, ""},
        {"repeated separators", "a//b.txt", true, ""},
        {"trailing separator", "a/", true, ""},
        {"interior dot", "a/./b.txt", true, ""},
        {"empty", "", false, "A file history needs the path of a file or folder."},
        {"absolute", "/a/b.txt", false, "The path /a/b.txt is not inside the working tree."},
        {"leading dot", "./a/b.txt", false,
         "The path ./a/b.txt must be given from the top folder of the working tree."},
        {"parent", "a/../b.txt", false, "The path a/../b.txt is not inside the working tree."},
        {"NUL", std::string("a\0b", 3), false,
         "The repository path cannot be represented on this platform"},
    };
    for (const Row& row : rows) {
        auto created = session->file_history(row.path, std::nullopt, false);
        EXPECT_EQ(created.has_value(), row.accepted) << row.name;
        // Both conditions are needed: reading error() of a result that holds a value is undefined,
        // so a row that was wrongly accepted stops at the check above.
        if (!row.accepted && !created) {
            EXPECT_TRUE(created.error().is<GitCoreError::InvalidPath>()) << row.name;
            EXPECT_EQ(created.error().message(), row.message) << row.name;
        }
    }
}

TEST(FileHistorySession, PagesEqualGitsFollowingLogOnALongHistory) {
    const test::LargeHistory& history = test::large_history();
    const std::string path = history.renamed_to.string();
    const GitFileLog expected = git_follow_log(history.path, path);
    // More than 500 commits force at least two pages at the largest page size, so the comparison
    // covers the step from one page to the next.
    ASSERT_GT(expected.oids.size(), 500U);
    auto session = history_session_for(history.path, path);
    ASSERT_TRUE(session);
    std::vector<std::string> oids;
    bool more = true;
    while (more) {
        auto page = session->history_page(500);
        ASSERT_TRUE(page) << page.error();
        for (const history::CommitSummary& commit : page->commits) {
            oids.push_back(commit.oid);
        }
        more = page->has_more;
    }
    EXPECT_EQ(oids, expected.oids);
    bool saw_rename = false;
    // The cache is guarded by the mutex stored beside it. Each commit of the history must still be
    // cached here, so this part holds only while the whole fixture history fits within the cache's
    // limits.
    std::lock_guard lock(session->path_cache()->mutex);
    for (const std::string& oid : expected.oids) {
        const auto cached = session->path_cache()->cache.find(oid);
        ASSERT_TRUE(cached) << oid;
        EXPECT_EQ(*cached, expected.paths.at(oid)) << oid;
        // Two paths mean a rename or copy. Without this check the test could pass on a history
        // that never crosses one, and then say nothing about following.
        saw_rename = saw_rename || cached->size() == 2;
    }
    EXPECT_TRUE(saw_rename);
}

TEST(FileHistorySession, PagesThroughTheHistoryAndStopsAtItsEnd) {
    test::TempRepo repo;
    const std::vector<std::string> oids = import_commits(repo, "file.txt", 120);
    auto session = history_session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    // 120 commits in pages of 50 give 50, 50 and 20. Asking again after the end is no error but
    // yields an empty page.
    const std::vector<std::pair<std::size_t, bool>> expected = {
        {50, true}, {50, true}, {20, false}, {0, false}};
    std::size_t offset = 0;
    for (const auto& [count, more] : expected) {
        auto page = session->history_page(50);
        ASSERT_TRUE(page) << page.error();
        ASSERT_EQ(page->commits.size(), count);
        EXPECT_EQ(page->has_more, more);
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(page->commits[index].oid, oids[offset + index]);
        }
        offset += count;
    }
    // Elements 70 to 119 are exactly 50 commits, so the only page is full and yet the last. A
    // has_more derived from a full page alone would be wrong here.
    auto exact = history_session_for(repo.path(), "file.txt", oids[70]);
    ASSERT_TRUE(exact);
    auto page = exact->history_page(50);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->commits.size(), 50U);
    EXPECT_FALSE(page->has_more);
    for (std::uint32_t size : {0U, 501U}) {
        EXPECT_EQ(exact->history_page(size).error(),
                  GitCoreError(
                      GitCoreError::InvalidHistory{"page size must be between 1 and 500", true}));
    }
}

// Every page continues the one following log of the session instead of walking the history
// again from its start, and a session between pages holds none of the runner's read permits.
TEST(FileHistorySession, ReadsEveryPageFromOneGitLog) {
    test::TempRepo repo;
    const std::vector<std::string> oids = import_commits(repo, "file.txt", 120);
    auto session = history_session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    // Counts the runner's recorded commands that contain the word log between spaces. The baseline
    // is taken after the session exists, and the three pages together may add just one entry; a
    // fresh walk per page would add more.
    const auto log_runs = [&] {
        std::size_t runs = 0;
        for (const auto& entry : session->runner().log()->snapshot_entries()) {
            runs += entry.display_command.find(" log ") != std::string::npos ? 1 : 0;
        }
        return runs;
    };
    const std::size_t runs_before = log_runs();
    std::vector<std::string> read;
    for (bool more = true; more;) {
        auto page = session->history_page(50);
        ASSERT_TRUE(page) << page.error();
        // Checked after each page, also while more commits are to come, since an open walk that
        // kept its permit would hold back other reads for as long as the session is idle.
        EXPECT_EQ(session->runner().read_limiter()->in_use(), 0U);
        for (const history::CommitSummary& commit : page->commits) {
            read.push_back(commit.oid);
        }
        more = page->has_more;
    }
    EXPECT_EQ(read, oids);
    EXPECT_EQ(log_runs(), runs_before + 1);
}

// A history at HEAD starts its git before HEAD is read. The walk then begins exactly at the
// commit that read gave, whatever HEAD became meanwhile, and a read that fails leaves no git.
TEST(FileHistorySession, AWalkAtHeadBeginsAtTheCommitHeadWasReadAs) {
    test::TempRepo repo;
    const std::vector<std::string> oids = import_commits(repo, "file.txt", 3);
    const auto runner = command::GitCommandRunner::default_runner();
    // Reads pages until the end and returns the ids. A failing page is recorded with ADD_FAILURE
    // and ends the loop, because a fatal assertion cannot be used in a lambda that returns a
    // value; the shortened list then fails the caller's comparison too.
    const auto listed = [](FileHistorySession& session) {
        std::vector<std::string> read;
        for (bool more = true; more;) {
            auto page = session.history_page(50);
            if (!page) {
                ADD_FAILURE() << page.error();
                break;
            }
            for (const history::CommitSummary& commit : page->commits) {
                read.push_back(commit.oid);
            }
            more = page->has_more;
        }
        return read;
    };
    struct Row {
        const char* name;
        // Moves HEAD or not, then answers what HEAD was read as.
        std::function<std::string()> read_head;
        // A function rather than a list, because the commits that a row makes do not exist until
        // its HEAD read has run. It is called after the session has been listed.
        std::function<std::vector<std::string>()> expected;
    };
    std::string moved_to;
    // The rows share one repository and run in order, so HEAD keeps the commits of earlier rows.
    // The first row moves HEAD but answers the old tip, and the walk must list the three imported
    // commits without "Moved". The second answers the new tip and so lists five. The third leaves
    // HEAD alone and answers an older commit, which gives two.
    const std::vector<Row> rows = {
        {"read before a commit moved HEAD",
         [&] {
             repo.commit_file("file.txt", "moved\n", "Moved");
             return oids[0];
         },
         [&] { return oids; }},
        {"read after a commit moved HEAD",
         [&] {
             moved_to = repo.commit_file("file.txt", "moved again\n", "Moved again");
             return moved_to;
         },
         [&] {
             return test::lines_of(repo.git({"rev-list", "HEAD"}));
         }},
        {"read at an older commit", [&] { return oids[1]; },
         [&] { return std::vector<std::string>(oids.begin() + 1, oids.end()); }},
    };
    for (const Row& row : rows) {
        std::string read_as;
        auto session =
            FileHistorySession::create_at_head(runner, repo.path(), "file.txt", true, false,
                                               std::nullopt, [&]() -> Result<std::string> {
                                                   read_as = row.read_head();
                                                   return read_as;
                                               });
        ASSERT_TRUE(session) << row.name << ": " << session.error();
        EXPECT_EQ((*session)->revision(), read_as) << row.name;
        // The session counts as being at HEAD even when the commit it was given is no longer, or
        // never was, where HEAD points.
        EXPECT_TRUE((*session)->at_head()) << row.name;
        EXPECT_EQ(listed(**session), row.expected()) << row.name;
    }
    EXPECT_EQ(moved_to, repo.head());

    const GitCoreError refused =
        GitCoreError::InvalidHistory{"File history requires an existing commit"};
    // Taken just before the failing creation, so the difference covers that call alone. The git
    // started ahead of the HEAD read must be ended and reaped, yet it still leaves its one entry
    // in the log, marked as cancelled.
    const std::size_t entries_before = runner.log()->snapshot_entries().size();
    auto failed = FileHistorySession::create_at_head(
        runner, repo.path(), "file.txt", true, false, std::nullopt,
        [&]() -> Result<std::string> { return std::unexpected(refused); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), refused);
    EXPECT_TRUE(test::no_children_left());
    const auto entries = runner.log()->snapshot_entries();
    ASSERT_EQ(entries.size(), entries_before + 1);
    EXPECT_EQ(entries.front().outcome, command_log::GitCommandOutcome::cancelled);
}

class RecordingObserver : public file_history::FileHistoryObserver {
  public:
    void on_commit(history::CommitSummary commit, bool paths_ready) override {
        calls.emplace_back(commit.oid, paths_ready);
    }
    std::vector<std::pair<std::string, bool>> calls;
};

// Where HEAD was seen, the walk begins at once and HEAD is read once its first page is in: the
// page is the seen commit's history while HEAD is there, and fails with HEAD's read, or because
// HEAD is elsewhere, each time it is read until HEAD is found there. A seen text that is no
// commit id is never handed to git.
TEST(FileHistorySession, AWalkFromWhereHeadWasSeenReadsHeadAfterItsFirstPage) {
    test::TempRepo repo;
    const std::vector<std::string> oids = import_commits(repo, "file.txt", 3);
    const auto runner = command::GitCommandRunner::default_runner();
    const GitCoreError moved =
        GitCoreError::InvalidHistory{"HEAD moved while the history was read; try again.", true};
    const GitCoreError unreadable = GitCoreError::InvalidHistory{"HEAD cannot be read"};
    struct Row {
        const char* name;
        std::optional<std::string> seen;
        // What each read of HEAD answers, in turn; the last one from then on.
        std::vector<Result<std::string>> reads;
        // Each first page's oids or error, in turn.
        std::vector<Result<std::vector<std::string>>> pages;
        // The reads of HEAD before the first page.
        int reads_before = 0;
    };
    // The repository's real HEAD stays at the newest commit throughout; only the answers in reads
    // pretend that it moves. In the third row the first read answers element 0 while element 1 was
    // seen, so the page fails; the second answers element 1, and the same request then lists
    // elements 1 and 2. A failed first page therefore loses no commits.
    const std::vector<Row> rows = {
        {"seen where HEAD is", oids[0], {oids[0]}, {oids}, 0},
        {"seen at an older commit, HEAD still elsewhere",
         oids[1],
         {oids[0]},
         {std::unexpected(moved), std::unexpected(moved)},
         0},
        {"seen at an older commit, HEAD then back there",
         oids[1],
         {oids[0], oids[1]},
         {std::unexpected(moved), std::vector<std::string>(oids.begin() + 1, oids.end())},
         0},
        {"HEAD unreadable after the page, then read",
         oids[0],
         {std::unexpected(unreadable), oids[0]},
         {std::unexpected(unreadable), oids},
         0},
        {"seen text that is an option",
         std::string("--all"),
         {oids[1]},
         {std::vector<std::string>(oids.begin() + 1, oids.end())},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t read = 0;
        auto session = FileHistorySession::create_at_head(
            runner, repo.path(), "file.txt", true, false, row.seen, [&]() -> Result<std::string> {
                // The index stops at the last answer, while read goes on counting every call. With
                // two answers, calls 0, 1 and 2 give the first, the second and the second again.
                return row.reads[std::min(read++, row.reads.size() - 1)];
            });
        ASSERT_TRUE(session) << session.error();
        // A seen commit id lets creation finish without asking for HEAD. The text "--all" is no
        // id, so HEAD has to be read first to learn where the walk begins.
        EXPECT_EQ(read, static_cast<std::size_t>(row.reads_before));
        for (const Result<std::vector<std::string>>& expected : row.pages) {
            auto page = (*session)->history_page(50);
            if (!expected) {
                ASSERT_FALSE(page);
                EXPECT_EQ(page.error(), expected.error());
                EXPECT_TRUE(test::no_children_left());
                continue;
            }
            ASSERT_TRUE(page) << page.error();
            std::vector<std::string> listed;
            for (const history::CommitSummary& commit : page->commits) {
                listed.push_back(commit.oid);
            }
            EXPECT_EQ(listed, *expected);
            EXPECT_FALSE(page->has_more);
        }
        // Rows that end in failure are left out, since for them each further page reads HEAD
        // again.
        if (row.pages.back()) {
            // Once found where it was, HEAD is not read again.
            const std::size_t reads = read;
            EXPECT_TRUE((*session)->history_page(50));
            EXPECT_EQ(read, reads);
        }
    }
}

TEST(FileHistorySession, ObserverSeesEachCommitOfThePageTwiceInOrder) {
    test::TempRepo repo;
    const std::vector<std::string> oids = import_commits(repo, "file.txt", 5);
    auto session = history_session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    // Takes the first two commits without an observer, so the observed page must start at element
    // 2 and not repeat them. The fifth commit stays unread, which is why has_more is still true.
    ASSERT_TRUE(session->history_page(2));
    RecordingObserver observer;
    auto page = session->history_page_observed(2, observer);
    ASSERT_TRUE(page) << page.error();
    // The first call for a commit comes before its paths are known and the second once they are.
    // Both come before the next commit's first call.
    const std::vector<std::pair<std::string, bool>> expected = {
        {oids[2], false}, {oids[2], true}, {oids[3], false}, {oids[3], true}};
    EXPECT_EQ(observer.calls, expected);
    ASSERT_EQ(page->commits.size(), 2U);
    EXPECT_EQ(page->commits[0].oid, oids[2]);
    EXPECT_TRUE(page->has_more);
}

// Holds the first page inside its observer, so that its history lock stays taken.
class BlockingObserver : public file_history::FileHistoryObserver {
  public:
    // Tells the test that the page has begun, then blocks the thread that reads it. Both
    // directions share one condition variable, so each side waits on its own flag. Once released
    // is set it stays set, and later commits pass straight through.
    void on_commit(history::CommitSummary, bool) override {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

TEST(FileHistorySession, CancelEndsAPageThatWaitsForTheHistoryLock) {
    test::TempRepo repo;
    import_commits(repo, "file.txt", 3);
    auto session = history_session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    BlockingObserver observer;
    auto first =
        std::async(std::launch::async, [&] { return session->history_page_observed(1, observer); });
    {
        // The second page may start only when the first is known to be inside its observer;
        // otherwise it could win the lock and never have to wait.
        std::unique_lock lock(observer.mutex);
        ASSERT_TRUE(observer.changed.wait_for(lock, std::chrono::seconds(20),
                                              [&] { return observer.entered; }));
    }
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> second_started{false};
    auto second = std::async(std::launch::async, [&] {
        second_started = true;
        auto page = session->history_page(1);
        // The time is taken on the waiting thread itself, so the polling in the test's own thread
        // does not add to it.
        return std::pair(std::move(page), Clock::now());
    });
    ASSERT_TRUE(test::eventually([&] { return second_started.load(); }));
    // The waiting page checks its request every 20 ms. How soon a thread that waits in such
    // steps wakes depends on the machine's load, so a probe waiting in the same steps for the
    // same moment measures it, and the page may take at most 200 ms longer than the probe.
    std::atomic<bool> cancel_sent{false};
    auto probe = std::async(std::launch::async, [&] {
        while (!cancel_sent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Clock::now();
    });
    // The order matters: the clock is read before the cancel, and the probe is told only after it.
    // The probe's wake-up thus never starts its measure ahead of the cancel it is compared with.
    const auto cancelled_at = Clock::now();
    session->cancel();
    cancel_sent = true;
    // A page that missed the cancel would wait until the first page gives up the lock.
    const bool ended = test::within(std::chrono::minutes(1), [&] {
        return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // The assertion below leaves the test on failure, and the futures from std::async then block
    // in their destructors until their threads end. Releasing the observer first lets those
    // threads finish.
    if (!ended) {
        observer.release();
    }
    ASSERT_TRUE(ended);
    auto [page, page_ended_at] = second.get();
    EXPECT_LE(page_ended_at - cancelled_at,
              probe.get() - cancelled_at + std::chrono::milliseconds(200));
    EXPECT_EQ(page.error(), GitCoreError(GitCoreError::CommandCancelled{"git file history"}));
    observer.release();
    // The page that held the lock fails too, although it had already delivered a commit to its
    // observer. The cancel is lasting: the revision can still be read, but no new query is handed
    // out.
    EXPECT_EQ(first.get().error(),
              GitCoreError(GitCoreError::CommandCancelled{"git file history"}));
    EXPECT_EQ(session->revision(), repo.head());
    EXPECT_EQ(session->query().error(),
              GitCoreError(GitCoreError::CommandCancelled{"git file history"}));
}

TEST(FileHistorySession, FolderHistoryReadsNoStatusFields) {
    test::TempRepo repo;
    const std::string first = repo.commit_file("dir/a.txt", "a\n", "First");
    repo.commit_file("other.txt", "o\n", "Elsewhere");
    repo.write("dir/b.txt", "b\n");
    repo.git({"mv", "dir/a.txt", "dir/c.txt"});
    const std::string second = repo.commit_all("Second");
    auto session = history_session_for(repo.path(), "dir", std::nullopt, true);
    ASSERT_TRUE(session);
    auto page = session->history_page(10);
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(test::oids_of(page->commits), (std::vector<std::string>{second, first}));
    std::lock_guard lock(session->path_cache()->mutex);
    // Comparing the optional with an empty list tells two cases apart: a commit that is cached
    // without paths is equal, one that is absent is not. The second commit renames one file and
    // adds another, so a walk that did read statuses would have stored names here.
    EXPECT_EQ(session->path_cache()->cache.find(second), std::vector<std::string>{});
    EXPECT_EQ(session->path_cache()->cache.find(first), std::vector<std::string>{});
}

TEST(FileHistoryCommitDiff, DiffsARenameOverBothNames) {
    test::TempRepo repo;
    repo.commit_file("old.txt", "one\ntwo\nthree\nfour\n", "Add");
    repo.git({"mv", "old.txt", "new.txt"});
    // The added line keeps the file similar enough for git to see a rename and gives the diff its
    // single hunk; a pure rename would have none.
    repo.write("new.txt", "one\ntwo\nthree\nfour\nfive\n");
    const std::string rename = repo.commit_all("Rename");
    auto session = history_session_for(repo.path(), "new.txt");
    ASSERT_TRUE(session);
    // Reading the page first puts both names of the rename into the cache, so the diff below finds
    // them there. The fresh session further down skips this step on purpose.
    ASSERT_TRUE(session->history_page(10));
    auto diff = session->commit_diff(rename, 1048576);
    ASSERT_TRUE(diff) << diff.error();
    EXPECT_NE(diff->text.find("rename from old.txt"), std::string::npos) << diff->text;
    EXPECT_NE(diff->text.find("rename to new.txt"), std::string::npos);
    ASSERT_EQ(diff->hunks.size(), 1U);
    EXPECT_FALSE(diff->is_truncated);
    // A query finds the names through the shared cache, also once its session is cancelled; a
    // new session scans for them.
    auto query = session->query();
    // Must be taken before the cancel, because a cancelled session refuses to give out a query.
    ASSERT_TRUE(query);
    session->cancel();
    EXPECT_EQ(session->commit_diff(rename, 1048576).error(),
              GitCoreError(GitCoreError::CommandCancelled{"git file history"}));
    EXPECT_EQ((*query)->commit_diff(rename, 1048576), diff);
    auto fresh = history_session_for(repo.path(), "new.txt");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->commit_diff(rename, 1048576), diff);
    // One byte is a valid limit. Too small a limit cuts the diff and sets the flag instead of
    // failing.
    auto cut = fresh->commit_diff(rename, 1);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_TRUE(cut->is_truncated);
}

TEST(FileHistoryCommitDiff, DiffsARootCommitAndRefusesCommitsOutsideTheHistory) {
    test::TempRepo repo;
    const std::string root = repo.commit_file("file.txt", "a\n", "Root");
    const std::string other = repo.commit_file("other.txt", "o\n", "Other");
    repo.commit_file("file.txt", "b\n", "Change");
    auto session = history_session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    // A root commit has no parent to compare with, so its diff shows the whole file as new: one
    // hunk with one line.
    auto diff = session->commit_diff(root, 1048576);
    ASSERT_TRUE(diff) << diff.error();
    EXPECT_NE(diff->text.find("new file mode"), std::string::npos) << diff->text;
    ASSERT_EQ(diff->hunks.size(), 1U);
    EXPECT_EQ(diff->hunks[0].new_line_count, 1U);
    const auto history_error = [](std::string text) {
        return GitCoreError(GitCoreError::InvalidHistory{std::move(text)});
    };
    EXPECT_EQ(session->commit_diff(other, 1048576).error(),
              history_error("Commit is not in this file's history"));
    {
        // Every commit read on the way was cached.
        std::lock_guard lock(session->path_cache()->mutex);
        EXPECT_EQ(session->path_cache()->cache.size(), 2U);
    }
    // Ids are compared exactly, so the upper-case form is well formed but matches no commit of the
    // history. Dropping a digit instead makes the id malformed, which is a different error.
    std::string upper = root;
    std::ranges::transform(upper, upper.begin(), [](char c) { return std::toupper(c); });
    EXPECT_EQ(session->commit_diff(upper, 10).error(),
              history_error("Commit is not in this file's history"));
    EXPECT_EQ(session->commit_diff(root.substr(1), 10).error(),
              history_error("commit object ID is malformed"));
    EXPECT_EQ(session->commit_diff(root, 0).error(),
              history_error("Diff limit must be between 1 byte and 100 MiB"));
    // The folder flag picks the route, even though the path names a file. Git accepts an
    // upper-case id but prints it in lower case, so what comes back differs from the id that was
    // asked for.
    auto folder = history_session_for(repo.path(), "file.txt", std::nullopt, true);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->commit_diff(upper, 10).error(),
              history_error("Commit parents returned an unexpected object ID"));
}

TEST(FileHistoryCommitDiff, RefusesACommitWithoutChangedPaths) {
    test::TempRepo repo;
    repo.commit_file("file.txt", "one\ntwo\nthree\nfour\nfive\n", "Base");
    repo.create_branch("side");
    repo.commit_file("file.txt", "ONE\ntwo\nthree\nfour\nfive\n", "Main");
    repo.checkout("side");
    repo.commit_file("file.txt", "one\ntwo\nthree\nfour\nFIVE\n", "Side");
    repo.checkout("main");
    // The two branches change the first and the last of five lines, far enough apart to merge
    // without a conflict. The merged file differs from both parents.
    ASSERT_TRUE(repo.merge("side"));
    const std::string merge = repo.head();
    const GitCoreError no_changes = GitCoreError::InvalidHistory{"Commit has no file changes"};
    // Git's following log leaves out merges: a scan does not find the merge, and a commit
    // cached without paths has nothing to diff.
    auto session = history_session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->commit_diff(merge, 1048576).error(),
              GitCoreError(GitCoreError::InvalidHistory{"Commit is not in this file's history"}));
    {
        // Puts the merge into the cache by hand with no paths, which makes the next diff take the
        // cached list instead of scanning. The block gives up the mutex before that call, as the
        // diff looks into the same cache.
        std::lock_guard lock(session->path_cache()->mutex);
        session->path_cache()->cache.insert(merge, {});
    }
    EXPECT_EQ(session->commit_diff(merge, 1048576).error(), no_changes);
}

TEST(FileHistoryCommitMetadata, ReadsTheDetailAndRefusesOneOverItsLimit) {
    test::TempRepo repo;
    const std::string small = repo.commit_file("file.txt", "a\n", "Subject\n\nBody text");
    repo.write("file.txt", "b\n");
    repo.git({"add", "file.txt"});
    // The message goes in through standard input because a megabyte is too long for a command-line
    // argument on common systems. The body alone is 1048576 bytes, exactly 1 MiB, so the subject
    // and line feeds push the message over the limit.
    repo.git({"commit", "--quiet", "--file=-"}, "Large\n\n" + std::string(1048576, 'x') + "\n");
    const std::string large = repo.head();
    auto session = history_session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    auto query = session->query();
    ASSERT_TRUE(query);
    auto detail = (*query)->commit_metadata(small);
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(detail->oid, small);
    EXPECT_EQ(detail->message, "Subject\n\nBody text");
    // The commit does add file.txt, but a detail read this way carries no file list.
    EXPECT_TRUE(detail->files.empty());
    EXPECT_EQ((*query)->commit_metadata(large).error(),
              GitCoreError(GitCoreError::InvalidHistory{"Commit metadata exceeds 1 MiB"}));
}

// Like the main history, the file's history shows git's default decorations whatever the
// user's configuration hides or adds.
TEST(FileHistorySession, DecorationsIgnoreTheUsersDecorationSettings) {
    test::TempRepo repo;
    const std::string head = repo.commit_file("file.txt", "a\n", "Tagged");
    repo.git({"tag", "v1"});
    // Git does not decorate notes refs by default, so this name would show up only if the setting
    // that asks for all refs took effect.
    repo.git({"update-ref", "refs/notes/commits", head});
    repo.git({"config", "log.excludeDecoration", "refs/tags/"});
    // The --add keeps the value set just before; without it the second call would replace the tag
    // pattern and only HEAD would be excluded.
    repo.git({"config", "--add", "log.excludeDecoration", "HEAD"});
    repo.git({"config", "log.initialDecorationSet", "all"});
    const std::vector<std::string> expected = {"HEAD -> refs/heads/main", "tag: refs/tags/v1"};
    auto session = history_session_for(repo.path(), "file.txt");
    ASSERT_TRUE(session);
    auto page = session->history_page(10);
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->commits.size(), 1U);
    EXPECT_EQ(page->commits[0].decorations, expected);
    // The detail of a single commit is read by a separate call, so it is checked against the same
    // names as the page.
    auto query = session->query();
    ASSERT_TRUE(query);
    auto detail = (*query)->commit_metadata(head);
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(detail->decorations, expected);
}

}  // namespace
}  // namespace corvane::core
