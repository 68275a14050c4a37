#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "git/command.h"
#include "git/command_stop.h"
#include "git/error.h"

namespace corvane::core::file_finder {

struct RepositoryFileMatch {
    // Repository-relative, as git listed it.
    std::string path;
    std::string display_path;
    bool is_submodule = false;

    bool operator==(const RepositoryFileMatch&) const = default;
};

struct RepositoryFileSearchResult {
    // The best matches, best first.
    std::vector<RepositoryFileMatch> files;
    // Every distinct path that matched.
    std::uint64_t total_matches = 0;

    bool operator==(const RepositoryFileSearchResult&) const = default;
};

inline constexpr std::size_t max_query_bytes = 1024;
inline constexpr std::size_t max_matches = 200;

// The score of a path for the lower-cased terms: per term, 1000 when the file name equals it,
// 800 when the name starts with it, 600 when the name contains it, 400 when the path starts with
// it, 200 when the path contains it. Nothing when a term is found nowhere.
std::optional<std::uint64_t> score_path(std::string_view path,
                                        const std::vector<std::string>& terms);

// Finds tracked files by the words of a query; cancel stops it for good.
class RepositoryFileQuery {
  public:
    // A bare repository is searched in HEAD's tree, any other in its index.
    RepositoryFileQuery(command::GitCommandRunner runner, std::filesystem::path working_directory,
                        bool bare);

    Result<RepositoryFileSearchResult> search(std::string_view query);
    void cancel();

  private:
    Result<command::GitCommandStream> start_listing();
    Result<void> check_cancelled() const;

    const command::GitCommandRunner m_runner;
    const std::filesystem::path m_working_directory;
    const bool m_bare;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::vector<command::GitCommandCancellation> m_children;
};

}  // namespace corvane::core::file_finder
