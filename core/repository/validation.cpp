/*
 * Checks names and revisions before other operations hand them to git. The check functions first
 * refuse bad text without starting a process, then let git judge the rest through m_runner in the
 * repository's root. In all but the branch check, a failed git command is reworded as an error
 * about the input, while other errors pass through unchanged, so a git that could not run is not
 * reported as a bad name. resolve_name does no text check and treats an unknown name as an empty
 * result.
 */
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace {

// Trimming shortens the text only when whitespace stands at an end, so inner spaces pass and text
// of whitespace alone is caught.
bool has_surrounding_whitespace(std::string_view value) {
    return text::trim_whitespace(value).size() != value.size();
}

bool is_hex_digit(char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
           (byte >= 'A' && byte <= 'F');
}

bool is_command_failure(const GitCoreError& error) {
    return error.is<GitCoreError::CommandFailed>();
}

}  // namespace

// The "^{commit}" suffix makes git follow a tag to its commit and fail for a tree or a blob. A
// success therefore means that the revision leads to a commit, not merely that the name exists.
Result<void> Repository::check_revision(std::string_view revision) const {
    if (revision.empty() || revision.starts_with('-') || has_surrounding_whitespace(revision)) {
        return std::unexpected(GitCoreError::InvalidRefs{
            "revision cannot be empty, option-like, or contain surrounding whitespace"});
    }
    auto verified = m_runner.run(
        command::Initiator::automatic, m_root_path,
        {"rev-parse", "--verify", "--end-of-options", std::string(revision) + "^{commit}"},
        std::nullopt, true, {0});
    if (!verified) {
        if (is_command_failure(verified.error())) {
            return std::unexpected(
                GitCoreError::InvalidRefs{"invalid revision " + std::string(revision)});
        }
        return std::unexpected(std::move(verified.error()));
    }
    return {};
}

// Takes full ids only: an abbreviation such as "1a2b3c4" is refused for its length before git is
// asked. Digits of either case pass.
Result<void> Repository::check_commit_id(std::string_view object_id) const {
    bool well_formed = object_id.size() == 40 || object_id.size() == 64;
    for (const char byte : object_id) {
        well_formed = well_formed && is_hex_digit(byte);
    }
    if (!well_formed) {
        return std::unexpected(GitCoreError::InvalidHistory{"commit object ID is malformed"});
    }
    // Correct digits do not prove that the object is there, so "cat-file -e" looks it up without
    // printing it, and the suffix demands a commit.
    auto exists = m_runner.run(command::Initiator::automatic, m_root_path,
                               {"cat-file", "-e", std::string(object_id) + "^{commit}"},
                               std::nullopt, true, {0});
    if (!exists) {
        if (is_command_failure(exists.error())) {
            return std::unexpected(GitCoreError::InvalidHistory{"commit no longer exists"});
        }
        return std::unexpected(std::move(exists.error()));
    }
    return {};
}

// Judges the form of the name, not whether the branch exists. Git's own error is returned as it
// is, unlike in the other checks.
Result<void> Repository::check_branch_name(std::string_view name) const {
    if (name.empty() || has_surrounding_whitespace(name)) {
        return std::unexpected(GitCoreError::InvalidRefs{
            "branch name cannot be empty or contain surrounding whitespace"});
    }
    // Git would expand it ("@{-1}" is the branch checked out before), so a guard that compared
    // this text would protect another branch than the one git then changes.
    if (name.find("@{") != std::string_view::npos) {
        return std::unexpected(GitCoreError::InvalidRefs{"branch name cannot contain \"@{\""});
    }
    auto checked =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"check-ref-format", "--branch", std::string(name)}, std::nullopt, true, {0});
    if (!checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return {};
}

Result<void> Repository::check_remote_name(std::string_view name) const {
    if (name.empty() || name.starts_with('-') || has_surrounding_whitespace(name)) {
        return std::unexpected(GitCoreError::InvalidSync{
            "remote name cannot be empty, start with a dash, or contain surrounding whitespace"});
    }
    // A remote's name becomes a folder of its tracking refs, so it is tested inside such a ref:
    // "a..b" fails because "refs/remotes/a..b/placeholder" is not a valid ref name. Whether the
    // remote is configured is not asked.
    auto checked =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"check-ref-format", "refs/remotes/" + std::string(name) + "/placeholder"},
                     std::nullopt, true, {0});
    if (!checked) {
        if (is_command_failure(checked.error())) {
            return std::unexpected(
                GitCoreError::InvalidSync{"invalid remote name " + std::string(name)});
        }
        return std::unexpected(std::move(checked.error()));
    }
    return {};
}

// Without a "^{commit}" suffix, an annotated tag gives the id of the tag object and not of its
// commit.
Result<std::optional<std::string>> Repository::resolve_name(std::string_view name) const {
    // With "--quiet", git ends with status 1 and prints nothing for a name it cannot resolve.
    // Listing 1 beside 0 lets that case arrive as empty output instead of an error.
    auto resolved =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"rev-parse", "--verify", "--quiet", "--end-of-options", std::string(name)},
                     std::nullopt, true, {0, 1});
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    std::string& output = resolved->stdout_bytes;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    if (output.empty()) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(text::decode_lossy(output));
}

}  // namespace corvane::core::repository
