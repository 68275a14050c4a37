#include "changes/path_arguments.h"

namespace corvane::core::repository {

Result<std::vector<std::string>> collect_nonempty_paths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path.empty()) {
            return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
        }
    }
    return paths;
}

Result<std::string> revision_path_object(std::string_view revision, std::string_view path) {
    if (path.empty() || revision.find('\0') != std::string_view::npos) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
    }
    std::string name;
    name.reserve(revision.size() + 1 + path.size());
    name.append(revision).append(":").append(path);
    return name;
}

}  // namespace corvane::core::repository
