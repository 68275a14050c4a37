/*
 * Opens a repository as a session and gives access to its command log. open picks a runner, opens
 * the repository, checks its paths and only then builds the session, so no session is returned for
 * paths that fail the check. The log calls then work through that session and return plain values
 * or nothing, without a GitError.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git/command.h"
#include "history/command_log_listing.h"
#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/log_entries.h"
#include "interface/objects.h"

namespace corvane::core::interface::operations::repository_session {

namespace {

// The application names the repository back by these texts; a folder whose name is not UTF-8
// would come back under a lossy name, which is another folder or none.
bool representable(const repository::Repository& repository) {
    // In a linked worktree the Git directories lie outside the root, so a valid root_path says
    // nothing about the other two.
    for (const auto* path :
         {&repository.root_path(), &repository.git_dir(), &repository.common_dir()}) {
        if (!utf8_error(path->native()).empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<std::unique_ptr<RepositorySession>, GitError> open(
    std::string path, std::optional<std::string> git_executable) {
    Result<std::shared_ptr<repository::Repository>> opened;
    if (git_executable) {
        // This moves the text out of git_executable, which must not be read afterwards.
        auto runner = command::GitCommandRunner::create(std::move(*git_executable));
        if (!runner) {
            return std::unexpected(git_error_from(runner.error()));
        }
        opened = repository::Repository::open_with_runner(path, std::move(*runner));
    } else {
        opened = repository::Repository::open_with_default_runner(path);
    }
    if (!opened) {
        return std::unexpected(git_error_from(opened.error()));
    }
    // The three paths come from the opened repository, so this check cannot run before the open
    // has succeeded.
    if (!representable(**opened)) {
        return std::unexpected(git_error_from(GitCoreError::InvalidPath{}));
    }
    return std::make_unique<RepositorySession>(std::move(*opened));
}

std::vector<GitCommandLogEntry> command_log(RepositorySession& self) {
    return log_entries(self.repository().command_log());
}

std::vector<GitCommandLogEntry> sensitive_command_log(RepositorySession& self) {
    return log_entries(self.repository().sensitive_command_log());
}

std::uint64_t command_log_revision(RepositorySession& self) {
    return self.repository().command_log_revision();
}

void clear_command_log(RepositorySession& self) {
    self.repository().clear_command_log();
}

}  // namespace corvane::core::interface::operations::repository_session
