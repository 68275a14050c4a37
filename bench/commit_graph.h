#pragma once

#include <filesystem>

namespace corvane::bench {

// The object folder's info folder, of a bare repository or of a working tree's.
inline std::filesystem::path objectInfo(const std::filesystem::path& repository) {
    const std::filesystem::path dotGit = repository / ".git";
    return (std::filesystem::is_directory(dotGit) ? dotGit : repository) / "objects" / "info";
}

// Git's maintenance writes the file as a chain of split files.
inline bool hasCommitGraph(const std::filesystem::path& repository) {
    return std::filesystem::exists(objectInfo(repository) / "commit-graph") ||
           std::filesystem::exists(objectInfo(repository) / "commit-graphs" / "commit-graph-chain");
}

inline void removeCommitGraph(const std::filesystem::path& repository) {
    std::filesystem::remove(objectInfo(repository) / "commit-graph");
    std::filesystem::remove_all(objectInfo(repository) / "commit-graphs");
}

}  // namespace corvane::bench
