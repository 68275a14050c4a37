#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/git_stand_in.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

// Git killed at a moment chosen by what the repository shows: a few milliseconds after the
// branch's log records its move, after the rebase's state folder appears, or after a file that
// was renamed comes back. The delay is drawn from a seeded sequence; a trial whose git ended
// before the kill reached it, or whose moment had passed when the kill was sent, did not test
// the moment: it is counted and run again, up to a bound.

namespace fs = std::filesystem;
using test::TempDir;
using test::TempRepo;

// A git that runs the real one as its child for `command`, leaving the child's process id in
// "pid" and the first such child's exit status in "status" beside the script.
fs::path watched_git(const TempDir& dir, const std::string& command) {
    const std::string real = test::git(fs::current_path(), {"--exec-path"});
    const std::string git = (fs::path(real.substr(0, real.find('\n'))) / "git").string();
    const std::string pid = (dir / "pid").string();
    // Only the first git's: a settle may run the command again.
    const std::string status = (dir / "status").string();
    return test::write_script(dir, "git",
                              "for word; do [ \"$word\" = " + command +
                                  " ] && watched=1; done\n"
                                  "[ -n \"$watched\" ] || exec '" +
                                  git + "' \"$@\"\n'" + git +
                                  "' \"$@\" &\n"
                                  "child=$!\n"
                                  "echo $child > '" +
                                  pid + ".new' && mv '" + pid + ".new' '" + pid +
                                  "'\n"
                                  "wait $child\n"
                                  "code=$?\n"
                                  "[ -e '" +
                                  status + "' ] || echo $code > '" + status +
                                  "'\n"
                                  "exit $code\n");
}

// What the repository shows at the moment: an entry named `name` in `folder` written, created
// or moved there.
struct Sign {
    fs::path folder;
    std::string name;
};

// Kills the git that `watched_git` started, `delay` after the sign shows. The kill tests the
// moment only when it ended that git while `still_there` held as the kill was sent.
class KillOnSign {
  public:
    KillOnSign(const fs::path& bin, Sign sign, std::chrono::microseconds delay,
               std::function<bool()> still_there)
        : m_bin(bin),
          m_sign(std::move(sign)),
          m_delay(delay),
          m_still_there(std::move(still_there)),
          m_inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (m_inotify < 0 ||
            ::inotify_add_watch(m_inotify, m_sign.folder.c_str(),
                                IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            ADD_FAILURE() << "cannot watch " << m_sign.folder;
            return;
        }
        m_thread = std::jthread([this](const std::stop_token& stop) { watch(stop); });
    }
    ~KillOnSign() {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            m_thread.join();
        }
        if (m_inotify >= 0) {
            ::close(m_inotify);
        }
    }
    KillOnSign(const KillOnSign&) = delete;
    KillOnSign& operator=(const KillOnSign&) = delete;

    // Read once the act has returned: whether the kill ended git at the moment.
    bool tested_the_moment() {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            m_thread.join();
        }
        return m_sent_in_time &&
               text_of(m_bin / "status").starts_with(std::to_string(128 + SIGKILL));
    }

  private:
    static std::string text_of(const fs::path& path) { return test::read_text(path); }

    bool sign_shown() {
        alignas(inotify_event) std::array<char, 4096> events{};
        bool shown = false;
        for (;;) {
            const ssize_t size = ::read(m_inotify, events.data(), events.size());
            if (size <= 0) {
                return shown;
            }
            for (ssize_t offset = 0; offset < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events.data() + offset);
                shown = shown || (event->len > 0 && m_sign.name == event->name);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void watch(const std::stop_token& stop) {
        pollfd watched{m_inotify, POLLIN, 0};
        while (!stop.stop_requested()) {
            if (::poll(&watched, 1, 20) <= 0 || !sign_shown()) {
                continue;
            }
            std::this_thread::sleep_for(m_delay);
            // Git leaves its process id as it starts, long before any sign it gives; a git
            // that has ended has written its status.
            const std::string pid = text_of(m_bin / "pid");
            if (pid.empty() || fs::exists(m_bin / "status")) {
                return;
            }
            m_sent_in_time = m_still_there();
            ::kill(std::stoi(pid), SIGKILL);
            return;
        }
    }

    fs::path m_bin;
    Sign m_sign;
    std::chrono::microseconds m_delay;
    std::function<bool()> m_still_there;
    int m_inotify;
    bool m_sent_in_time = false;
    std::jthread m_thread;
};

// What a kill may leave, compared across runs: commits made in another run differ in their
// dates only, so the history is taken as the trees and subjects of its commits.
struct State {
    std::string branch;
    std::string history;
    std::string index;
    std::map<fs::path, std::string> files;
    std::vector<std::string> operation_files;

    static State of(const fs::path& repo) {
        std::vector<std::string> operation_files;
        for (const char* name : {"rebase-merge", "rebase-apply", "MERGE_HEAD", "MERGE_MSG"}) {
            if (fs::exists(repo / ".git" / name)) {
                operation_files.emplace_back(name);
            }
        }
        std::map<fs::path, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(repo)) {
            const fs::path relative = fs::relative(entry.path(), repo);
            if (*relative.begin() != ".git" && entry.is_regular_file()) {
                files.emplace(relative, test::read_file(entry.path()));
            }
        }
        return {test::git_result(repo, {"symbolic-ref", "-q", "HEAD"}).out,
                test::git(repo, {"log", "--format=%T %s", "--max-count=8"}),
                test::git(repo, {"ls-files", "--stage"}), std::move(files),
                std::move(operation_files)};
    }
    bool operator==(const State&) const = default;
};

