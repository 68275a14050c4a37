/*
 * Hands out objects for browsing one commit's tree and for finding files, both working through
 * this repository's runner and root path. Only opening a tree can return an error.
 */
#include "history/commit_tree.h"
#include "history/file_finder.h"
#include "repository/repository.h"

namespace corvane::core::repository {

Result<std::shared_ptr<commit_tree::CommitTreeSession>> Repository::commit_tree(
    std::string_view oid) const {
    return commit_tree::CommitTreeSession::open(m_runner, m_root_path, oid);
}

std::shared_ptr<file_finder::RepositoryFileQuery> Repository::file_query() const {
    return std::make_shared<file_finder::RepositoryFileQuery>(m_runner, m_root_path, m_is_bare);
}

}  // namespace corvane::core::repository
