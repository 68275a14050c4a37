/*
 * Hands a conflict to the editor as a document, then writes the edited result back and stages it.
 * Saving loads the document anew through the same method and compares its text with what the
 * caller last saw, so a change made in between stops the save before anything is written. If
 * staging fails after the write, the earlier text is put back. Both methods depend on
 * conflicted_entry to confirm that the path is still conflicted.
 */
#include <filesystem>
#include <string>
#include <string_view>

#include "changes/conflict_document.h"
#include "changes/conflict_file.h"
#include "changes/operation_state.h"
#include "git/error.h"
#include "repository/discovery.h"
#include "repository/repository.h"

namespace corvane::core::repository {

using conflict_document::ConflictDocument;
using conflict_document::ConflictEditorAvailability;

Result<ConflictDocument> Repository::conflict_document(OperationKind expected_kind,
                                                       std::string_view path) {
    Result<ConflictFile> entry = conflicted_entry(expected_kind, path);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    Result<std::filesystem::path> relative = validate_relative_path(path);
    if (!relative) {
        return std::unexpected(relative.error());
    }
    return conflict_document::load_conflict_document(m_runner, m_root_path, *relative, *entry);
}

Result<OperationState> Repository::save_conflict_result(OperationKind expected_kind,
                                                        std::string_view path,
                                                        std::string_view expected_result,
                                                        std::string_view result) {
    // Held until the method returns, so that the check, the write and the staging form one step.
    // The index lock is looked for before the file is touched, since staging could not succeed
    // while another git process holds it.
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    // The result is checked against the document exactly as the editor was shown it.
    Result<ConflictDocument> document = conflict_document(expected_kind, path);
    if (!document) {
        return std::unexpected(document.error());
    }
    Result<std::filesystem::path> relative = validate_relative_path(path);
    if (!relative) {
        return std::unexpected(relative.error());
    }
    if (document->availability != ConflictEditorAvailability::available) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidConflict{
            "the selected conflict is not supported by the built-in editor"});
    }
    if (!document->result) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidConflict{"the conflict result is no longer a regular UTF-8 file"});
    }
    if (*document->result != expected_result) {
        return std::unexpected<GitCoreError>(GitCoreError::StaleConflictResult{});
    }
    // Converted before the write, so a failure here leaves the working file as it was.
    Result<std::string> bytes =
        conflict_document::convert_line_endings(result, document->line_ending);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (Result<void> written =
            conflict_document::write_conflict_result(m_root_path, *relative, *bytes);
        !written) {
        return std::unexpected(written.error());
    }
    // Dropped as soon as the file has changed, which covers the failing returns below as well.
    reset_cached_state();
    Result<void> staged = stage_conflict_path(path);
    if (!staged) {
        // A git stopped after it replaced the index has staged the new file: putting the old
        // text back would leave the working file and the index disagreeing.
        Result<command::CommandOutput> unmerged = m_runner.run(
            command::Initiator::automatic, m_root_path,
            {"ls-files", "-u", "-z", "--", std::string(path)}, std::nullopt, true, {0});
        // An empty listing means that no unmerged stages are left, so the staging counts as done.
        // If this query fails too, the first error stands and the old text is restored.
        if (unmerged && unmerged->stdout_bytes.empty()) {
            staged = {};
        }
    }
    if (!staged) {
        Result<void> restored =
            conflict_document::write_conflict_result(m_root_path, *relative, *document->result);
        // Both errors are reported together, because the new text may then still be in the working
        // file while the path remains unmerged.
        if (!restored) {
            return std::unexpected(
                conflict_file::staging_and_restore_failed(staged.error(), restored.error()));
        }
        return std::unexpected(staged.error());
    }
    return require_operation_kind(expected_kind);
}

}  // namespace corvane::core::repository
