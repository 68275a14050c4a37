/*
 * Puts one repository session under many threads at once and checks that answers stay consistent
 * and that the interface keeps no live objects. In the first test, readers walk a shared table of
 * reads while one thread fetches and then pushes, and another commits. A pre-commit hook holds the
 * commit until a release file appears, and a flag ends the readers once both writers are done. Ids
 * that may change meanwhile are collected under a lock and judged after the threads have ended.
 * The second test races copies, clones and releases of the session against calls. Both tests keep
 * the session in an inner block, so the final counts run after it is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "bindings/operation_guard.h"
#include "loopback_origin.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

using namespace std::chrono_literals;

// The number of reader threads, and also the number of finished rounds, summed over the readers,
// at which the commit hook is released.
constexpr int READERS = 16;

// Accepts the full 40-digit lowercase form alone: an abbreviated id, an empty string or an
// uppercase digit gives false.
bool is_object_id(const std::string& text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Object ids the readers saw, checked against the repository once the writes are over.
class Seen {
  public:
    // The set folds repeated pairs into one, so its size depends on how many distinct ids appear
    // and not on how many rounds the readers manage.
    void add(const std::string& what, const std::string& oid) {
        std::lock_guard lock(m_mutex);
        m_seen.emplace(what, oid);
    }
    // Returns a copy made under the lock, so the caller can loop over it without holding the
    // mutex.
    std::set<std::pair<std::string, std::string>> all() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

  private:
    // Mutable because the const method all() has to lock it too.
    mutable std::mutex m_mutex;
    std::set<std::pair<std::string, std::string>> m_seen;
};

// Sixteen threads read one session while a fetch and a push of it run against the loopback
// server and a commit of it runs: every read answers something sane, nothing deadlocks, and the
// interface holds nothing afterwards.
TEST(SanitizedStress, SixteenReadersOnOneSessionWhileASyncAndACommitRun) {
    // The same count is expected at the end, so an object left over from elsewhere must stop the
    // test here instead of being blamed on this session.
    ASSERT_EQ(LiveInterfaceObjects::now(), (LiveInterfaceObjects{0, 0}));
    test::TempRepo seed;
    // Thirty commits and the one after them exceed the 20 that the history read asks for, so a
    // page is a real cut of the history.
    for (int i = 1; i <= 30; ++i) {
        seed.commit_file("history.txt", "entry " + std::to_string(i) + "\n",
                         "Entry " + std::to_string(i));
    }
    // This commit becomes old_head. Its parent is "Entry 30", which changes history.txt and is the
    // commit whose file diff is read below.
    seed.commit_file("wip.txt", "wip\n", "Work in progress");
    seed.git({"tag", "-a", "v1", "-m", "Version 1"});
    LoopbackOrigin origin(seed);
    test::TempRepo local = test::TempRepo::clone(origin.bare());
    // The clone is made from the path of the bare repository. Only then is the remote pointed at
    // the server, so the session's fetch and push go through it.
    local.git({"remote", "set-url", "origin", origin.url()});
    test::TempRepo other = test::TempRepo::clone(origin.bare());
    // Pushed after local was cloned, so local does not know this commit yet and the fetch has to
    // move origin/main from old_head to it.
    const std::string theirs = other.commit_file("theirs.txt", "theirs\n", "Theirs");
    other.git({"push", "--quiet", "origin", "HEAD:main"});
    const std::string old_head = local.head();
    const std::string history_commit = local.rev_parse("HEAD~1");
    // This edit stays unstaged and must outlive the commit, while staged.txt below is the whole
    // content of the commit.
    local.write("wip.txt", "wip\nmore\n");
    local.write("staged.txt", "staged\n");
    local.git({"add", "staged.txt"});
    // The commit waits in its hook until every reader has read once while it runs.
    const std::filesystem::path hook = local / ".git" / "hooks" / "pre-commit";
    // Git runs the hook at the top of the working tree, so the relative path finds the release
    // file. The kill -0 test ends the loop if the parent process dies, so an aborted test leaves
    // no hook spinning.
    test::write_file(hook,
                     "#!/bin/sh\n"
                     "while [ ! -e .git/release-commit ] && kill -0 $PPID 2>/dev/null; do\n"
                     "  sleep 0.01\n"
                     "done\n");
    // Git skips a hook file that is not executable, and the commit would then finish without
    // waiting.
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);

    Seen seen;
    {
        auto session = RepositorySession::open(local.path().string(), std::nullopt);
        session->configureAskpassHelper(CORVANE_ASKPASS_HELPER);
        // Reads that neither the sync nor the commit changes must answer what they answer now.
        const DiffDocument wip_diff = session->diff(bytes("wip.txt"), false, false, 1 << 20);
        // Makes sure the reference answer has content: two empty diffs would also compare equal.
        ASSERT_EQ(wip_diff.hunks.size(), 1u);
        // The branches that point at a commit move while the sync and the commit run.
        auto undecorated_detail = [&] {
            CommitDetail detail = session->commitDetail(old_head);
            detail.decorations.clear();
            return detail;
        };
        const CommitDetail detail = undecorated_detail();
        const DiffDocument old_diff =
            session->commitFileDiff(history_commit, bytes("history.txt"), 1 << 20);
        // A reference without hunks would make the later comparison prove nothing.
        ASSERT_FALSE(old_diff.hunks.empty());
        const std::vector<TagInfo> tags = session->tags();
        ASSERT_EQ(tags.size(), 1u);
        const std::vector<RemoteInfo> remotes = session->remotes();
        const RepositoryInfo info = session->info();

        // The guard exists before the readers start because they ask for the progress of its id
        // from their first round on.
        auto commit_guard = std::make_unique<CommitOperationGuard>(session);
        const std::uint64_t commit_id = commit_guard->id();
        // Set after the commit and the sync have been collected. Until then the readers keep
        // starting new rounds.
        std::atomic<bool> writes_done{false};
        std::atomic<int> rounds_done{0};
        // Counts the reads that returned without throwing, so tolerated time-outs can be told from
        // real answers.
        std::atomic<int> answered{0};

        // The threads share these functions, so what they capture is either constant during the
        // run, the session itself, or guarded by its own lock. A failing ASSERT inside one returns
        // from that read only; the reader goes on with the next.
        const std::vector<std::function<void()>> reads = {
            [&] {
                StatusSnapshot status = session->status();
                EXPECT_EQ(status.branchName, "main");
                ASSERT_TRUE(status.headOid);
                // Before the commit lands this is the old head and afterwards the new one. Both
                // are right, so the id is recorded here and compared at the end.
                seen.add("head", *status.headOid);
                // The edit of wip.txt has to show in each snapshot. staged.txt leaves the status
                // when the commit lands, so it may appear but need not.
                bool wip = false;
                for (const FileChange& file : status.files) {
                    if (file.displayPath == "wip.txt") {
                        wip = file.worktreeStatus == "M";
                    } else {
                        EXPECT_EQ(file.displayPath, "staged.txt");
                    }
                }
                EXPECT_TRUE(wip);
            },
            [&] {
                HistoryPage page;
                try {
                    page = session->historyPage(20, true);
                } catch (const GitError& error) {
                    // Each restart stops the page read of another thread.
                    if (error.code != GitErrorCode::commandTimedOut) {
                        EXPECT_EQ(error.code, GitErrorCode::commandCancelled) << error.message;
                    }
                    return;
                }
                ASSERT_FALSE(page.commits.empty());
                EXPECT_LE(page.commits.size(), 20u);
                seen.add("history", page.commits[0].oid);
                for (const CommitSummary& commit : page.commits) {
                    EXPECT_TRUE(is_object_id(commit.oid)) << commit.oid;
                    // Searching backwards from position 0 can match at the start only, which makes
                    // this a prefix test: 0 if the short id begins the full one, npos otherwise.
                    EXPECT_EQ(commit.oid.rfind(commit.shortOid, 0), 0u);
                    EXPECT_FALSE(commit.subject.empty());
                }
            },
            [&] {
                std::vector<BranchInfo> branches = session->localBranches();
                ASSERT_EQ(branches.size(), 1u);
                EXPECT_EQ(branches[0].displayName, "main");
                EXPECT_TRUE(branches[0].isHead);
                seen.add("head", branches[0].oid);
            },
            [&] {
                for (const RemoteBranchInfo& branch : session->remoteBranches()) {
                    EXPECT_EQ(branch.remote, bytes("origin"));
                    // The set of remote branches grows when the push lands, so the name is stored
                    // with the id and the final loop picks the rule for each name.
                    seen.add("origin/" + branch.displayName, branch.oid);
                }
            },
            [&] { EXPECT_EQ(session->diff(bytes("wip.txt"), false, false, 1 << 20), wip_diff); },
            [&] {
                DiffDocument staged = session->diff(bytes("staged.txt"), true, false, 1 << 20);
                // One hunk while the file is staged, none once the commit has taken it in.
                EXPECT_LE(staged.hunks.size(), 1u);
            },
            [&] { EXPECT_EQ(undecorated_detail(), detail); },
            [&] {
                EXPECT_EQ(session->commitFileDiff(history_commit, bytes("history.txt"), 1 << 20),
                          old_diff);
            },
            [&] {
                // Runs are logged as they end, so ids come in no fixed order here.
                std::vector<GitCommandLogEntry> log = session->commandLog();
                std::set<std::uint64_t> ids;
                for (const GitCommandLogEntry& entry : log) {
                    // insert() reports false in second for an id already in the set, which is how
                    // a repeated id is caught.
                    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
                    EXPECT_FALSE(entry.displayCommand.empty());
                    EXPECT_EQ(entry.displayCommand.find(ORIGIN_PASSWORD), std::string::npos);
                }
                EXPECT_LE(log.size(), 200u);
            },
            [&] {
                ReflogState reflog = session->reflogState(10);
                ASSERT_FALSE(reflog.entries.empty());
                // The newest reflog entry is where HEAD stands, so it is held to the same two ids
                // as the head from the status.
                seen.add("head", reflog.entries.front().oid);
            },
            [&] {
                CommitProgress progress = session->commitProgress(commit_id);
                EXPECT_EQ(progress.operationId, commit_id);
                // Running while the hook holds the commit, succeeded after. The guard is dropped
                // only when the readers have ended, so the id is still in use here.
                EXPECT_TRUE(progress.status == SyncOperationStatus::running ||
                            progress.status == SyncOperationStatus::succeeded)
                    << progress.output;
            },
            [&] { EXPECT_EQ(session->tags(), tags); },
            [&] { EXPECT_EQ(session->remotes(), remotes); },
            [&] { EXPECT_EQ(session->info(), info); },
            [&] { EXPECT_EQ(session->operationState(), std::nullopt); },
            [&] { EXPECT_TRUE(session->stashes().empty()); },
        };

        // The destructor of a future from std::async waits for its thread, so leaving this scope
        // with a stuck reader would hang.
        std::vector<std::future<void>> running;
        for (int reader = 0; reader < READERS; ++reader) {
            running.push_back(std::async(std::launch::async, [&, reader] {
                // Every reader makes every read at least once, and goes on until the writes end.
                for (int round = 0; round == 0 || !writes_done; ++round) {
                    for (std::size_t i = 0; i < reads.size(); ++i) {
                        try {
                            // Each reader starts one read further along, so different reads
                            // overlap from the start. With 16 reads, reader 15 begins with the
                            // last one and its second is (1 + 15) % 16 = 0.
                            reads[(i + static_cast<std::size_t>(reader)) % reads.size()]();
                            ++answered;
                        } catch (const GitError& error) {
                            // Sixteen readers on a slow, busy machine may wait out the core's
                            // own time-out: no answer, which is sane; the deadlock checks below
                            // still hold every read to an end.
                            if (error.code != GitErrorCode::commandTimedOut) {
                                ADD_FAILURE() << "read failed: " << error.message;
                            }
                        }
                    }
                    // Rounds with failed or timed-out reads count too, so one bad answer cannot
                    // hold up the wait for the first round.
                    ++rounds_done;
                }
            }));
        }
        // Fetch and push run one after the other on this thread. Each gets its id from beginSync
        // first, because the prompts are answered under that id while the call runs.
        auto sync = std::async(std::launch::async, [&] {
            const std::uint64_t fetch_id = session->beginSync(SyncOperationKind::fetch);
            answering_prompts(*session, fetch_id, [&] {
                session->fetch(fetch_id, FetchOptions{.remote = bytes("origin"),
                                                      .allRemotes = false,
                                                      .prune = false,
                                                      .tags = false});
            });
            // The target is a new branch. The origin's main already has a commit that local main
            // lacks, so a push there would be rejected as not a fast-forward.
            const std::uint64_t push_id = session->beginSync(SyncOperationKind::push);
            answering_prompts(*session, push_id, [&] {
                session->push(push_id, PushOptions{.remote = bytes("origin"),
                                                   .sourceBranch = bytes("main"),
                                                   .destinationBranch = bytes("stress"),
                                                   .setUpstream = false,
                                                   .pushTags = false,
                                                   .forceWithLease = false,
                                                   .expectedRemoteOid = std::nullopt});
            });
        });
        auto commit =
            std::async(std::launch::async, [&] { return commit_guard->commit("Stress commit"); });

        // A deadlock would leave these threads holding the session: stop the program instead
        // of returning under them.
        auto stop_unless_all_end = [](const std::function<bool()>& ended, const char* what) {
            if (!test::within(5min, ended)) {
                std::fprintf(stderr, "%s did not end: a deadlock\n", what);
                std::abort();
            }
        };
        // A wait of zero only polls: it does not block and does not consume the result, so get()
        // still works afterwards.
        auto ready = [](auto& future) { return future.wait_for(0s) == std::future_status::ready; };
        stop_unless_all_end([&] { return rounds_done >= READERS; }, "the readers' first round");
        // The release file does not exist yet, so the hook must still be holding the commit.
        EXPECT_EQ(session->commitProgress(commit_id).status, SyncOperationStatus::running);
        test::write_file(local / ".git" / "release-commit", "");
        // get() has no time limit, so both futures must be ready before it is called.
        stop_unless_all_end([&] { return ready(commit) && ready(sync); }, "the commit or the sync");
        std::string made;
        // get() rethrows what the thread threw. If a GitError left this scope, writes_done would
        // stay false and the destructors of the readers' futures would wait for ever.
        try {
            made = commit.get();
        } catch (const GitError& error) {
            ADD_FAILURE() << "the commit failed: " << error.message;
        }
        try {
            sync.get();
        } catch (const GitError& error) {
            ADD_FAILURE() << "the sync failed: " << error.message;
        }
        writes_done = true;
        stop_unless_all_end([&] { return std::ranges::all_of(running, ready); }, "a reader");
        for (std::future<void>& reader : running) {
            // Brings out any exception other than a GitError that ended a reader early.
            reader.get();
        }
        // Time-outs are tolerated one by one, so a run in which no read answered at all must fail
        // here.
        EXPECT_GT(answered.load(), 0);
        // Waits until here because the readers were asking for this operation's progress.
        commit_guard.reset();

        const std::string new_head = local.head();
        EXPECT_EQ(local.rev_parse("HEAD~1"), old_head);
        // The commit may report an abbreviated id, so it is compared with as many leading digits
        // of the new head.
        EXPECT_EQ(made, new_head.substr(0, made.size()));
        EXPECT_EQ(local.git({"show", "--format=", "--name-only", "HEAD"}), "staged.txt\n");
        // The space in the first column means that nothing is staged; the unstaged edit is still
        // there.
        EXPECT_EQ(local.git({"status", "--porcelain"}), " M wip.txt\n");
        EXPECT_EQ(local.rev_parse("refs/remotes/origin/main"), theirs);
        const std::string pushed = test::git(origin.bare(), {"rev-parse", "stress"});
        // The push reads main at some moment before or after the commit lands, so either head is
        // right. The line break is part of git's output.
        EXPECT_TRUE(pushed == old_head + "\n" || pushed == new_head + "\n") << pushed;
        for (const auto& [what, oid] : seen.all()) {
            if (what == "head") {
                EXPECT_TRUE(oid == old_head || oid == new_head) << oid;
            } else if (what == "history") {
                // The first entry of a history page may also be the fetched commit, so three ids
                // are allowed here.
                EXPECT_TRUE(oid == old_head || oid == new_head || oid == theirs) << oid;
            } else if (what == "origin/main") {
                EXPECT_TRUE(oid == old_head || oid == theirs) << oid;
            } else if (what == "origin/stress") {
                // The push writes this branch once, so whoever saw it must have seen the final id.
                EXPECT_EQ(oid + "\n", pushed);
            } else {
                EXPECT_EQ(what, "origin/HEAD");
            }
        }
    }
    // A slow first history page may have left git writing a commit-graph file in the background.
    EXPECT_TRUE(test::eventually([] { return activeGitProcessCount() == 0; }));
    EXPECT_EQ(activeGitWriteCount(), 0u);
    EXPECT_EQ(LiveInterfaceObjects::now(), (LiveInterfaceObjects{0, 0}));
}

// Threads that copy and drop the application's references to one session, and clone and
// release its handle the C way, while calls on it run: every call answers, and once the last
// reference goes the interface holds nothing.
TEST(SanitizedStress, ClonesAndReleasesRaceWithCalls) {
    test::TempRepo repo;
    const std::string head = repo.commit_file("a.txt", "a\n", "first");
    repo.write("a.txt", "edited\n");
    {
        // Declared inside the block so that this reference and those of the threads are gone
        // before the count at the end.
        std::shared_ptr<RepositorySession> session =
            RepositorySession::open(repo.path().string(), std::nullopt);
        std::vector<std::future<void>> running;
        for (int thread = 0; thread < 8; ++thread) {
            // The session is captured by value, which gives each thread a reference that outlasts
            // the reset below. head is captured by reference and outlives the threads, which are
            // joined in this block.
            running.push_back(std::async(std::launch::async, [session, thread, &head] {
                for (int round = 0; round < 40; ++round) {
                    // A reference of the thread's own, dropped at the end of the round.
                    std::shared_ptr<RepositorySession> own = session;
                    // Each clone made here is used up exactly once, by the method call or by the
                    // free. Using it in both would release one reference twice, and in neither
                    // would leak it.
                    CoreCallStatus status = emptyCallStatus();
                    const std::uint64_t clone =
                        corvane_ffi_fn_clone_repositorysession(own->handle(), &status);
                    EXPECT_EQ(status.code, 0);
                    if ((round + thread) % 2 == 0) {
                        // A method call takes over the reference it is given.
                        corvane_ffi_fn_method_repositorysession_command_log_revision(clone,
                                                                                     &status);
                    } else {
                        corvane_ffi_fn_free_repositorysession(clone, &status);
                    }
                    EXPECT_EQ(status.code, 0);
                    // Tests with remainders of 2 and 3 on the same sum pair both ways of ending a
                    // clone with each of the three calls. Sum 0 gives the method call and
                    // status(), sum 1 the free and localBranches(), sum 3 the free and status().
                    switch ((round + thread) % 3) {
                        case 0:
                            EXPECT_EQ(own->status().headOid, head);
                            break;
                        case 1:
                            EXPECT_EQ(own->localBranches().size(), 1u);
                            break;
                        default:
                            EXPECT_EQ(own->diff(bytes("a.txt"), false, false, 1 << 20).hunks.size(),
                                      1u);
                    }
                }
            }));
        }
        // The test's own reference goes while the threads still call.
        session.reset();
        for (std::future<void>& thread : running) {
            thread.get();
        }
    }
    EXPECT_TRUE(test::eventually([] { return activeGitProcessCount() == 0; }));
    EXPECT_EQ(LiveInterfaceObjects::now(), (LiveInterfaceObjects{0, 0}));
}

}  // namespace
}  // namespace corvane::bindings
