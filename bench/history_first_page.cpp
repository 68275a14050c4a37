// Times the history listing next to plain git doing the same work in the same record format and
// prints the ratios: the first and the second open of a repository without a commit-graph file
// (the first has git write one in the background), the first page, a restart (stopping a running
// listing and reading a new first page), a walk through every page, a text search through every
// page, and peak memory.
//
//   history_first_page [repository] [page size]
//
// Without a repository it builds two histories through git fast-import in the build folder,
// of 10,000 and of 85,000 commits, and measures each without and with a commit-graph file.
// Every git of the baseline runs in a session of its own, as the core's children do: under the
// kernel's autogroup scheduling a git in this process's session gets far less CPU time.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "git/command.h"
#include "history/history.h"
#include "repository/repository.h"
#include "support/process.h"
#include "support/test_environment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;
using core::history::HistoryQuery;
using core::history::HistoryReader;

constexpr int quick_rounds = 9;
constexpr int walk_rounds = 3;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

struct Run {
    double milliseconds = 0;
    // Peak resident memory of the process.
    long peak_kib = 0;
};

// Runs git in a session of its own, reads and drops its output through a pipe as the core
// does, and optionally feeds it a file.
Run run_git(const std::filesystem::path& repository, const std::vector<std::string>& arguments,
            const std::optional<std::filesystem::path>& input = std::nullopt) {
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
    if (input) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input->c_str(), O_RDONLY, 0);
    }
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
    char buffer[65536];
    while (::read(output[0], buffer, sizeof buffer) > 0) {
    }
    ::close(output[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run run{milliseconds_since(start), usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("git " + arguments.front() + " failed in " + repository.string());
    }
    return run;
}

// The baseline's git log: the reader's record format and decorations in git's default order,
// or with `topological` in the reader's order.
std::vector<std::string> log_arguments(bool topological, std::vector<std::string> tail) {
    std::vector<std::string> arguments = {"log",
                                          "-z",
                                          "--decorate=full",
                                          "--no-color",
                                          "--no-show-signature",
                                          "--no-notes",
                                          "--encoding=UTF-8",
                                          std::string(core::history::log_format_argument)};
    arguments.insert(arguments.end(), core::history::decoration_arguments.begin(),
                     core::history::decoration_arguments.end());
    if (topological) {
        arguments.insert(arguments.begin() + 2, "--topo-order");
    }
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
}

// Lets the next measurement start its own peak of resident memory.
void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long peak_memory_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

class Bench {
  public:
    Bench(std::filesystem::path repository, std::uint32_t page_size)
        : m_repository(std::move(repository)),
          m_page_size(page_size),
          m_runner(core::command::GitCommandRunner::default_runner()) {}

    HistoryReader start(const HistoryQuery& query,
                        std::shared_ptr<core::status_request::StatusRequest> request = nullptr) {
        auto reader =
            HistoryReader::start(m_runner, m_repository, query, std::nullopt,
                                 request ? request : m_runner.budgeted_request("git log"));
        if (!reader) {
            fail(reader.error().message());
        }
        return std::move(*reader);
    }

    core::history::HistoryPage page(HistoryReader& reader) {
        auto page = reader.page(m_page_size);
        if (!page) {
            fail(page.error().message());
        }
        return std::move(*page);
    }

    double first_page() {
        const auto start = Clock::now();
        HistoryReader reader = this->start({});
        page(reader);
        return milliseconds_since(start);
    }

    // A listing with its first page read is stopped and a new one reads its first page.
    double restart() {
        auto request = m_runner.budgeted_request("git log");
        std::optional<HistoryReader> reader(this->start({}, request));
        page(*reader);
        const auto start = Clock::now();
        core::history::HistoryCancellationState(request).cancel();
        reader.reset();
        reader.emplace(this->start({}));
        page(*reader);
        return milliseconds_since(start);
    }

    // Every page of the query; returns the time and the number of commits.
    std::pair<double, std::size_t> walk(const HistoryQuery& query) {
        const auto start = Clock::now();
        HistoryReader reader = this->start(query);
        std::size_t commits = 0;
        for (bool more = true; more;) {
            const core::history::HistoryPage next = page(reader);
            commits += next.commits.size();
            more = next.has_more;
        }
        return {milliseconds_since(start), commits};
    }

    void row(const char* name, double corvane, double git, const char* baseline) {
        std::printf("  %-26s %10.1f ms %10.1f ms %7.2fx   %s\n", name, corvane, git, corvane / git,
                    baseline);
    }

    void run() {
        const std::string look_ahead = std::to_string(m_page_size + 1);
        std::vector<double> ours;
        std::vector<double> plain;
        for (int round = 0; round < quick_rounds; ++round) {
            ours.push_back(first_page());
            plain.push_back(run_git(m_repository, log_arguments(false, {"-n", look_ahead, "HEAD"}))
                                .milliseconds);
        }
        const double plain_page = median(plain);
        std::printf("  %-26s %13s %13s %8s   %s\n", "", "corvane", "git", "ratio", "git command");
        row(("first page of " + std::to_string(m_page_size)).c_str(), median(ours), plain_page,
            ("git log -n " + look_ahead + ", same format").c_str());
        ours.clear();
        for (int round = 0; round < quick_rounds; ++round) {
            ours.push_back(restart());
        }
        row("restart", median(ours), plain_page, "the same");

        std::vector<double> searched;
        std::vector<double> topological;
        std::size_t commits = 0;
        std::size_t matches = 0;
        long our_peak = 0;
        long git_peak = 0;
        HistoryQuery search;
        search.text = "fix";
        ours.clear();
        for (int round = 0; round < walk_rounds; ++round) {
            reset_peak_memory();
            const auto [walked, count] = walk({});
            our_peak = std::max(our_peak, peak_memory_kib());
            ours.push_back(walked);
            commits = count;
            const auto [found, found_count] = walk(search);
            searched.push_back(found);
            matches = found_count;
            const Run full = run_git(m_repository, log_arguments(true, {"HEAD"}));
            topological.push_back(full.milliseconds);
            git_peak = std::max(git_peak, full.peak_kib);
        }
        const double full_walk = median(topological);
        row(("full walk, " + std::to_string(commits) + " commits").c_str(), median(ours), full_walk,
            "git log --topo-order, same format");
        row(("search \"fix\", " + std::to_string(matches) + " hits").c_str(), median(searched),
            full_walk, "the same");
        std::printf("  %-26s %10.1f MiB %9.1f MiB %7.2fx   %s\n", "peak memory, full walk",
                    static_cast<double>(our_peak) / 1024, static_cast<double>(git_peak) / 1024,
                    static_cast<double>(our_peak) / static_cast<double>(git_peak),
                    "this process / git log --topo-order");
    }

  private:
    std::filesystem::path m_repository;
    std::uint32_t m_page_size;
    core::command::GitCommandRunner m_runner;
};

// A history shaped like a long-lived project: a main line that merges short topic branches
// (up to twelve at a time), a tag every 80 commits, and "fix" in about one subject in ten.
void write_fast_import_stream(const std::filesystem::path& file, int target) {
    std::ofstream stream(file, std::ios::binary);
    std::uint64_t state = 0x5eed;
    const auto below = [&state](std::uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    };
    int marks = 0;
    const auto commit = [&](const std::string& ref, const std::vector<int>& parents) {
        const int mark = ++marks;
        const std::string time = std::to_string(1200000000 + static_cast<std::int64_t>(mark) * 600);
        const std::string subject = (below(10) == 0 ? "Fix " : "Change ") + std::to_string(mark);
        stream << "commit " << ref << "\nmark :" << mark << "\nauthor Ada Author <ada@x.invalid> "
               << time << " +0000\ncommitter Cy Committer <cy@x.invalid> " << time
               << " +0000\ndata " << subject.size() << "\n"
               << subject << "\n";
        for (std::size_t index = 0; index < parents.size(); ++index) {
            stream << (index == 0 ? "from :" : "merge :") << parents[index] << "\n";
        }
        const std::string content = std::to_string(mark) + "\n";
        stream << "M 100644 inline file-" << mark % 97 << ".txt\ndata " << content.size() << "\n"
               << content << "\n";
        return mark;
    };
    struct Topic {
        std::string ref;
        int tip = 0;
    };
    std::vector<Topic> topics;
    int slots = 0;
    int main_tip = commit("refs/heads/main", {});
    while (marks < target) {
        const std::uint32_t roll = below(100);
        if (roll < 8 && topics.size() < 12) {
            const std::string ref = "refs/heads/topic-" + std::to_string(slots++ % 16);
            stream << "reset " << ref << "\nfrom :" << main_tip << "\n\n";
            topics.push_back({ref, commit(ref, {main_tip})});
        } else if (roll < 55 && !topics.empty()) {
            Topic& topic = topics[below(static_cast<std::uint32_t>(topics.size()))];
            topic.tip = commit(topic.ref, {topic.tip});
        } else if (roll < 65 && !topics.empty()) {
            const std::size_t index = below(static_cast<std::uint32_t>(topics.size()));
            main_tip = commit("refs/heads/main", {main_tip, topics[index].tip});
            topics.erase(topics.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
            main_tip = commit("refs/heads/main", {main_tip});
            if (marks % 80 == 0) {
                stream << "reset refs/tags/v" << marks << "\nfrom :" << main_tip << "\n\n";
            }
        }
    }
}

std::filesystem::path built_history(int commits) {
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::filesystem::path repository =
        folder / ("bench-history-" + std::to_string(commits) + "-v1");
    if (std::filesystem::exists(repository / "HEAD")) {
        return repository;
    }
    const std::filesystem::path partial = repository.string() + ".partial";
    std::filesystem::remove_all(partial);
    std::filesystem::create_directories(partial);
    run_git(partial, {"init", "--quiet", "--bare", "--initial-branch=main"});
    const std::filesystem::path stream = partial.string() + ".stream";
    write_fast_import_stream(stream, commits);
    run_git(partial, {"fast-import", "--quiet"}, stream);
    std::filesystem::remove(stream);
    run_git(partial, {"repack", "-a", "-d", "-q"});
    std::filesystem::rename(partial, repository);
    return repository;
}

std::filesystem::path commit_graph_file(const std::filesystem::path& repository) {
    return repository / "objects" / "info" / "commit-graph";
}

// Git's maintenance writes the file as a chain of split files.
bool has_commit_graph(const std::filesystem::path& repository) {
    return std::filesystem::exists(commit_graph_file(repository)) ||
           std::filesystem::exists(repository / "objects" / "info" / "commit-graphs" /
                                   "commit-graph-chain");
}

void remove_commit_graph(const std::filesystem::path& repository) {
    std::filesystem::remove(commit_graph_file(repository));
    std::filesystem::remove_all(repository / "objects" / "info" / "commit-graphs");
}

// A new session's first page, as the application shows it when it opens the repository. The
// session is handed to `kept` when given, so that its background work goes on after the page.
double open_first_page(const std::filesystem::path& repository, std::uint32_t page_size,
                       std::shared_ptr<core::repository::Repository>* kept = nullptr) {
    const auto start = Clock::now();
    auto opened = core::repository::Repository::open_with_default_runner(repository);
    if (!opened) {
        fail(opened.error().message());
    }
    if (auto page = (*opened)->history_page(page_size, true); !page) {
        fail(page.error().message());
    }
    const double elapsed = milliseconds_since(start);
    if (kept != nullptr) {
        *kept = *opened;
    }
    return elapsed;
}

// The first open finds no commit-graph file and has git write one in the background; the
// second open comes once it is there. The write belongs to the first session, which closing
// stops, so that session stays open until the file is there.
void open_twice(const std::filesystem::path& repository, std::uint32_t page_size) {
    std::shared_ptr<core::repository::Repository> first_session;
    const double first = open_first_page(repository, page_size, &first_session);
    const auto waited = Clock::now();
    // The core asks for the file only after a first page slower than a quarter second.
    while (first > 250 && !has_commit_graph(repository)) {
        if (Clock::now() - waited > std::chrono::minutes(5)) {
            fail("no commit-graph file was written");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    first_session.reset();
    const bool written = has_commit_graph(repository);
    const double second = open_first_page(repository, page_size);
    const std::string look_ahead = std::to_string(page_size + 1);
    const double plain =
        run_git(repository, log_arguments(false, {"-n", look_ahead, "HEAD"})).milliseconds;
    std::printf("  %-26s %13s %13s %8s   %s\n", "", "corvane", "git", "ratio", "git command");
    const auto row = [&](const char* name, double corvane) {
        std::printf("  %-26s %10.1f ms %10.1f ms %7.2fx   git log -n %s, same format\n", name,
                    corvane, plain, corvane / plain, look_ahead.c_str());
    };
    row("first open, no graph file", first);
    row(written ? "second open, file written" : "second open, none written", second);
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    const auto page_size = static_cast<std::uint32_t>(argc > 2 ? std::atoi(argv[2]) : 200);
    if (argc > 1) {
        std::printf("repository: %s\n", argv[1]);
        Bench(argv[1], page_size).run();
        return 0;
    }
    for (const int commits : {10000, 85000}) {
        const std::filesystem::path repository = built_history(commits);
        remove_commit_graph(repository);
        std::printf("\n%d commits, opening the repository twice (%s)\n", commits,
                    repository.c_str());
        open_twice(repository, page_size);
        remove_commit_graph(repository);
        std::printf("\n%d commits, no commit-graph file\n", commits);
        Bench(repository, page_size).run();
        const Run written =
            run_git(repository, {"commit-graph", "write", "--reachable", "--no-progress"});
        std::printf("  writing the commit-graph file took %.1f ms\n", written.milliseconds);
        std::printf("\n%d commits, with a commit-graph file\n", commits);
        Bench(repository, page_size).run();
    }
    return 0;
}
