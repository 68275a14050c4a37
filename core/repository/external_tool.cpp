/*
 * Turns a tool's configured arguments into real ones, spawns the tool in a session of its own and
 * collects its end in two steps. The arguments are built first and can be refused, so nothing is
 * spawned for a bad request. The start hands back a process id, which is the only state shared
 * with the later calls. A caller can wait on that id and then reaps it once. The wait leaves the
 * ended process in the process table, so the id cannot pass to another process before the reap.
 */
#include "repository/external_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "git/program_guard.h"
#include "history/revision_reading.h"

namespace corvane::core::repository {

namespace {

GitCoreError invalid(std::string detail) {
    return GitCoreError::InvalidOperation{std::move(detail)};
}

// Frees the spawn attributes however the start ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same actions and attributes a second time.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<std::vector<std::string>> external_tool_arguments(const std::filesystem::path& root,
                                                         const ExternalToolOptions& options) {
    const std::filesystem::path executable(options.executable);
    std::error_code error;
    // The file test follows links and gives false when the lookup fails, so an unreadable location
    // is refused like a missing file.
    if (!executable.is_absolute() || !std::filesystem::is_regular_file(executable, error)) {
        return std::unexpected(
            invalid("external tool executable does not exist: " + options.executable));
    }
    // Checked before the path is joined to the root below, because joining an absolute path would
    // drop the root.
    if (auto valid = revision_reading::validate_revision_path(options.path); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    std::vector<std::string> arguments;
    bool has_file = false;
    for (const std::string& argument : options.arguments) {
        if (argument == "{file}") {
            // Tools resolve relative names against folders of their own choosing.
            arguments.push_back((root / options.path).native());
            has_file = true;
        } else if (argument == "{line}") {
            arguments.push_back(std::to_string(options.line.value_or(0) == 0 ? 1 : *options.line));
        } else if (argument == "{repository}") {
            arguments.push_back(root.native());
        } else if (argument.find_first_of("{}") != std::string::npos) {
            // Placeholders match whole arguments only, so "--line={line}" ends here, as does a
            // literal text with a single brace in it.
            return std::unexpected(
                invalid("unsupported external tool argument placeholder: " + argument));
        } else {
            arguments.push_back(argument);
        }
    }
    if (!has_file) {
        return std::unexpected(invalid("external tool arguments must include {file}"));
    }
    return arguments;
}

Result<pid_t> start_external_tool(const std::filesystem::path& root,
                                  const ExternalToolOptions& options,
                                  const command::EnvironmentPairs& configuration) {
    auto arguments = external_tool_arguments(root, options);
    if (!arguments) {
        return std::unexpected(std::move(arguments.error()));
    }
    // These pointers refer into `options` and `*arguments`; both must stay alive and unchanged
    // until posix_spawn has returned.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.executable.c_str()));
    for (std::string& argument : *arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // The user's own environment and locale, without what the runner keeps from every git it
    // starts: an inherited repository location or configuration (a hook of another repository
    // that started this program) would point the tool's git elsewhere. Git's pathspec reading is
    // pinned, so that a tool running git treats the file name literally.
    command::ChildEnvironment environment = command::ChildEnvironment::inherited();
    environment.remove_git_locations();
    environment.remove_config_overrides();
    environment.set("GIT_LITERAL_PATHSPECS", "1");
    // Set after the removals above, so that clearing inherited overrides cannot take these pairs
    // away again.
    for (const auto& [name, value] : program_guard::as_environment(configuration)) {
        environment.set(name, value);
    }
    // The list is complete before pointers into it are taken: a vector that grows moves its
    // strings, and short ones hold their text inside themselves.
    std::vector<std::string> variables = environment.entries();
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    SpawnSetup setup;
    for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&setup.actions, descriptor, "/dev/null",
                                         descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    // File actions run in the order they were added. The null device and the executable are
    // absolute, so changing the folder affects neither.
    posix_spawn_file_actions_addchdir_np(&setup.actions, root.c_str());
    // The child's id is also the id of its new process group, so a signal to that group reaches
    // the helpers that stay in it.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, options.executable.c_str(), &setup.actions,
                                    &setup.attributes, argv.data(), envp.data());
    // posix_spawn returns the error number itself instead of reporting through errno.
    if (started != 0) {
        return std::unexpected(GitCoreError::io_errno(started));
    }
    return pid;
}

Result<void> wait_external_tool_exit(pid_t pid) {
    siginfo_t info{};
    // A signal handled by this process can interrupt the wait, which is then simply repeated.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
    }
    return {};
}

Result<void> reap_external_tool(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
    }
    // The exit status has a meaning only after a normal exit. Exit 3 gives 3, while a tool ended
    // by SIGTERM gives -1; both are failures.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) {
        return std::unexpected(invalid("external tool exited with status " + std::to_string(code)));
    }
    return {};
}

}  // namespace corvane::core::repository
