/*
 * Makes a new shared preview query on each call, built from the repository's runner and root path.
 */
#include "repository/file_preview.h"
#include "repository/repository.h"

namespace corvane::core::repository {

std::shared_ptr<file_preview::FilePreviewQuery> Repository::file_preview_query() const {
    return std::make_shared<file_preview::FilePreviewQuery>(m_runner, m_root_path);
}

}  // namespace corvane::core::repository
