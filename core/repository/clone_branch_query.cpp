#include "repository/clone_branch_query.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/text.h"

namespace corvane::core::bootstrap {

namespace {

constexpr std::string_view LABEL = "git ls-remote";
constexpr std::string_view HEADS_PREFIX = "refs/heads/";

}  // namespace

Result<void> check_clone_source(std::string_view source, std::string_view message) {
    const bool control = source.find_first_of(std::string_view("\0\n\r", 3)) != source.npos;
    if (control || !text::is_valid_utf8(source) || text::trim_whitespace(source).empty()) {
        return std::unexpected(GitCoreError::InvalidSync{std::string(message)});
    }
    return {};
}

CloneBranchQuery::CloneBranchQuery(command::GitCommandRunner runner, std::string source_url,
                                   std::chrono::nanoseconds timeout)
    : m_runner(std::move(runner)),
      m_source_url(std::move(source_url)),
      m_request(std::make_shared<status_request::StatusRequest>(timeout, std::string(LABEL))) {}

Result<std::vector<std::string>> CloneBranchQuery::load() const {
    if (auto usable = m_request->check(); !usable) {
        return std::unexpected(std::move(usable.error()));
    }
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        folder = "/tmp";
    }
    // The query runs unasked while the user types, so the URL must not be able to run a
    // command (ext::) and git must not be able to ask for anything.
    std::vector<std::string> arguments{"-c",        "credential.interactive=false",
                                       "-c",        "protocol.ext.allow=never",
                                       "ls-remote", "--heads",
                                       "--refs",    "--",
                                       m_source_url};
    command::EnvironmentPairs environment{
        {"GIT_TERMINAL_PROMPT", "0"},
        {"GIT_ASKPASS", "/usr/bin/false"},
        {"SSH_ASKPASS", "/usr/bin/false"},
        {"SSH_ASKPASS_REQUIRE", "force"},
        // ssh may not ask either: no passphrase, no password and no host-key question.
        {"GIT_SSH_COMMAND", "ssh -o BatchMode=yes"},
        {"GIT_SSH_VARIANT", "ssh"},
    };
    // Only a remote is held to the protocols git allows without the user: a folder on this
    // machine, named by its path or a file URL (git's own spelling of both), follows the user's
    // rule for local clones ("user" unless configured), as the clone itself does; held to the
    // other, its branches could never be listed.
    const bool local = m_source_url.starts_with('/') || m_source_url.starts_with("file://");
    if (!local) {
        environment.emplace_back("GIT_PROTOCOL_FROM_USER", "0");
    }
    auto output = m_runner.run_requested_with_environment(m_request, folder, std::move(arguments),
                                                          std::move(environment));
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    if (auto usable = m_request->check(); !usable) {
        return std::unexpected(std::move(usable.error()));
    }
    return parse_remote_branches(output->stdout_bytes);
}

bool CloneBranchQuery::cancel() const {
    return m_request->cancel();
}

Result<std::vector<std::string>> parse_remote_branches(std::string_view output) {
    if (!text::is_valid_utf8(output)) {
        return std::unexpected(GitCoreError::InvalidRefs{"remote branches are not valid UTF-8"});
    }
    std::vector<std::string> names;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return std::unexpected(GitCoreError::InvalidRefs{"invalid remote branch record"});
        }
        const std::string_view reference = line.substr(tab + 1);
        if (reference.size() > HEADS_PREFIX.size() && reference.starts_with(HEADS_PREFIX)) {
            names.emplace_back(reference.substr(HEADS_PREFIX.size()));
        }
    }
    std::ranges::sort(names);
    const auto repeated = std::ranges::unique(names);
    names.erase(repeated.begin(), repeated.end());
    return names;
}

}  // namespace corvane::core::bootstrap
