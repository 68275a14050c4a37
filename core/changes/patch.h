#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"

namespace corvane::core::patch {

// The one size limit of a generated, checked or applied patch.
inline constexpr std::uint64_t PATCH_LIMIT = 104857600;

enum class PatchSourceKind { working_tree, index, commit, commit_range };

// What a patch is exported from; the ids are full commit ids that the caller checked.
struct PatchSource {
    PatchSourceKind kind = PatchSourceKind::working_tree;
    bool include_untracked = false;
    std::string commit_oid;
    std::string base_oid;
    std::string head_oid;
};

enum class PatchApplyTarget { worktree, index };

struct PatchApplyOptions {
    PatchApplyTarget target = PatchApplyTarget::worktree;
    bool reverse = false;
    bool three_way = false;
};

struct PatchFile {
    std::string path;
    std::string display_path;
    std::optional<std::uint64_t> additions;
    std::optional<std::uint64_t> deletions;
    bool is_binary = false;
    bool operator==(const PatchFile&) const = default;
};

struct PatchDiagnostic {
    std::optional<std::string> path;
    std::string message;
    bool operator==(const PatchDiagnostic&) const = default;
};

struct PatchCheckReport {
    bool can_apply = false;
    std::vector<PatchFile> files;
    std::vector<PatchDiagnostic> diagnostics;
    std::uint64_t patch_size = 0;
    bool operator==(const PatchCheckReport&) const = default;
};

// Whether a text hunk of the patch has no context line at all: only such a patch needs
// "--unidiff-zero", which otherwise would switch off git's check of where a hunk belongs.
bool has_zero_context_hunk(std::string_view patch);

// "apply --binary" with the target, reverse and three-way options, checking or applying.
std::vector<std::string> apply_arguments(const PatchApplyOptions& options, bool check,
                                         std::string_view patch);

// One count of "apply --numstat": nothing for "-".
Result<std::optional<std::uint64_t>> parse_numstat_count(std::string_view count);
// The files of "apply --numstat -z" output, in git's order.
Result<std::vector<PatchFile>> parse_numstat(std::string_view output);
// The file a diagnostic of git apply names, if any.
std::optional<std::string> diagnostic_path(std::string_view message);
// The report of a patch that git refused, with its standard error as diagnostics.
PatchCheckReport failed_check_report(std::uint64_t patch_size, std::vector<PatchFile> files,
                                     std::string_view standard_error);

// A read-only run's output, refused as too large past `limit` bytes.
Result<std::string> read_capped_output(const command::GitCommandRunner& runner,
                                       const std::filesystem::path& working_directory,
                                       std::vector<std::string> arguments,
                                       std::vector<std::int32_t> accepted_exit_codes,
                                       std::uint64_t limit);

// A generated patch and what it had to leave out: a nested repository among the untracked
// files has no diff of its own and gets a diagnostic instead.
struct GeneratedPatch {
    std::string text;
    std::vector<PatchDiagnostic> skipped;
    bool operator==(const GeneratedPatch&) const = default;
};

// The patch of a source, limited to `paths` when there are any.
Result<GeneratedPatch> build_patch_text(const command::GitCommandRunner& runner,
                                        const std::filesystem::path& working_directory,
                                        const PatchSource& source,
                                        const std::vector<std::string>& paths);
// Whether and how the patch applies; a refusal by git is a report, not an error.
Result<PatchCheckReport> check_patch(const command::GitCommandRunner& runner,
                                     const std::filesystem::path& working_directory,
                                     std::string_view patch, const PatchApplyOptions& options,
                                     const std::shared_ptr<status_request::StatusRequest>& request);
// Checks the patch, then applies it; the caller holds the session write lock.
Result<void> apply_patch(const command::GitCommandRunner& runner,
                         const std::filesystem::path& working_directory, std::string_view patch,
                         const PatchApplyOptions& options);

// The git apply options that match the diff options a patch was made with.
void push_apply_options(std::vector<std::string>& arguments, std::uint32_t context_lines,
                        bool ignore_whitespace);

// A working file after a one-hunk patch was applied to it in reverse, with every line that the
// patch kept taken byte for byte from the file as it was before. git apply writes the whole
// file through the working tree's conversions, which can give lines that nobody chose other
// line endings; the lines it restored stay as git wrote them. Nothing when the files do not
// line up with the patch.
std::optional<std::string> keep_untouched_lines(std::string_view before, std::string_view written,
                                                std::string_view reverse_patch);

}  // namespace corvane::core::patch
