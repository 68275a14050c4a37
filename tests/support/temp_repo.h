#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace corvane::test {

// Runs real git in `dir`; throws std::runtime_error with git's standard error when it fails.
std::string git(const std::filesystem::path& dir, const std::vector<std::string>& args,
                std::string_view input = {});
// Runs real git in `dir` and returns whatever happened.
ProcessResult git_result(const std::filesystem::path& dir, const std::vector<std::string>& args,
                         std::string_view input = {});

// A real repository in a temporary folder, built with real git commands and removed afterwards.
class TempRepo {
  public:
    struct Options {
        bool bare = false;
        std::string initial_branch = "main";
    };

    TempRepo();
    explicit TempRepo(Options options);
    // A clone of `origin` (any URL git accepts, e.g. a bare TempRepo's path).
    static TempRepo clone(const std::string& origin, const std::vector<std::string>& extra = {});

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return m_path / relative;
    }

    std::string git(const std::vector<std::string>& args, std::string_view input = {}) const;
    ProcessResult git_result(const std::vector<std::string>& args,
                             std::string_view input = {}) const;

    void write(const std::filesystem::path& relative, std::string_view bytes) const;
    std::string read(const std::filesystem::path& relative) const;
    void remove(const std::filesystem::path& relative) const;

    // Stages everything and commits; returns the new commit's full object id.
    std::string commit_all(std::string_view message) const;
    // Writes one file, stages it and commits; returns the new commit's full object id.
    std::string commit_file(const std::filesystem::path& relative, std::string_view bytes,
                            std::string_view message) const;
    // An empty commit; returns its object id.
    std::string commit_empty(std::string_view message) const;
    std::string rev_parse(std::string_view revision) const;
    std::string head() const { return rev_parse("HEAD"); }

    void create_branch(std::string_view name, std::string_view start = "HEAD") const;
    void checkout(std::string_view name) const;
    // Merges `branch` into the current branch; returns false when the merge stopped on conflicts.
    bool merge(std::string_view branch, std::string_view message = "Merge") const;
    // Leaves `relative` conflicted: two branches change it differently and are merged.
    void make_conflict(const std::filesystem::path& relative) const;

  private:
    explicit TempRepo(TempDir dir, std::filesystem::path path);

    TempDir m_dir;
    std::filesystem::path m_path;
};

}  // namespace corvane::test
