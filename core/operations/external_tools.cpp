#include <signal.h>

#include <thread>

#include "git/command_stop.h"
#include "git/program_guard.h"
#include "repository/external_tool.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace {

// The slot's process id while the program is being started: no group exists yet to signal.
constexpr pid_t starting_external_tool = -1;

// Asks the tool's process group to end, under the slot's lock; the caller holds the leader
// unreaped, so the group id cannot have been reused.
template <typename Run>
void stop_external_tool_group(Run& run) {
    ::kill(-run.pid, SIGTERM);
    // A tool that ignores the request would keep its caller waiting for good.
    run.escalation = std::jthread([group = run.pid] {
        if (!command::wait_group_end(group, external_tool_kill_delay)) {
            ::kill(-group, SIGKILL);
        }
    });
}

}  // namespace

Result<void> Repository::launch_external_tool(const ExternalToolOptions& options) {
    if (options.kind == ExternalToolKind::editor) {
        // An editor stays open while the user works on; it neither blocks the caller nor
        // keeps the session from writing.
        auto pid = start_external_tool(m_root_path, options);
        if (!pid) {
            return std::unexpected(std::move(pid.error()));
        }
        std::thread([pid = *pid] {
            if (wait_external_tool_exit(pid)) {
                (void)reap_external_tool(pid);
            }
        }).detach();
        return {};
    }
    auto configuration = external_tool_configuration(options.kind);
    if (!configuration) {
        return std::unexpected(std::move(configuration.error()));
    }
    // A diff or merge tool may stay open for as long as the user works in it; holding the
    // session's write lock that long would stall every edit of the tab. The caller waits for
    // the exit to read the result, on a thread of its own.
    // The slot is taken before the program starts, so a stop asked for while it starts is kept
    // and carried out once its process group exists.
    {
        std::lock_guard lock(m_external_tool.mutex);
        m_external_tool.value = {starting_external_tool, false, std::jthread()};
    }
    auto pid = start_external_tool(m_root_path, options, *configuration);
    if (!pid) {
        std::lock_guard lock(m_external_tool.mutex);
        m_external_tool.value = {};
        return std::unexpected(std::move(pid.error()));
    }
    {
        std::lock_guard lock(m_external_tool.mutex);
        ExternalToolRun& run = m_external_tool.value;
        run.pid = *pid;
        if (run.cancelled) {
            stop_external_tool_group(run);
        }
    }
    // The program stays unreaped until it left the slot, so a cancel never signals a reused id.
    auto waited = wait_external_tool_exit(*pid);
    bool cancelled = false;
    std::jthread escalation;
    {
        std::lock_guard lock(m_external_tool.mutex);
        cancelled = m_external_tool.value.cancelled;
        escalation = std::move(m_external_tool.value.escalation);
        m_external_tool.value = {};
    }
    // The group keeps its id while the program is unreaped, so the escalation ends first.
    if (escalation.joinable()) {
        escalation.join();
    }
    if (!waited) {
        return waited;
    }
    auto reaped = reap_external_tool(*pid);
    if (cancelled) {
        return std::unexpected(GitCoreError::CommandCancelled{"external tool"});
    }
    return reaped;
}

Result<command::EnvironmentPairs> Repository::external_tool_configuration(ExternalToolKind kind) {
    command::EnvironmentPairs configuration{{"core.fsmonitor", "false"}};
    if (kind == ExternalToolKind::diff_tool) {
        auto guard = m_program_guard->configuration(m_runner, m_root_path, nullptr);
        if (!guard) {
            return std::unexpected(std::move(guard.error()));
        }
        configuration.insert(configuration.end(), guard->begin(), guard->end());
    }
    auto listing = m_runner.list_config_scopes(m_root_path, nullptr);
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    const command::EnvironmentPairs tools = program_guard::tool_configuration(
        listing->stdout_bytes, kind == ExternalToolKind::diff_tool);
    configuration.insert(configuration.end(), tools.begin(), tools.end());
    return configuration;
}

Result<program_guard::ChosenTool> Repository::external_tool_choice(
    const ExternalToolOptions& options) {
    if (options.kind == ExternalToolKind::editor) {
        return std::unexpected(GitCoreError::InvalidOperation{"an editor is no tool of git's"});
    }
    auto listing = m_runner.list_config_scopes(m_root_path, nullptr);
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    return program_guard::chosen_tool(
        listing->stdout_bytes, options.kind == ExternalToolKind::diff_tool, options.arguments);
}

bool Repository::cancel_external_tool() {
    std::lock_guard lock(m_external_tool.mutex);
    ExternalToolRun& run = m_external_tool.value;
    if (run.pid == 0 || run.cancelled) {
        return false;
    }
    run.cancelled = true;
    if (run.pid != starting_external_tool) {
        stop_external_tool_group(run);
    }
    return true;
}

}  // namespace corvane::core::repository
