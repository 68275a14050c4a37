/*
 * Asks a git executable for its version and turns the answer into a report on whether that git is
 * new enough. A process-wide table holds the runs in progress and the last good answers, both
 * keyed by executable path and guarded by one mutex. version_output either joins a run of the same
 * file, returns a remembered answer or starts git itself, and then settles the run for those who
 * joined. The report code strips git's prefix from that output and parses the leading numbers to
 * compare them with the minimum.
 */
#include "git/runtime.h"

#include <sys/stat.h>

#include <charconv>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>
#include <vector>

#include "base/text.h"
#include "git/command.h"

namespace corvane::core::runtime {

namespace {

constexpr std::string_view VERSION_PREFIX = "git version ";

std::string version_text(const VersionTriplet& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

// The file a path names, links followed: a git replaced while it runs is another file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::tuple<time_t, long> modified;
    // A replacement can carry over the old modification time, but the change time is set by the
    // system, so comparing both catches more swaps.
    std::tuple<time_t, long> changed;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev,
                        status.st_ino,
                        status.st_size,
                        {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
                        {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}};
}

// The mutex guards every other member. It is held only for lookups and updates, not while git
// runs.
struct VersionRuns {
    struct Running {
        // Tells a run from a later one under the same path, so that a run that ends removes only
        // its own entry. Numbers start at 1.
        std::uint64_t run = 0;
        FileIdentity identity;
        std::shared_future<Result<std::string>> output;
    };
    std::mutex mutex;
    std::uint64_t last_run = 0;
    std::map<std::string, Running> running;
    // The output of each executable's last run that ended well, by its path.
    std::map<std::string, std::string> answered;
};

VersionRuns& version_runs() {
    // Never destroyed: a check on a worker may end while the process does.
    static VersionRuns& runs = *new VersionRuns();
    return runs;
}

Result<std::string> asked_version(const command::GitCommandRunner& runner,
                                  const std::filesystem::path& folder) {
    auto output =
        runner.run(command::Initiator::automatic, folder, {"--version"}, std::nullopt, true, {0});
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return std::move(output->stdout_bytes);
}

Result<GitRuntimeInfo> runtime_info_of(const command::GitCommandRunner& runner) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // The check needs some folder to run in but reads nothing from a repository, so the root
    // serves when there is no temporary folder.
    if (error) {
        folder = "/";
    }
    // No session runs this check; the first to open lists it with its own runs.
    auto output = version_output(runner.logging_process_runs(), folder, false);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    const std::string decoded = text::decode_lossy(*output);
    std::string_view version = text::trim_whitespace(decoded);
    // "git version 2.39.3" becomes "2.39.3". Text without the prefix goes to the parser as it is,
    // which refuses it unless it starts with a number.
    if (version.size() >= VERSION_PREFIX.size() && version.starts_with(VERSION_PREFIX)) {
        version.remove_prefix(VERSION_PREFIX.size());
    }
    auto triplet = parse_version_triplet(version);
    if (!triplet) {
        return std::unexpected(std::move(triplet.error()));
    }
    GitRuntimeInfo info;
    info.executable = text::decode_lossy(runner.executable().native());
    info.version = std::string(version);
    info.minimum_version = version_text(MINIMUM_GIT_VERSION);
    // The patch number takes no part: 2.36.0 and 3.0 pass, 2.35.9 does not.
    info.is_compatible = triplet->major > MINIMUM_GIT_VERSION.major ||
                         (triplet->major == MINIMUM_GIT_VERSION.major &&
                          triplet->minor >= MINIMUM_GIT_VERSION.minor);
    return info;
}

}  // namespace

Result<GitRuntimeInfo> git_runtime_info() {
    return git_runtime_info_at(
        command::default_git_executable(command::running_platform()).string());
}

Result<GitRuntimeInfo> git_runtime_info_at(const std::string& executable) {
    auto runner = command::GitCommandRunner::with_executable(executable);
    if (!runner) {
        return std::unexpected(std::move(runner.error()));
    }
    return runtime_info_of(*runner);
}

