// Builds a working tree of 100,000 files and prints, side by side, plain `git status` with the
// arguments the core uses and the core's status read through its private index copy, for a
// first read, a second and later reads with nothing changed, ten repositories read in turn, a
// read after one edited file, and the first read and the next reads after every file was
// touched (modification time now, so that the first read finds them racy). Every core result
// is checked byte for byte against git's. The first and second reads are measured in 15 new
// processes, so that they can be repeated. Plain git runs in a session of its own, as the
// core's git does.
//
//   status_read [files]
//   status_read <repository of such a tree, which the scenarios edit and touch>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "changes/status_index_cache.h"
#include "changes/status_preload.h"
#include "git/command.h"
#include "git/status_request.h"
#include "kept_repository.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;
namespace fs = std::filesystem;

constexpr std::size_t per_directory = 100;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string relative_path(std::size_t index) {
    return "d" + std::to_string(index / per_directory) + "/f" + std::to_string(index) + ".txt";
}

void set_modified(const fs::path& path, std::time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void run_or_exit(const std::vector<std::string>& command) {
    const test::ProcessResult result = test::run_process(command);
    if (result.exit_code != 0) {
        std::fprintf(stderr, "failed: %s\n", result.err.c_str());
        std::exit(1);
    }
}

struct Bench {
    fs::path root;
    core::command::GitCommandRunner runner = core::command::GitCommandRunner::default_runner();
    bool all_equal = true;

    std::pair<double, std::string> plain() const {
        test::ProcessOptions options;
        options.new_session = true;
        const auto start = Clock::now();
        const test::ProcessResult result =
            test::run_process({"git", "-C", root.string(), "--no-optional-locks", "status",
                               "--porcelain=v2", "--branch", "-z", "--untracked-files=all"},
                              options);
        const double elapsed = milliseconds_since(start);
        if (result.exit_code != 0) {
            std::fprintf(stderr, "git status failed: %s\n", result.err.c_str());
            std::exit(1);
        }
        return {elapsed, result.out};
    }

    std::pair<double, std::string> core_read() const {
        auto request = std::make_shared<core::status_request::StatusRequest>(
            std::chrono::minutes(10), "git status");
        const auto start = Clock::now();
        const auto output = core::status_index_cache::load_status(root, root / ".git",
                                                                  root / ".git", runner, request);
        const double elapsed = milliseconds_since(start);
        if (!output) {
            std::fprintf(stderr, "status read failed: %s\n", output.error().message().c_str());
            std::exit(1);
        }
        return {elapsed, output->stdout_bytes};
    }

    // One pair of reads; `before_read(first)` runs before each. The core reads first in even
    // rounds and second in odd ones, so that neither side always pays for what the round's
    // preparation left to the kernel (dirty inodes, cold caches).
    template <class Before>
    std::pair<double, double> round_pair(const char* name, int round, Before before_read) {
        std::pair<double, std::string> core_result;
        std::pair<double, std::string> git_result;
        before_read(true);
        if (round % 2 == 0) {
            core_result = core_read();
            before_read(false);
            git_result = plain();
        } else {
            git_result = plain();
            before_read(false);
            core_result = core_read();
        }
        all_equal = all_equal && core_result.second == git_result.second;
        if (core_result.second != git_result.second) {
            std::fprintf(stderr, "%s: output differs from git status\n", name);
        }
        return {git_result.first, core_result.first};
    }

    // One scenario: `rounds` pairs of reads, each after `before_round` ran.
    template <class Before>
    void scenario(const char* name, int rounds, Before before_round) {
        std::vector<double> git_times;
        std::vector<double> core_times;
        for (int round = 0; round < rounds; ++round) {
            const auto [git_ms, core_ms] =
                round_pair(name, round, [&](bool first) { before_round(round, first); });
            core_times.push_back(core_ms);
            git_times.push_back(git_ms);
        }
        print_row(name, median(git_times), median(core_times));
    }

    // The first and second reads of a process, whose cache is still empty: every round is a new
    // process.
    void cold_scenario(const char* program, int rounds) {
        std::vector<double> git_times[2];
        std::vector<double> core_times[2];
        for (int round = 0; round < rounds; ++round) {
            const test::ProcessResult result =
                test::run_process({program, cold_round_flag, root.string(), std::to_string(round)});
            double git_ms[2] = {};
            double core_ms[2] = {};
            int equal = 0;
            if (result.exit_code != 0 ||
                std::sscanf(result.out.c_str(), "%lf %lf %lf %lf %d", &git_ms[0], &core_ms[0],
                            &git_ms[1], &core_ms[1], &equal) != 5) {
                std::fprintf(stderr, "cold round failed: %s\n", result.err.c_str());
                std::exit(1);
            }
            all_equal = all_equal && equal == 1;
            for (int read = 0; read < 2; ++read) {
                git_times[read].push_back(git_ms[read]);
                core_times[read].push_back(core_ms[read]);
            }
        }
        print_row("first read (cold)", median(git_times[0]), median(core_times[0]));
        print_row("second read, nothing changed", median(git_times[1]), median(core_times[1]));
    }

    static void print_row(const char* name, double git_ms, double core_ms) {
        std::printf("  %-34s %10.1f %10.1f %8.2f\n", name, git_ms, core_ms, core_ms / git_ms);
    }

    static constexpr const char* cold_round_flag = "--cold-round";
};

// A committed tree of `files` files, each dated `modified` when given.
void make_tree(const fs::path& root, std::size_t files, std::optional<std::time_t> modified = {}) {
    for (std::size_t index = 0; index < files; ++index) {
        const fs::path path = root / relative_path(index);
        if (index % per_directory == 0) {
            fs::create_directories(path.parent_path());
        }
        test::write_file(path, "file " + std::to_string(index) + "\n");
        if (modified) {
            set_modified(path, *modified);
        }
    }
    run_or_exit({"git", "-C", root.string(), "init", "-q"});
    run_or_exit({"git", "-C", root.string(), "add", "-A"});
    run_or_exit({"git", "-C", root.string(), "commit", "-q", "-m", "tree"});
}

// Ten open repositories read in turn, as ten tabs refresh: the large tree and nine of
// `files` files each. A row is one turn over all ten, read by the core and by plain git, after
// a first turn that fills the cache.
void ten_repositories(Bench& large, std::size_t files) {
    const fs::path folder = bench::keptFolder(
        "status-read-ten-" + std::to_string(files) + "-v1", [files](const fs::path& made) {
            for (std::size_t repository = 1; repository < 10; ++repository) {
                make_tree(made / ("r" + std::to_string(repository)), files);
            }
        });
    std::vector<Bench> benches(10);
    benches[0].root = large.root;
    for (std::size_t repository = 1; repository < benches.size(); ++repository) {
        benches[repository].root = folder / ("r" + std::to_string(repository));
    }
    std::vector<double> git_times;
    std::vector<double> core_times;
    for (int round = 0; round < 4; ++round) {
        double git_ms = 0;
        double core_ms = 0;
        for (Bench& bench : benches) {
            const auto [plain_ms, read_ms] =
                bench.round_pair("ten repositories", round, [](bool) {});
            git_ms += plain_ms;
            core_ms += read_ms;
            large.all_equal = large.all_equal && bench.all_equal;
        }
        if (round > 0) {
            git_times.push_back(git_ms);
            core_times.push_back(core_ms);
        }
    }
    Bench::print_row("ten repositories, one turn", median(git_times), median(core_times));
}

// The child of one cold round: prints plain git's time and the core's time for the first and
// the second read, and whether the outputs were equal.
int cold_round(const fs::path& root, int round) {
    Bench bench;
    bench.root = root;
    const auto [first_git_ms, first_core_ms] =
        bench.round_pair("first read (cold)", round, [](bool) {});
    const auto [second_git_ms, second_core_ms] =
        bench.round_pair("second read, nothing changed", round, [](bool) {});
    std::printf("%.3f %.3f %.3f %.3f %d\n", first_git_ms, first_core_ms, second_git_ms,
                second_core_ms, bench.all_equal ? 1 : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    // A GIT_CONFIG variable would send every read down the plain path.
    ::unsetenv("GIT_CONFIG_NOSYSTEM");
    if (argc == 4 && std::string_view(argv[1]) == Bench::cold_round_flag) {
        return cold_round(argv[2], std::atoi(argv[3]));
    }
    const bool given = argc > 1 && fs::is_directory(argv[1]);
    const std::size_t files = argc > 1 && !given ? std::strtoul(argv[1], nullptr, 10) : 100000;
    Bench bench;
    const auto build_start = Clock::now();
    bench.root =
        given ? fs::canonical(argv[1])
              : corvane::bench::keptFolder("status-read-" + std::to_string(files) + "-v1",
                                           [files](const fs::path& made) {
                                               make_tree(made, files, std::time(nullptr) - 1000);
                                           });
    const std::time_t past = std::time(nullptr) - 1000;
    std::printf("tree: %zu files in %zu folders, ready in %.1f s\n", files,
                (files + per_directory - 1) / per_directory,
                milliseconds_since(build_start) / 1000);
    std::printf(
        "plain = git --no-optional-locks status --porcelain=v2 --branch -z "
        "--untracked-files=all\n");
    std::printf("  %-34s %10s %10s %8s\n", "scenario (median ms)", "plain git", "core", "ratio");

    const auto nothing = [](int, bool) {};
    bench.cold_scenario(fs::read_symlink("/proc/self/exe").c_str(), 15);
    // This process's own first and second reads, which the next reads follow.
    for (int read = 0; read < 2; ++read) {
        bench.all_equal = bench.all_equal && bench.core_read().second == bench.plain().second;
    }
    bench.scenario("next reads, nothing changed", 5, nothing);
    ten_repositories(bench, files / 10);
    bench.scenario("after one edited file", 3, [&](int round, bool first) {
        if (first) {
            test::write_file(bench.root / relative_path(static_cast<std::size_t>(round) * 7919),
                             "edited " + std::to_string(round) + "\n");
        }
    });
    // As touch(1) does: every file's modification time is now, newer than the index and, for
    // the copy git writes in the same second, racily clean. Each round of the first read
    // touches again; the next reads follow the last touch.
    const auto touch_all = [&](int, bool first) {
        if (first) {
            for (std::size_t index = 0; index < files; ++index) {
                ::utimensat(AT_FDCWD, (bench.root / relative_path(index)).c_str(), nullptr, 0);
            }
        }
    };
    bench.scenario("first read after touch of all", 5, touch_all);
    bench.scenario("next reads after touch of all", 5, nothing);

    // The mechanism: what the preload's scan costs against one lstat per path on one thread,
    // with every entry unchanged again so that the scan makes the full proof.
    for (std::size_t index = 0; index < files; ++index) {
        set_modified(bench.root / relative_path(index), past);
    }
    run_or_exit({"git", "-C", bench.root.string(), "update-index", "-q", "--really-refresh"});
    const std::string index_bytes = test::read_file(bench.root / ".git" / "index");
    test::TempDir scratch("corvane-status-bench-copy");
    test::write_file(scratch / "index", index_bytes);
    struct stat index_status {};
    ::stat((bench.root / ".git" / "index").c_str(), &index_status);
    auto request = std::make_shared<core::status_request::StatusRequest>(std::chrono::minutes(10),
                                                                         "git status");
    const auto prepared = core::status_preload::prepare(
        bench.root, scratch / "index", index_bytes,
        {index_status.st_mtim.tv_sec, index_status.st_mtim.tv_nsec}, bench.runner, request, 1);
    const auto lstat_start = Clock::now();
    struct stat status {};
    for (std::size_t index = 0; index < files; ++index) {
        ::lstat((bench.root / relative_path(index)).c_str(), &status);
    }
    const double lstat_ms = milliseconds_since(lstat_start);
    // git's own preload: one lstat per path, in blocks, on its threads.
    const auto threaded_start = Clock::now();
    {
        std::atomic<std::size_t> next{0};
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 16; ++thread) {
            threads.emplace_back([&] {
                struct stat own {};
                for (std::size_t block = next.fetch_add(per_directory); block < files;
                     block = next.fetch_add(per_directory)) {
                    for (std::size_t index = block; index < std::min(files, block + per_directory);
                         ++index) {
                        ::lstat((bench.root / relative_path(index)).c_str(), &own);
                    }
                }
            });
        }
    }
    const double threaded_ms = milliseconds_since(threaded_start);
    std::printf(
        "mechanism: git refreshes the private copy on its own threads and keeps the stat data\n"
        "  in it; the preload (getdents64 + statx on up to 16 threads) runs only where\n"
        "  core.preloadIndex is false\n");
    if (prepared && *prepared) {
        std::printf(
            "  preload scan %.1f ms (%llu getdents64 calls, %llu of %llu marked), "
            "whole preparation %.1f ms\n",
            (*prepared)->native_scan_ms,
            static_cast<unsigned long long>((*prepared)->native_bulk_calls),
            static_cast<unsigned long long>((*prepared)->native_marked),
            static_cast<unsigned long long>((*prepared)->native_entries),
            (*prepared)->native_preparation_ms);
    } else {
        std::printf("  preload declined\n");
    }
    std::printf("  one lstat per path on one thread: %.1f ms, on 16 threads: %.1f ms\n", lstat_ms,
                threaded_ms);
    std::printf("outputs equal to plain git status: %s\n", bench.all_equal ? "yes" : "NO");
    return bench.all_equal ? 0 : 1;
}
