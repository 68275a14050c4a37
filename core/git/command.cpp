/*
 * Chooses the git executable and turns requests for git runs into the arguments, environment and
 * time limits a child gets. The entry points fill a RunOptions and pass it, directly or through
 * one another, to run_configured_request; prepare_run derives the final argument list and
 * environment from such options and asks the program guard first when the run is an automatic one.
 * Runners are values: the with_ and isolated variants return changed copies that still share the
 * read limiter and the guard through shared pointers. The environment is built in a fixed order,
 * cleaning first and the run's own values last, because a later set replaces an earlier one.
 */
#include "git/command.h"

#include <sys/stat.h>

#include "git/program_guard.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

// POSIX leaves it to the program to declare this variable; no header is bound to do so.
extern char** environ;

namespace corvane::core::command {

// Atomic so that it can be counted and read from different threads without a lock.
std::atomic<std::uint64_t> ACTIVE_GIT_PROCESSES{0};

// A snapshot: the number may already have changed when the caller looks at it.
std::uint64_t active_git_process_count() {
    return ACTIVE_GIT_PROCESSES.load();
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view RELATIVE_EXECUTABLE = "Git executable path must be absolute";
constexpr std::string_view NOT_EXECUTABLE = "Git executable path is not an executable file";
constexpr std::string_view XCRUN_REFUSED =
    "macOS /usr/bin/git uses xcrun and cannot run inside App Sandbox. Select Command Line Tools "
    "Git or Xcode Git after installing them separately.";

// The leading slash has to go, since joining an absolute path with "/" would throw the root away.
// With root "/tmp/fake", "/usr/bin/git" becomes "/tmp/fake/usr/bin/git"; with root "/" it stays as
// it was.
fs::path under_root(const PlatformProfile& profile, std::string_view absolute) {
    return profile.root / fs::path(absolute).relative_path();
}

// Component-wise: "/usr/bin/git" lies under "/usr/bin", "/usr/binx/git" does not.
bool lies_under(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (const auto& component : folder) {
        // A folder written with a trailing slash ends in an empty component, which must not count
        // as a name to match.
        if (component.empty()) {
            continue;
        }
        if (p == path.end() || *p != component) {
            return false;
        }
        ++p;
    }
    // Something must be left over after the folder's components, so a folder does not lie under
    // itself.
    return p != path.end();
}

// Lying under the parent and having the same file name is not enough: "/usr/bin/x/git" passes both
// tests against "/usr/bin/git". The component counts, 5 and 4, tell them apart.
bool same_path(const fs::path& a, const fs::path& b) {
    return lies_under(a, b.parent_path()) && a.filename() == b.filename() &&
           std::distance(a.begin(), a.end()) == std::distance(b.begin(), b.end());
}

// Follows symbolic links, as the executable checks require.
std::expected<struct stat, std::error_code> stat_path(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // errno is read right after the failed call, before anything else can overwrite it.
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    return info;
}

// Directories usually carry execute bits too, hence the test for a regular file. One execute bit
// of the owner, group or others is enough; whether the current user is the one it applies to is
// not examined.
bool is_regular_executable(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// A path that cannot be examined counts as not executable, so callers that need the reason use
// stat_path themselves.
bool is_regular_executable(const fs::path& path) {
    auto info = stat_path(path);
    return info && is_regular_executable(*info);
}

// Compares against the maximum minus b, because a + b would already have wrapped by the time it
// could be compared.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Whole seconds and the rest are converted apart so that each step can be checked for overflow:
// 1.5 seconds gives 1 * 1000 + 500 = 1500. Zero and negative durations give 0, a part of a
// millisecond is cut off, and a value too large stops at the maximum.
std::uint64_t duration_milliseconds(Duration duration) {
    if (duration <= Duration::zero()) {
        return 0;
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(duration - seconds);
    auto whole = static_cast<std::uint64_t>(seconds.count());
    if (whole > std::numeric_limits<std::uint64_t>::max() / 1000) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return saturating_add(whole * 1000, static_cast<std::uint64_t>(millis.count()));
}

}  // namespace

// Names Linux and the real root, so the macOS branches below are taken only when a caller passes a
// macOS profile of its own.
PlatformProfile running_platform() {
    return PlatformProfile{Platform::gnu_linux, "/"};
}

Result<fs::path> resolve_git_executable(const fs::path& path) {
    return resolve_git_executable(running_platform(), path);
}

// Checks a chosen path and returns the file to start. A path that cannot be examined gives an I/O
// error, one that is relative, not executable or refused gives InvalidOperation. On macOS a git
// inside the developer folders is returned as written; other accepted paths come back with
// symbolic links resolved.
Result<fs::path> resolve_git_executable(const PlatformProfile& profile, const fs::path& path) {
    if (!path.is_absolute()) {
        return std::unexpected(GitCoreError::InvalidOperation{std::string(RELATIVE_EXECUTABLE)});
    }
    const bool macos = profile.platform == Platform::macos;
    const fs::path tools_root = under_root(profile, "/Library/Developer/CommandLineTools");
    const fs::path xcode_root = under_root(profile, "/Applications/Xcode.app/Contents/Developer");
    fs::path candidate = path;
    // Only the exact Command Line Tools path falls back to Xcode's git, and only when the first is
    // unusable and the second is usable. Any other path is judged as given, and if neither works
    // the error is about the path the caller named.
    if (macos && same_path(path, tools_root / "usr/bin/git")) {
        const fs::path xcode_git = xcode_root / "usr/bin/git";
        if (!is_regular_executable(path) && is_regular_executable(xcode_git)) {
            candidate = xcode_git;
        }
    }
    auto info = stat_path(candidate);
    if (!info) {
        return std::unexpected(GitCoreError::io(info.error()));
    }
    if (!is_regular_executable(*info)) {
        return std::unexpected(GitCoreError::InvalidOperation{std::string(NOT_EXECUTABLE)});
    }
    if (macos) {
        // Comes before the links are resolved, so these two places are accepted by the path as
        // written.
        if (lies_under(candidate, tools_root) || lies_under(candidate, xcode_root)) {
            return candidate;
        }
        if (lies_under(candidate, under_root(profile, "/usr/bin"))) {
            return std::unexpected(GitCoreError::InvalidOperation{std::string(XCRUN_REFUSED)});
        }
    }
    std::error_code error;
    // From here on the runner holds the real file, so a symbolic link that is pointed elsewhere
    // later does not change which git it starts.
    fs::path canonical = fs::canonical(candidate, error);
    if (error) {
        return std::unexpected(GitCoreError::io(error));
    }
    // Examines the resolved file again, which also catches one that was replaced or removed after
    // the first look.
    auto canonical_info = stat_path(canonical);
    if (!canonical_info) {
        return std::unexpected(GitCoreError::io(canonical_info.error()));
    }
    if (!is_regular_executable(*canonical_info)) {
        return std::unexpected(GitCoreError::InvalidOperation{std::string(NOT_EXECUTABLE)});
    }
    return canonical;
}

// Always returns a path, even when no git was found: the macOS path and the final fallback are not
// checked for existence. The profile's root applies to those two only; PATH entries are used as
// they stand.
fs::path default_git_executable(const PlatformProfile& profile) {
    if (profile.platform == Platform::macos) {
        return under_root(profile, "/Library/Developer/CommandLineTools/usr/bin/git");
    }
    if (const char* search = std::getenv("PATH")) {
        // Takes one folder per round. For "/opt/bin:/usr/bin" the colon is at 8, so the first
        // round tries "/opt/bin" and drops 9 characters; the second finds no colon, tries the
        // whole rest and ends the loop. An empty entry gives an empty path, which is not absolute
        // and is skipped.
        std::string_view rest = search;
        while (true) {
            auto colon = rest.find(':');
            fs::path folder(rest.substr(0, colon));
            // A relative entry would make the choice depend on the working directory.
            if (folder.is_absolute() && is_regular_executable(folder / "git")) {
                std::error_code error;
                fs::path canonical = fs::canonical(folder / "git", error);
                // An entry whose git can't be resolved is passed over and the search goes on with
                // the next folder.
                if (!error) {
                    return canonical;
                }
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    return under_root(profile, "/usr/bin/git");
}

// Only the variable's presence counts; an empty value is a yes as well.
bool is_running_in_app_sandbox() {
    return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
}

// Makes git match the path character for character: "a*.txt" becomes ":(literal)a*.txt" and no
// longer matches "ab.txt". Use it in runs with literal_pathspecs off, because under
// GIT_LITERAL_PATHSPECS git takes the prefix itself for a part of the file name.
std::string literal_pathspec(std::string_view path) {
    std::string result = ":(literal)";
    result.append(path);
    return result;
}

// Runner construction.

GitCommandRunner::GitCommandRunner(fs::path executable)
    : m_executable(std::move(executable)),
      m_log(std::make_shared<command_log::GitCommandLog>()),
      m_read_limiter(std::make_shared<ReadConcurrencyLimiter>(4)),
      m_in_app_sandbox(is_running_in_app_sandbox()) {}

Result<GitCommandRunner> GitCommandRunner::create(std::string executable) {
    return with_executable(fs::path(std::move(executable)));
}

// A runner made here has passed resolve_git_executable, so a bad path is reported now and not at
// the first run.
Result<GitCommandRunner> GitCommandRunner::with_executable(const fs::path& executable) {
    auto resolved = resolve_git_executable(executable);
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    return GitCommandRunner(std::move(*resolved));
}

// Skips resolve_git_executable and so has no error to return; if the machine has no git, that
// shows only when a run tries to start it.
GitCommandRunner GitCommandRunner::default_runner() {
    return GitCommandRunner(default_git_executable(running_platform()));
}

// The copy gets an empty log of its own, and its runs drop inherited variables such as GIT_DIR, so
// that the working directory alone decides which repository git finds.
GitCommandRunner GitCommandRunner::isolated() const {
    GitCommandRunner copy = *this;
    copy.m_log = std::make_shared<command_log::GitCommandLog>();
    copy.m_isolate_environment = true;
    return copy;
}

// isolated() has just replaced the log, so this runner's log is put back afterwards.
GitCommandRunner GitCommandRunner::isolated_logged() const {
    GitCommandRunner copy = isolated();
    copy.m_log = m_log;
    return copy;
}

GitCommandRunner GitCommandRunner::logging_process_runs() const {
    GitCommandRunner copy = *this;
    copy.m_log = command_log::process_log();
    return copy;
}

// Changes this runner in place, unlike the functions that return copies. Copies made earlier keep
// the guard they had, and a null pointer turns guarding off.
void GitCommandRunner::guard_repository_programs(
    std::shared_ptr<program_guard::ProgramGuard> guard) {
    m_program_guard = std::move(guard);
}

// Asks the guard ahead of a run and keeps only what there is to wait for. An error is dropped here
// and gives an empty wait; a guarded run asks again in prepare_run and reports its own error.
ConfirmationWait GitCommandRunner::prepare_guard(
    const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request) const {
    auto guard = guarded_read(working_directory, request);
    return guard ? ConfirmationWait(std::move(guard->confirming)) : ConfirmationWait();
}

Result<GuardedRead> GitCommandRunner::guarded_read(
    const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request) const {
    // Without a guard the answer is a success with nothing added, so callers need no case of their
    // own.
    if (!m_program_guard) {
        return GuardedRead{};
    }
    return m_program_guard->guarded_read(*this, working_directory, request);
}

// Leaves the quick and slow limits alone, so "config" and "status" reads keep theirs; the overload
// with one argument sets all four.
GitCommandRunner GitCommandRunner::with_timeouts(Duration default_timeout,
                                                 Duration download_timeout) const {
    GitCommandRunner copy = *this;
    copy.m_default_timeout = default_timeout;
    copy.m_download_timeout = download_timeout;
    return copy;
}

GitCommandRunner GitCommandRunner::with_timeouts(Duration timeout) const {
    GitCommandRunner copy = *this;
    copy.m_quick_timeout = timeout;
    copy.m_default_timeout = timeout;
    copy.m_slow_timeout = timeout;
    copy.m_download_timeout = timeout;
    return copy;
}

// Writes get no limit, since stopping git halfway through one could leave the repository with work
// half done. Among reads, "rev-parse" gets the quick limit, "status" the slow one and a subcommand
// not named here, such as "log", the default.
std::optional<Duration> GitCommandRunner::timeout_for(const std::vector<std::string>& arguments,
                                                      bool read_only) const {
    if (!read_only) {
        return std::nullopt;
    }
    const std::string sub = subcommand_name(arguments);
    if (sub == "config" || sub == "rev-parse" || sub == "symbolic-ref" ||
        sub == "check-ref-format") {
        return m_quick_timeout;
    }
    if (sub == "status" || sub == "show-ref" || sub == "for-each-ref") {
        return m_slow_timeout;
    }
    return m_default_timeout;
}

// Options for git itself must stand before the subcommand, so they go in front of the caller's
// arguments. A read of {"status"} becomes "--no-optional-locks -c core.fsmonitor=false status",
// which is where the 3 extra places come from.
std::vector<std::string> GitCommandRunner::effective_arguments(
    const std::vector<std::string>& arguments, bool read_only) {
    std::vector<std::string> effective;
    effective.reserve(arguments.size() + 3);
    if (read_only) {
        effective.emplace_back("--no-optional-locks");
    }
    // No git run starts a file-system monitor program that the repository's configuration
    // names, writes included. Git's monitor daemon does not exist on this platform, so only
    // such a program could be switched off.
    effective.emplace_back("-c");
    effective.emplace_back("core.fsmonitor=false");
    effective.insert(effective.end(), arguments.begin(), arguments.end());
    return effective;
}

// A budget's own figure takes precedence over the plain timeout. 0 stands for a run without a
// limit.
std::uint64_t reported_timeout_ms(const std::shared_ptr<command_timeout::GitReadBudget>& budget,
                                  std::optional<Duration> timeout) {
    if (budget) {
        return budget->timeout_milliseconds();
    }
    return timeout ? duration_milliseconds(*timeout) : 0;
}

ChildEnvironment ChildEnvironment::inherited() {
    ChildEnvironment environment;
    // The strings are copied, so later changes here never touch the application's own environment.
    // environ itself can be null once the environment has been cleared.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment.m_entries.emplace_back(*entry);
    }
    return environment;
}

void ChildEnvironment::set(std::string_view name, std::string_view value) {
    // Removing first keeps one entry per name; with two, programs could disagree on which of them
    // counts.
    remove(name);
    std::string entry(name);
    entry.push_back('=');
    entry.append(value);
    m_entries.push_back(std::move(entry));
}

void ChildEnvironment::remove(std::string_view name) {
    std::erase_if(m_entries, [name](const std::string& entry) {
        // The name must be followed directly by "=", so removing "GIT_DIR" leaves "GIT_DIRX=1" in
        // place. All entries of that name go, should there be several.
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    });
}

void ChildEnvironment::remove_git_locations() {
    // Every variable that points git at another repository, another part of one, or another
    // view of its references, and the ceiling that stops discovery above a chosen folder.
    for (const char* name :
         {"GIT_DIR", "GIT_WORK_TREE", "GIT_IMPLICIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR",
          "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_GRAFT_FILE",
          "GIT_SHALLOW_FILE", "GIT_REPLACE_REF_BASE", "GIT_NAMESPACE", "GIT_PREFIX",
          "GIT_CEILING_DIRECTORIES"}) {
        remove(name);
    }
}

// The numbered names are matched by prefix because there can be any number of pairs.
// GIT_CONFIG_GLOBAL and GIT_CONFIG_SYSTEM match none of these tests and stay.
void ChildEnvironment::remove_config_overrides() {
    std::erase_if(m_entries, [](const std::string& entry) {
        const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        return name == "GIT_CONFIG" || name == "GIT_CONFIG_PARAMETERS" ||
               name == "GIT_CONFIG_COUNT" || name.starts_with("GIT_CONFIG_KEY_") ||
               name.starts_with("GIT_CONFIG_VALUE_");
    });
}

ChildEnvironment git_environment(bool isolate, bool literal_pathspecs, bool read_only,
                                 const EnvironmentPairs& extra,
                                 const EnvironmentPairs& configuration) {
    ChildEnvironment environment = ChildEnvironment::inherited();
    // Has to come before the run's own variables are added, or it would remove a GIT_INDEX_FILE
    // that the run asked for.
    if (isolate) {
        environment.remove_git_locations();
    }
    // Settings handed down by whoever started the application (a hook of another repository,
    // a "git -c" further up) would change what the repository's git reads, writes and runs.
    // The global and system files stay the user's own choice.
    environment.remove_config_overrides();
    // Keeps git's messages untranslated, so text taken from them does not vary with the user's
    // language. LC_ALL outranks the other locale variables.
    environment.set("LC_ALL", "C");
    environment.set("LANG", "C");
    environment.set("GIT_PAGER", "cat");
    environment.set("PAGER", "cat");
    // Git's output goes to pipes that a view shows, not to the terminal the program may have been
    // started from: no escape sequences that such a terminal would understand.
    environment.set("TERM", "dumb");
    // Git has no terminal to prompt on; a prompt goes through askpass or fails at once.
    environment.set("GIT_TERMINAL_PROMPT", "0");
    // Inherited pathspec switches would change how git reads our paths, or clash with ours.
    for (const char* name : {"GIT_LITERAL_PATHSPECS", "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS",
                             "GIT_ICASE_PATHSPECS"}) {
        environment.remove(name);
    }
    // Must follow the loop above, which would otherwise delete the switch again.
    if (literal_pathspecs) {
        environment.set("GIT_LITERAL_PATHSPECS", "1");
    }
    if (read_only) {
        // Says the same as the --no-optional-locks argument, and is set before the run's own
        // variables, which may still replace it.
        environment.set("GIT_OPTIONAL_LOCKS", "0");
    }
    // The caller's values come after the defaults, so for a name in both the caller's wins.
    for (const auto& [name, value] : extra) {
        environment.set(name, value);
    }
    // The configuration pairs go in last, as numbered variables. remove_config_overrides has to be
    // done by now, as it would erase them too.
    if (!configuration.empty()) {
        for (const auto& [name, value] : program_guard::as_environment(configuration)) {
            environment.set(name, value);
        }
    }
    return environment;
}

// Turns options into what the child is started with, and fails before anything is started. The
// guard's answer can add configuration, correct the guess about fetching and leave a confirmation
// to wait for.
Result<PreparedRun> GitCommandRunner::prepare_run(const RunOptions& options) const {
    for (const auto& [name, value] : options.environment) {
        // Git reads one set of numbered pairs: a caller's own would replace the guard's.
        if (name.starts_with("GIT_CONFIG")) {
            return std::unexpected(GitCoreError::InvalidOperation{
                "A git run sets configuration through its configuration pairs, not through " +
                name + "."});
        }
    }
    const bool reads_configuration = program_guard::reads_configuration(options.arguments);
    PreparedRun prepared;
    // A read whose git may fetch missing objects follows git's downloads through its trace,
    // which costs every git a reader thread and git its trace: "git config" fetches nothing
    // unless it reads its values from a blob, and the guard tells a partial clone.
    prepared.fetches_missing_objects =
        !reads_configuration || std::ranges::any_of(options.arguments, [](const std::string& a) {
            return a.starts_with("--blob");
        });
    EnvironmentPairs configuration = options.configuration;
    // Only automatic runs are guarded. Reads made for the guard set unguarded, without which they
    // would come back here and ask the guard again without end.
    if (options.initiator == Initiator::automatic && !options.unguarded && !reads_configuration &&
        m_program_guard) {
        // The guard has to look at the same index as the run itself. If the name occurs twice the
        // last value is taken, which is also the one ChildEnvironment::set leaves standing.
        std::optional<std::string> index_file;
        for (const auto& [name, value] : options.environment) {
            if (name == "GIT_INDEX_FILE") {
                index_file = value;
            }
        }
        auto guard = m_program_guard->guarded_read(*this, options.working_directory,
                                                   options.request, index_file);
        // No answer from the guard means no run: going on would start git without the
        // configuration that guards it.
        if (!guard) {
            return std::unexpected(std::move(guard.error()));
        }
        // Added behind the caller's pairs, because for a setting with a single value git uses the
        // last one it reads.
        configuration.insert(configuration.end(), guard->configuration.begin(),
                             guard->configuration.end());
        prepared.fetches_missing_objects = guard->fetches_missing_objects;
        prepared.confirming = ConfirmationWait(std::move(guard->confirming));
    }
    prepared.effective = effective_arguments(options.arguments, options.read_only);
    prepared.environment = git_environment(m_isolate_environment, options.literal_pathspecs,
                                           options.read_only, options.environment, configuration);
    return prepared;
}

// Entry points.

namespace {

// Sets what the simple entry points have in common. Fields not named here keep the defaults of
// RunOptions, and callers change single ones before the run.
RunOptions plain_options(Initiator initiator, const fs::path& working_directory,
                         std::vector<std::string> arguments, std::optional<std::string> input,
                         bool read_only, std::vector<std::int32_t> accepted_exit_codes) {
    RunOptions options(initiator);
    options.working_directory = working_directory;
    options.arguments = std::move(arguments);
    options.input = std::move(input);
    options.read_only = read_only;
    options.accepted_exit_codes = std::move(accepted_exit_codes);
    return options;
}

}  // namespace

Result<CommandOutput> GitCommandRunner::run(Initiator initiator, const fs::path& working_directory,
                                            std::vector<std::string> arguments,
                                            std::optional<std::string> input, bool read_only,
                                            std::vector<std::int32_t> accepted_exit_codes) const {
    return run_configured_request(plain_options(initiator, working_directory, std::move(arguments),
                                                std::move(input), read_only,
                                                std::move(accepted_exit_codes)));
}

Result<CommandOutput> GitCommandRunner::run_without_literal_pathspecs(
    Initiator initiator, const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, bool read_only,
    std::vector<std::int32_t> accepted_exit_codes) const {
    RunOptions options = plain_options(initiator, working_directory, std::move(arguments),
                                       std::move(input), read_only, std::move(accepted_exit_codes));
    options.literal_pathspecs = false;
    return run_configured_request(std::move(options));
}

// Names that begin with GIT_CONFIG are refused in prepare_run; configuration has to travel as
// configuration pairs.
Result<CommandOutput> GitCommandRunner::run_with_environment(
    Initiator initiator, const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, bool read_only, std::vector<std::int32_t> accepted_exit_codes,
    EnvironmentPairs environment) const {
    RunOptions options = plain_options(initiator, working_directory, std::move(arguments),
                                       std::move(input), read_only, std::move(accepted_exit_codes));
    options.environment = std::move(environment);
    return run_configured_request(std::move(options));
}

Result<CommandOutput> GitCommandRunner::run_with_timeout(
    Initiator initiator, const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, bool read_only, std::vector<std::int32_t> accepted_exit_codes,
    Duration timeout) const {
    RunOptions options = plain_options(initiator, working_directory, std::move(arguments),
                                       std::move(input), read_only, std::move(accepted_exit_codes));
    // The two fields belong together: the switch turns off the choice by subcommand in favour of
    // the given time.
    options.timeout_by_subcommand = false;
    options.timeout = timeout;
    return run_configured_request(std::move(options));
}

namespace {

// The check every request-bound run starts with; the run gets the time the request has left,
// or `most` when that is less.
Result<RunOptions> requested_options(Initiator initiator,
                                     const std::shared_ptr<status_request::StatusRequest>& request,
                                     const fs::path& working_directory,
                                     Duration most = Duration::max()) {
    // Reads the request without a null test, so callers must have one; run_for_guard tests for it
    // first. A request that fails its check starts no git.
    if (auto checked = request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    RunOptions options(initiator);
    options.working_directory = working_directory;
    options.request = request;
    options.timeout_by_subcommand = false;
    // Read once, because the value shrinks with time and the minimum and the comparison below must
    // agree.
    const Duration remaining = request->remaining();
    options.timeout = std::min(remaining, most);
    // With 2 seconds left and a cap of 5, the run gets 2 and a timeout is reported with the
    // request's full time, as it is the request that ran out. With 8 left it gets 5 and the field
    // stays unset. The default cap is never the smaller one.
    if (remaining <= most) {
        options.reported_timeout_milliseconds = request->timeout_milliseconds();
    }
    return options;
}

}  // namespace

Result<CommandOutput> GitCommandRunner::run_requested(
    Initiator initiator, const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, std::vector<std::string> arguments,
    std::optional<std::string> input, bool read_only,
    std::vector<std::int32_t> accepted_exit_codes) const {
    auto options = requested_options(initiator, request, working_directory);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    options->input = std::move(input);
    options->read_only = read_only;
    options->accepted_exit_codes = std::move(accepted_exit_codes);
    return run_configured_request(std::move(*options));
}

// Capped at the quick limit, so a small read that hangs cannot use up all the time the request has
// left.
Result<CommandOutput> GitCommandRunner::run_status_read(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, std::vector<std::string> arguments,
    std::vector<std::int32_t> accepted_exit_codes) const {
    auto options =
        requested_options(Initiator::automatic, request, working_directory, m_quick_timeout);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    options->read_only = true;
    options->accepted_exit_codes = std::move(accepted_exit_codes);
    return run_configured_request(std::move(*options));
}

Result<CommandOutput> GitCommandRunner::run_upkeep(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, std::vector<std::string> arguments) const {
    auto options = requested_options(Initiator::automatic, request, working_directory);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    options->lowest_priority = true;
    return run_configured_request(std::move(*options));
}

Result<CommandOutput> GitCommandRunner::run_requested_with_environment(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, std::vector<std::string> arguments,
    EnvironmentPairs environment) const {
    auto options = requested_options(Initiator::automatic, request, working_directory);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    options->read_only = true;
    options->environment = std::move(environment);
    return run_configured_request(std::move(*options));
}

// Compares one path of the work tree with the index in index_file, which need not be the
// repository's own. The "--" keeps a path that starts with a dash from being read as an option,
// and -z leaves unusual names unquoted.
Result<CommandOutput> GitCommandRunner::run_status_probe(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, const fs::path& index_file, std::string_view path) const {
    std::vector<std::string> arguments{
        "-c", "core.preloadIndex=false", "diff-files", "--raw", "-z", "--no-renames",
        "--", std::string(path)};
    return run_requested_with_environment(request, working_directory, std::move(arguments),
                                          {{"GIT_INDEX_FILE", index_file.string()}});
}

// Without an index file this is a plain read. With a private copy and no submodules, git may write
// refreshed stat data into the copy. With submodules, a separate run refreshes the copy first and
// the status then runs read-only.
Result<CommandOutput> GitCommandRunner::run_status_preloaded(
    const std::shared_ptr<status_request::StatusRequest>& request,
    const fs::path& working_directory, const std::optional<fs::path>& index_file,
    PrivateIndexMode mode, bool has_submodules) const {
    std::vector<std::string> arguments;
    EnvironmentPairs environment;
    if (index_file) {
        if (mode == PrivateIndexMode::stat_preloaded) {
            arguments.insert(arguments.end(), {"-c", "core.preloadIndex=false"});
        }
        // A cache of untracked files that git kept in the copy would trust every folder whose
        // stat data look unchanged, and a file made within the same clock tick as a folder's
        // last change would then stay unlisted on every later read.
        arguments.insert(arguments.end(),
                         {"-c", "core.splitIndex=false", "-c", "index.sparse=false", "-c",
                          "core.untrackedCache=false"});
        environment = {{"GIT_INDEX_FILE", index_file->string()}};
        // Git hands its optional-lock setting down to the status it runs in each submodule,
        // which would then rewrite the submodule's own index. There the copy is refreshed first,
        // and the status itself writes nothing.
        if (has_submodules) {
            // Starts from the -c options gathered so far, which must stand before the subcommand
            // and apply to the refresh as much as to the status.
            std::vector<std::string> refresh = arguments;
            refresh.insert(refresh.end(), {"update-index", "-q", "--refresh"});
            auto options = requested_options(Initiator::automatic, request, working_directory);
            if (!options) {
                return std::unexpected(std::move(options.error()));
            }
            options->arguments = std::move(refresh);
            // update-index --refresh exits with 1 when a file differs from its entry. That is
            // normal in a work tree with changes and must not end the read.
            options->accepted_exit_codes = {0, 1};
            // Copied, not moved, because the status run below needs the same GIT_INDEX_FILE.
            options->environment = environment;
            if (auto refreshed = run_configured_request(std::move(*options)); !refreshed) {
                return std::unexpected(std::move(refreshed.error()));
            }
        } else {
            // Set outright, since a 0 inherited from whoever started the application would keep
            // git from saving the refreshed index to the copy.
            environment.emplace_back("GIT_OPTIONAL_LOCKS", "1");
        }
    }
    arguments.insert(arguments.end(),
                     {"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"});
    // Options are made afresh here, so the time a refresh took is already off the limit, and a
    // request that ended meanwhile stops before the status starts.
    auto options = requested_options(Initiator::automatic, request, working_directory);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = std::move(arguments);
    // A private index copy is written by git, so that read is not an optional-lock read.
    options->read_only = !index_file.has_value() || has_submodules;
    options->always_budgeted = true;
    options->environment = std::move(environment);
    return run_configured_request(std::move(*options));
}

// Runs a read on the guard's behalf. The request may be null, in which case the quick limit
// applies by itself; with a request, the shorter of the two does.
Result<CommandOutput> GitCommandRunner::run_for_guard(
    const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request,
    std::vector<std::string> arguments, EnvironmentPairs location) const {
    RunOptions options(Initiator::automatic);
    if (request) {
        auto requested =
            requested_options(Initiator::automatic, request, working_directory, m_quick_timeout);
        if (!requested) {
            return std::unexpected(std::move(requested.error()));
        }
        // Replaces the whole value, so the fields common to both cases are filled in only after
        // this.
        options = std::move(*requested);
    } else {
        options.working_directory = working_directory;
        options.timeout_by_subcommand = false;
        options.timeout = m_quick_timeout;
    }
    options.arguments = std::move(arguments);
    options.environment = std::move(location);
    options.unguarded = true;
    // Inherited repository variables are dropped, while those in location survive because they are
    // added later. The run still shows up in this runner's log.
    return isolated_logged().run_configured_request(std::move(options));
}

// Lists each setting with its scope and the file it comes from. --null ends entries with a zero
// byte, so values that contain line feeds can still be told apart.
Result<CommandOutput> GitCommandRunner::list_config_scopes(
    const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request,
    EnvironmentPairs location) const {
    return run_for_guard(working_directory, request,
                         {"config", "--null", "--list", "--show-scope", "--show-origin"},
                         std::move(location));
}

// Gives mode, object id and stage for each index entry. A path in conflict appears once per stage,
// so the same name can occur several times.
Result<CommandOutput> GitCommandRunner::list_staged_entries(
    const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request,
    EnvironmentPairs location) const {
    return run_for_guard(working_directory, request, {"ls-files", "--stage", "-z"},
                         std::move(location));
}

// Needs a request, unlike list_config_scopes, and takes no location: the repository is the one
// found from the working directory.
Result<CommandOutput> GitCommandRunner::list_config_origins(
    const fs::path& working_directory,
    const std::shared_ptr<status_request::StatusRequest>& request) const {
    auto options =
        requested_options(Initiator::automatic, request, working_directory, m_quick_timeout);
    if (!options) {
        return std::unexpected(std::move(options.error()));
    }
    options->arguments = {"config", "--null", "--list", "--show-origin"};
    options->read_only = true;
    // Listing the configuration starts no program of it.
    options->unguarded = true;
    return isolated_logged().run_configured_request(std::move(*options));
}

}  // namespace corvane::core::command