Result<std::string> version_output(const command::GitCommandRunner& runner,
                                   const std::filesystem::path& folder, bool earlier) {
    VersionRuns& runs = version_runs();
    // Normalising is purely textual, so "/usr/bin/../bin/git" and "/usr/bin/git" share an entry,
    // while a link and its target have separate ones.
    const std::string key = runner.executable().lexically_normal().native();
    const std::optional<FileIdentity> identity = identity_of(runner.executable());
    std::promise<Result<std::string>> made;
    std::uint64_t run = 0;
    {
        std::unique_lock lock(runs.mutex);
        // Remembered answers are found by path alone, without comparing the file's identity. A
        // caller that must notice a replaced git passes false.
        if (earlier) {
            if (const auto found = runs.answered.find(key); found != runs.answered.end()) {
                return found->second;
            }
        }
        // Without an identity there is no proof that the running git is the same file, so such a
        // call neither joins a run nor registers one.
        if (const auto found = runs.running.find(key);
            found != runs.running.end() && identity && found->second.identity == *identity) {
            const std::shared_future<Result<std::string>> output = found->second.output;
            // The run being waited for needs this mutex to settle, so waiting with the lock held
            // would deadlock.
            lock.unlock();
            return output.get();
        }
        if (identity) {
            run = ++runs.last_run;
            // This replaces the entry of a run whose file has since changed. Callers already
            // waiting on that run keep their own shared future and still get its answer.
            runs.running.insert_or_assign(
                key, VersionRuns::Running{run, *identity, made.get_future().share()});
        }
    }
    // Those who joined the run learn how it ended, however it ends.
    const auto settle = [&](const auto& answer) {
        std::lock_guard lock(runs.mutex);
        if (identity) {
            answer(made);
            // A newer run may have taken over the path meanwhile; its entry must stay, so the run
            // number is compared before erasing.
            if (const auto found = runs.running.find(key);
                found != runs.running.end() && found->second.run == run) {
                runs.running.erase(found);
            }
        }
    };
    std::optional<Result<std::string>> output;
    try {
        output = asked_version(runner, folder);
    } catch (...) {
        // Without this the entry would stay in the table and later callers would join a run that
        // has already failed.
        settle([](auto& promise) { promise.set_exception(std::current_exception()); });
        throw;
    }
    // Failures are passed to those waiting but not remembered, so a later call asks git again.
    if (*output) {
        std::lock_guard lock(runs.mutex);
        runs.answered.insert_or_assign(key, **output);
    }
    // The promise gets a copy because the result itself is moved out to this caller on the next
    // line.
    settle([&](auto& promise) { promise.set_value(*output); });
    return std::move(*output);
}

Result<VersionTriplet> parse_version_triplet(std::string_view version) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = version.find('.', start);
        // At the last piece dot is npos and the length becomes huge; substr cuts it to the end of
        // the text. Even an empty version thus yields one piece, so pieces[0] exists.
        pieces.push_back(version.substr(start, dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    VersionTriplet triplet;
    auto major = parse_version_component(pieces[0], version);
    if (!major) {
        return std::unexpected(std::move(major.error()));
    }
    triplet.major = *major;
    // A missing minor number is passed on as an empty piece and fails: "2" is refused, while
    // "2.39" reads as (2, 39, 0). Pieces after the third are ignored.
    auto minor =
        parse_version_component(pieces.size() > 1 ? pieces[1] : std::string_view(), version);
    if (!minor) {
        return std::unexpected(std::move(minor.error()));
    }
    triplet.minor = *minor;
    if (pieces.size() > 2) {
        auto patch = parse_version_component(pieces[2], version);
        if (!patch) {
            return std::unexpected(std::move(patch.error()));
        }
        triplet.patch = *patch;
    }
    return triplet;
}

Result<std::uint32_t> parse_version_component(std::string_view piece, std::string_view version) {
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') {
        ++digits;
    }
    std::uint32_t value = 0;
    // Only the counted digits are converted, so "3 (" gives 3. A number beyond 32 bits, such as
    // 4294967296, is an error rather than wrapping.
    auto [end, error] = std::from_chars(piece.data(), piece.data() + digits, value);
    if (digits == 0 || error != std::errc() || end != piece.data() + digits) {
        return std::unexpected(GitCoreError::InvalidOperation{
            "Git returned an unsupported version string: " + std::string(version)});
    }
    return value;
}

}  // namespace corvane::core::runtime