// Lines enough that git takes a while over each file.
std::string lines(const std::string& word, int from = -1, int to = -1, int count = 3000) {
    std::string text;
    for (int line = 0; line < count; ++line) {
        text += (line >= from && line < to ? word : std::string("line")) + " " +
                std::to_string(line) + "\n";
    }
    return text;
}

// A topic branch of three commits to replay onto main, the second renaming a file; the first
// conflicts with main when `conflicting`. An untracked file of the user's stays throughout.
void build_topic(const TempRepo& repo, bool conflicting) {
    repo.write("a.txt", lines("base"));
    // Large, so that git is still writing it when it comes back.
    repo.write("r.txt", lines("renamed", -1, -1, 200000));
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.write("a.txt", lines("main", 10, 20));
    repo.write("m.txt", lines("main"));
    repo.commit_all("main");
    repo.checkout("topic");
    repo.write("a.txt", lines("topic", conflicting ? 15 : 2000, conflicting ? 25 : 2010));
    repo.commit_all("one");
    repo.git({"mv", "r.txt", "s.txt"});
    repo.commit_all("rename");
    repo.write("t.txt", lines("three"));
    repo.commit_all("three");
    repo.write("notes.txt", "mine\n");
}

void stop_on_conflict(const TempRepo& repo) {
    (void)repo.git_result({"rebase", "main"});
}

void stop_and_resolve(const TempRepo& repo) {
    stop_on_conflict(repo);
    repo.write("a.txt", lines("resolved", 15, 25));
    repo.git({"add", "a.txt"});
}

enum class Promise {
    // The rebase is finished, with no state left and no Continue offered.
    finished,
    // The state before the call or the state the call makes, and the result says which; or an
    // operation in progress whose abort brings back the state before it.
    old_or_new,
};

struct SignCase {
    const char* name;
    bool conflicting;
    std::function<void(const TempRepo&)> start;
    std::function<bool(Repository&, const fs::path&)> act;
    // The git command the act runs, which is killed.
    std::string command;
    // The sign, given the repository's folder.
    std::function<Sign(const fs::path&)> sign;
    Promise promise;
    unsigned seed;
};

bool rebase_onto_main(Repository& session, const fs::path&) {
    return session.rebase_onto("main").has_value();
}

bool continue_rebase(Repository& session, const fs::path&) {
    return session.continue_operation(OperationKind::rebase).has_value();
}

std::string revision(const fs::path& repo, const std::string& name) {
    const std::string oid = test::git(repo, {"rev-parse", "--verify", name});
    return oid.substr(0, oid.find('\n'));
}

bool undo(Repository& session, const fs::path& repo) {
    return session.undo_head(revision(repo, "HEAD"), revision(repo, "HEAD~1")).has_value();
}

Sign branch_log(const fs::path& repo) {
    return {repo / ".git/logs/refs/heads", "topic"};
}

const std::vector<SignCase>& sign_cases() {
    static const std::vector<SignCase> cases = {
        {"rebase_branch_moved", false, [](const TempRepo&) {}, rebase_onto_main, "rebase",
         branch_log, Promise::finished, 1},
        {"continue_branch_moved", true, stop_and_resolve, continue_rebase, "rebase", branch_log,
         Promise::finished, 2},
        {"rebase_state_folder", false, [](const TempRepo&) {}, rebase_onto_main, "rebase",
         [](const fs::path& repo) {
             return Sign{repo / ".git", "rebase-merge"};
         },
         Promise::old_or_new, 3},
        {"undo_renamed_file_back", false,
         [](const TempRepo& repo) {
             // The last commit renames the file back again, so that its undo brings it back.
             // Undo wants no untracked files.
             repo.remove("notes.txt");
             repo.git({"mv", "s.txt", "r.txt"});
             repo.commit_all("back");
             repo.git({"mv", "r.txt", "s.txt"});
             repo.commit_all("again");
         },
         undo, "reset",
         [](const fs::path& repo) {
             return Sign{repo, "r.txt"};
         },
         Promise::old_or_new, 4},
    };
    return cases;
}

