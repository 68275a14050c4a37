// Times a file's history next to plain git's following log of the same file in the same run and
// prints the ratios: the arrival of the first commit against git's first byte, and reading
// every page against one whole git log --follow; each without a commit-graph file and with the
// one that the first slow page has git write in the background (or, when that page is fast and
// so writes none, with the one git commit-graph write makes). Each section says whether the
// file existed while it ran.
//
//   file_history_walk [repository file] [page size]
//
// Without arguments it reads the renamed file of a copy of the tests' long history (about
// 20,000 commits). Every git of the baseline runs in a session of its own, as the core's
// children do.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/file_history.h"
#include "repository/repository.h"
#include "repository/write_activity.h"
#include "support/large_history.h"
#include "support/test_environment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;

constexpr int rounds = 3;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

struct Timing {
    double first = 0;
    double total = 0;
};

// Runs git in a session of its own and reads its output through a pipe as the core does.
Timing run_git(const std::filesystem::path& repository, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"git", "-C", repository.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (std::string& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        fail("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "git", &actions, &attributes, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(output[1]);
    if (spawned != 0) {
        fail("git could not be started");
    }
    Timing timing;
    char buffer[65536];
    for (bool first = true; ::read(output[0], buffer, sizeof buffer) > 0; first = false) {
        if (first) {
            timing.first = milliseconds(Clock::now() - start);
        }
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    timing.total = milliseconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("git " + arguments.front() + " failed in " + repository.string());
    }
    return timing;
}

class FirstCommit : public core::file_history::FileHistoryObserver {
  public:
    explicit FirstCommit(Clock::time_point start) : m_start(start) {}
    void on_commit(core::history::CommitSummary, bool) override {
        if (!arrived) {
            arrived = milliseconds(Clock::now() - m_start);
        }
    }
    std::optional<double> arrived;

  private:
    Clock::time_point m_start;
};

// A new session's every page; the first commit's arrival and the whole read. The session is
// handed to `kept` when given, so that its background work goes on after the read.
Timing read_history(const std::filesystem::path& repository, const std::string& file,
                    std::uint32_t page_size, std::size_t& commits,
                    std::shared_ptr<core::repository::Repository>* kept = nullptr) {
    auto opened = core::repository::Repository::open_with_default_runner(repository);
    if (!opened) {
        fail(opened.error().message());
    }
    if (kept != nullptr) {
        *kept = *opened;
    }
    const auto start = Clock::now();
    auto session = (*opened)->file_history(file, std::nullopt, false);
    if (!session) {
        fail(session.error().message());
    }
    FirstCommit observer(start);
    commits = 0;
    for (bool more = true; more;) {
        auto page = (*session)->history_page_observed(page_size, observer);
        if (!page) {
            fail(page.error().message());
        }
        commits += page->commits.size();
        more = page->has_more;
    }
    return {observer.arrived.value_or(0), milliseconds(Clock::now() - start)};
}

// The object folder's info folder, of a bare repository or of a working tree's.
std::filesystem::path object_info(const std::filesystem::path& repository) {
    const std::filesystem::path dot_git = repository / ".git";
    return (std::filesystem::is_directory(dot_git) ? dot_git : repository) / "objects" / "info";
}

std::filesystem::path commit_graph(const std::filesystem::path& repository) {
    return object_info(repository) / "commit-graph";
}

// Git's maintenance writes the file as a chain of split files.
bool has_commit_graph(const std::filesystem::path& repository) {
    return std::filesystem::exists(commit_graph(repository)) ||
           std::filesystem::exists(object_info(repository) / "commit-graphs" /
                                   "commit-graph-chain");
}

void remove_commit_graph(const std::filesystem::path& repository) {
    std::filesystem::remove(commit_graph(repository));
    std::filesystem::remove_all(object_info(repository) / "commit-graphs");
}

void row(const char* name, double corvane, double git, const char* baseline) {
    std::printf("  %-34s %10.1f ms %10.1f ms %7.2fx   %s\n", name, corvane, git, corvane / git,
                baseline);
}

void measure(const std::filesystem::path& repository, const std::string& file,
             std::uint32_t page_size, const char* title) {
    const std::vector<std::string> follow = {
        "log",
        "-z",
        "--follow",
        "--name-status",
        "--format=format:%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D%x00",
        "HEAD",
        "--",
        file};
    std::vector<double> our_first;
    std::vector<double> our_total;
    std::vector<double> git_first;
    std::vector<double> git_total;
    std::size_t commits = 0;
    const bool graph_before = has_commit_graph(repository);
    for (int round = 0; round < rounds; ++round) {
        const Timing ours = read_history(repository, file, page_size, commits);
        our_first.push_back(ours.first);
        our_total.push_back(ours.total);
        const Timing git = run_git(repository, follow);
        git_first.push_back(git.first);
        git_total.push_back(git.total);
    }
    const bool graph_after = has_commit_graph(repository);
    std::printf("\n%s, %zu commits in the file's history, pages of %u\n", title, commits,
                page_size);
    std::printf("  commit-graph file: %s\n", graph_before && graph_after     ? "present throughout"
                                             : !graph_before && !graph_after ? "absent throughout"
                                                                             : "came or went");
    std::printf("  %-34s %13s %13s %8s   %s\n", "", "corvane", "git", "ratio", "git command");
    row("first commit of the first page", median(our_first), median(git_first),
        "first byte of git log --follow");
    row("every page", median(our_total), median(git_total), "all of git log --follow");
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    std::filesystem::path repository;
    std::string file;
    if (argc > 2) {
        repository = argv[1];
        file = argv[2];
    } else {
        const test::LargeHistory& history = test::large_history();
        repository =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench-file-history-v1";
        if (!std::filesystem::exists(repository / "HEAD")) {
            std::filesystem::copy(history.path, repository,
                                  std::filesystem::copy_options::recursive);
        }
        file = history.renamed_to.string();
    }
    const auto page_size = static_cast<std::uint32_t>(argc > 3 ? std::atoi(argv[3]) : 100);
    std::printf("repository: %s, file: %s\n", repository.c_str(), file.c_str());

    // The first session without the file has git write it in the background; the write belongs
    // to the session, which stays open until the file is there.
    remove_commit_graph(repository);
    std::size_t commits = 0;
    std::shared_ptr<core::repository::Repository> first_session;
    const std::uint64_t writes_before = core::write_activity::active_git_write_count();
    const Timing opened = read_history(repository, file, page_size, commits, &first_session);
    std::printf(
        "first open without a commit-graph file: first commit %.1f ms, every page %.1f ms\n",
        opened.first, opened.total);
    // The core asks for the file after a first page slower than a quarter second, by its own
    // clock; its write counts as a running write from then on, so the wait lasts as long as the
    // write and no longer.
    while (core::write_activity::active_git_write_count() > writes_before &&
           !has_commit_graph(repository)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    first_session.reset();
    // A first page faster than that (or a write that failed) leaves the file unwritten; git
    // writes it here as the core would, so that the section measures with one.
    const bool written_here = !has_commit_graph(repository);
    if (written_here) {
        run_git(repository, {"commit-graph", "write", "--reachable", "--no-progress"});
    }
    if (!has_commit_graph(repository)) {
        fail("git wrote no commit-graph file");
    }
    measure(repository, file, page_size,
            written_here ? "With the commit-graph file, written by git commit-graph write"
                         : "With the commit-graph file written in the background");
    remove_commit_graph(repository);
    measure(repository, file, page_size, "Without a commit-graph file");
    return 0;
}
