/*
 * Prepares paths and revisions for git: refuses paths that are empty or lead out of the working
 * tree, joins a path list into NUL-terminated text and builds the name of a file in a revision or
 * the index. The functions share no state, and only the working tree check looks at the disk.
 */
#include "changes/path_arguments.h"

#include <system_error>

namespace corvane::core::repository {

// One empty path refuses the whole list, while a list with no paths passes.
Result<std::vector<std::string>> collect_nonempty_paths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path.empty()) {
            return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
        }
    }
    return paths;
}

std::string nul_joined(const std::vector<std::string>& paths) {
    std::string joined;
    // The last path gets its NUL too: "a" and "b" give four bytes.
    for (const std::string& path : paths) {
        joined.append(path).push_back('\0');
    }
    return joined;
}

Result<void> check_inside_working_tree(const std::filesystem::path& root, std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
    }
    const auto refused = [path] {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{
            "The path '" + std::string(path) + "' is not inside the working tree"});
    };
    if (path.front() == '/') {
        return refused();
    }
    std::filesystem::path folder = root;
    // Each folder above the last component is tested for being a link, as a link could lead out of
    // the root: "src/lib/x.c" tests src and src/lib.
    for (std::string_view rest = path; !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        // Tested before the loop can end, so a final ".." is refused as well.
        if (component == "..") {
            return refused();
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
        // The last component may itself be a link: git reads it as one, not through it.
        if (!component.empty() && component != ".") {
            folder /= std::string(component);
            std::error_code error;
            // A folder that does not exist is no link, so the path of a deleted file can pass.
            if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, error))) {
                return refused();
            }
        }
    }
    return {};
}

Result<std::string> revision_path_object(std::string_view revision, std::string_view path) {
    if (path.empty() || revision.find('\0') != std::string_view::npos) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
    }
    // The index is named with its stage, so that a path such as "0:x.txt" is never read as a
    // stage number followed by another path.
    const std::string_view source = revision.empty() ? ":0" : revision;
    // "HEAD" and "a.txt" give "HEAD:a.txt"; without a revision the name is ":0:a.txt".
    std::string name;
    name.reserve(source.size() + 1 + path.size());
    name.append(source).append(":").append(path);
    return name;
}

}  // namespace corvane::core::repository