// The trials each case must have at its moment, and the most it may take to get them.
constexpr int trials_at_the_moment = 20;
constexpr int most_trials = 80;

class KilledAtSign : public testing::TestWithParam<std::size_t> {};

TEST_P(KilledAtSign, KeepsItsPromise) {
    const SignCase& sign_case = sign_cases()[GetParam()];
    // The repository is built once and copied for each trial.
    TempRepo built;
    build_topic(built, sign_case.conflicting);
    const State before_operation = State::of(built.path());
    sign_case.start(built);
    const State old_state = State::of(built.path());
    const auto copy_of_built = [&built](const TempDir& copy) {
        fs::copy(built.path(), copy.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // The copies' files are newer than the index says.
        (void)test::git_result(copy.path(), {"update-index", "-q", "--refresh"});
    };
    TempDir reference;
    copy_of_built(reference);
    {
        auto session = Repository::open_with_default_runner(reference.path());
        ASSERT_TRUE(session) << session.error();
        ASSERT_TRUE(sign_case.act(**session, reference.path()));
    }
    const State new_state = State::of(reference.path());
    ASSERT_NE(new_state, old_state);

    std::mt19937 random(sign_case.seed);
    std::uniform_int_distribution<int> delay_us(0, 2000);
    int at_the_moment = 0;
    int too_late = 0;
    for (int trial = 0; trial < most_trials && at_the_moment < trials_at_the_moment; ++trial) {
        const std::chrono::microseconds delay(delay_us(random));
        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed " +
                     std::to_string(delay.count()) + " us after the sign");
        TempDir bin;
        TempDir repo;
        copy_of_built(repo);
        auto session = Repository::open_with_runner(
            repo.path(), test::runner_for(watched_git(bin, sign_case.command)));
        ASSERT_TRUE(session) << session.error();
        bool succeeded = false;
        {
            KillOnSign kill(bin.path(), sign_case.sign(repo.path()), delay, [&repo, &sign_case] {
                // A finished rebase has removed its state; a sign of the old state is gone
                // once the operation has gone past it.
                return fs::exists(repo / ".git/rebase-merge") ||
                       sign_case.promise == Promise::old_or_new;
            });
            succeeded = sign_case.act(**session, repo.path());
            if (!kill.tested_the_moment()) {
                ++too_late;
                continue;
            }
        }
        ++at_the_moment;
        for (const auto& entry : fs::recursive_directory_iterator(repo / ".git")) {
            EXPECT_NE(entry.path().extension(), ".lock") << entry.path() << " is left";
        }
        const State state = State::of(repo.path());
        auto fresh = Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(fresh) << fresh.error();
        auto in_progress = (*fresh)->operation_state();
        ASSERT_TRUE(in_progress) << in_progress.error();
        if (sign_case.promise == Promise::finished) {
            EXPECT_TRUE(succeeded) << "the finished rebase was reported as failed";
            EXPECT_TRUE(state == new_state) << "the rebase did not end as the finished one";
            EXPECT_FALSE(fs::exists(repo / ".git/rebase-merge"));
            EXPECT_FALSE(*in_progress) << "a finished rebase is offered as in progress";
            continue;
        }
        if (succeeded) {
            EXPECT_TRUE(state == new_state) << "the call succeeded without the new state";
            continue;
        }
        if (state == old_state) {
            continue;
        }
        if (!*in_progress || (*in_progress)->kind != OperationKind::rebase) {
            ADD_FAILURE() << "the call failed and left neither the old state nor a rebase the "
                             "user can abort";
            continue;
        }
        auto aborted = (*fresh)->abort_operation(OperationKind::rebase);
        ASSERT_TRUE(aborted) << aborted.error();
        EXPECT_TRUE(State::of(repo.path()) == before_operation)
            << "the abort did not bring back the state before the rebase";
    }
    RecordProperty("trials_at_the_moment", at_the_moment);
    RecordProperty("trials_too_late", too_late);
    std::cout << sign_case.name << ": " << at_the_moment << " trials at the moment, " << too_late
              << " too late\n";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledAtSign, testing::Range<std::size_t>(0, 4),
                         [](const testing::TestParamInfo<std::size_t>& case_info) {
                             return std::string(sign_cases()[case_info.param].name);
                         });

}  // namespace
}  // namespace corvane::core::repository
