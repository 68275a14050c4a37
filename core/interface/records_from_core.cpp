/*
 * Turns the core's values into the interface's records, and the interface's option records into
 * the core's, one field after another. Nested records call `from_core` or `to_core` again, and the
 * header's templates carry those calls through vectors and optionals. A const argument is copied
 * and left as it was, while the taking overloads for status, repository state, diff and blame move
 * the texts out of theirs. On the taking paths for status and diff, the core's file or line
 * records are also freed as soon as they are converted. `patch_source` differs from the other
 * conversions in that it checks its options and can return an error.
 */
#include "interface/records_from_core.h"

#include <utility>
#include <vector>

#include "base/huge_pages.h"

namespace corvane::core::interface {

namespace {

// Git's status letters are ASCII; any other byte is taken as the code point of the same value,
// so that the text still holds exactly one character.
std::string one_character_text(char letter) {
    // A plain char may be signed, in which case a byte such as 0xE9 is negative and would pass the
    // test below as ASCII. The unsigned value also keeps sign bits out of the shift.
    const auto code = static_cast<unsigned char>(letter);
    if (code < 0x80) {
        return std::string(1, letter);
    }
    // Two-byte UTF-8 for 0x80 to 0xFF: the top two bits go in the lead byte and the low six in the
    // second. For 0xE9, 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9. The braces list the two
    // characters of the string.
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

// Wraps the detail in the error side of the Result, so that each refusal in `patch_source` is an
// InvalidPatch and differs only in its text.
Result<patch::PatchSource> inconsistent_patch_source(const char* detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidPatch{detail});
}

// A hunk's line records, whose core records are freed once converted.
std::vector<DiffLine> lines_from_core(std::vector<diff::DiffLine>&& lines) {
    std::vector<DiffLine> converted;
    converted.reserve(lines.size());
    // The advice covers the reserved buffer before any record is written to it. The buffer already
    // has its final size, so the pushes below never reallocate and leave the advised range behind.
    // The length is in bytes, hence the product.
    huge_pages::advise(converted.data(), converted.capacity() * sizeof(DiffLine));
    for (const diff::DiffLine& line : lines) {
        converted.push_back(from_core(line));
    }
    // Swapping with an empty temporary frees the buffer at the end of this statement; `clear()`
    // would keep the capacity. The parameter is only a reference, so otherwise the memory would
    // stay with the caller's hunk for as long as that lives.
    std::vector<diff::DiffLine>().swap(lines);
    return converted;
}

// A file record from a core record given to copy, or whose texts it takes over when given to move.
template <typename Change>
FileChange change_from_core(Change&& change) {
    // Each `std::forward` is only a cast, and just the member named after it is moved from, so the
    // four uses take four different texts. The letters, kind and flags are read later from members
    // that no move has touched. An lvalue argument turns all four into copies.
    return {
        .path = std::forward<Change>(change).path,
        .display_path = std::forward<Change>(change).display_path,
        .original_path = std::forward<Change>(change).original_path,
        .original_display_path = std::forward<Change>(change).original_display_path,
        .index_status = one_character_text(change.index_status),
        .worktree_status = one_character_text(change.worktree_status),
        .kind = from_core(change.kind),
        .is_staged = change.is_staged,
        .is_unstaged = change.is_unstaged,
        .is_conflicted = change.is_conflicted,
        .is_submodule = change.is_submodule,
    };
}

// A status's file records, whose core records are freed once converted.
std::vector<FileChange> changes_from_core(std::vector<status::FileChange>&& changes) {
    std::vector<FileChange> converted;
    converted.reserve(changes.size());
    huge_pages::advise(converted.data(), converted.capacity() * sizeof(FileChange));
    // Not const, since the texts are moved out of each element.
    for (status::FileChange& change : changes) {
        // The loop variable is an lvalue: without `std::move` the template would deduce an lvalue
        // reference and copy the texts.
        converted.push_back(change_from_core(std::move(change)));
    }
    // Gives back the emptied core records now, while the caller still holds the snapshot they came
    // from.
    std::vector<status::FileChange>().swap(changes);
    return converted;
}

}  // namespace

// Working tree.

StatusSnapshot from_core(const status::StatusSnapshot& snapshot) {
    // Designated initializers must follow the declaration order of the record's fields. A field
    // left out still compiles and takes its default, so a field added to a record has to be added
    // by hand to each conversion that fills it, the copying and the taking one alike.
    return {
        .branch_name = snapshot.branch_name,
        .head_oid = snapshot.head_oid,
        .upstream = snapshot.upstream,
        .ahead = snapshot.ahead,
        .behind = snapshot.behind,
        .files = from_core(snapshot.files),
        .is_fsmonitor_degraded = snapshot.is_fsmonitor_degraded,
    };
}

// The argument is a const lvalue, so the shared template copies the texts and `change` stays
// whole.
FileChange from_core(const status::FileChange& change) {
    return change_from_core(change);
}

// The snapshot is const here and goes through the copying overload, its file records included.
RepositoryState from_core(const repository::RepositoryState& state) {
    return {
        .snapshot = from_core(state.snapshot),
        .operation_state = from_core(state.operation_state),
    };
}

// Leaves `snapshot.files` empty with its buffer freed, and the moved texts in a valid but
// unspecified state, so the caller must not rely on them afterwards.
StatusSnapshot from_core(status::StatusSnapshot&& snapshot) {
    return {
        .branch_name = std::move(snapshot.branch_name),
        .head_oid = std::move(snapshot.head_oid),
        .upstream = std::move(snapshot.upstream),
        .ahead = snapshot.ahead,
        .behind = snapshot.behind,
        .files = changes_from_core(std::move(snapshot.files)),
        .is_fsmonitor_degraded = snapshot.is_fsmonitor_degraded,
    };
}

// A named rvalue reference is itself an lvalue: without `std::move` the copying overload would be
// chosen silently. `operation_state` has no taking overload and is converted from a const
// reference.
RepositoryState from_core(repository::RepositoryState&& state) {
    return {
        .snapshot = from_core(std::move(state.snapshot)),
        .operation_state = from_core(state.operation_state),
    };
}

// Leaves `document` intact at the price of copying the text and each hunk's header, patch and
// lines.
DiffDocument from_core(const diff::DiffDocument& document) {
    return {
        .text = document.text,
        .hunks = from_core(document.hunks),
        .is_truncated = document.is_truncated,
        .loaded_bytes = document.loaded_bytes,
        .repository_filter = document.repository_filter,
        .whole_bytes = document.whole_bytes,
    };
}

DiffDocument from_core(diff::DiffDocument&& document) {
    std::vector<DiffHunk> hunks;
    hunks.reserve(document.hunks.size());
    // The loop is written out because the sequence template sees its elements as const and would
    // copy each header and patch.
    for (diff::DiffHunk& hunk : document.hunks) {
        // Each pass ends with that hunk's core lines freed, so core and interface line records
        // exist side by side for one hunk at a time. With three hunks of 1000 lines, at most 1000
        // lines are held twice, not 3000.
        hunks.push_back({
            .index = hunk.index,
            .header = std::move(hunk.header),
            .old_start = hunk.old_start,
            .old_line_count = hunk.old_line_count,
            .new_start = hunk.new_start,
            .new_line_count = hunk.new_line_count,
            .header_utf16_offset = hunk.header_utf16_offset,
            .patch = std::move(hunk.patch),
            .lines = lines_from_core(std::move(hunk.lines)),
            .is_partial = hunk.is_partial,
        });
    }
    // `document.hunks` still has its elements at this point, with their lines gone, and keeps them
    // until the caller drops the document.
    return {
        .text = std::move(document.text),
        .hunks = std::move(hunks),
        .is_truncated = document.is_truncated,
        .loaded_bytes = document.loaded_bytes,
        .repository_filter = document.repository_filter,
        .whole_bytes = document.whole_bytes,
    };
}

// Reached through the sequence template when a const document is converted. The taking overload
// above has its own list of the same fields, so a new field belongs in both.
DiffHunk from_core(const diff::DiffHunk& hunk) {
    return {
        .index = hunk.index,
        .header = hunk.header,
        .old_start = hunk.old_start,
        .old_line_count = hunk.old_line_count,
        .new_start = hunk.new_start,
        .new_line_count = hunk.new_line_count,
        .header_utf16_offset = hunk.header_utf16_offset,
        .patch = hunk.patch,
        .lines = from_core(hunk.lines),
        .is_partial = hunk.is_partial,
    };
}

// Shared by the copying and the taking path: the fields are a kind, line numbers and UTF-16
// positions, with no text among them that would be worth moving.
DiffLine from_core(const diff::DiffLine& line) {
    return {
        .index = line.index,
        .kind = from_core(line.kind),
        .old_line_number = line.old_line_number,
        .new_line_number = line.new_line_number,
        .utf16_offset = line.utf16_offset,
        .utf16_length = line.utf16_length,
    };
}

// Both sides' data are copied in full. Each side has its own truncation flag, so one may be cut
// while the other is whole.
BinaryDiff from_core(const revision_reading::BinaryDiff& diff) {
    return {
        .old_data = diff.old_data,
        .new_data = diff.new_data,
        .old_is_truncated = diff.old_is_truncated,
        .new_is_truncated = diff.new_is_truncated,
    };
}

// `can_apply` is carried over as the core gave it and is not worked out here from the diagnostics.
PatchCheckReport from_core(const patch::PatchCheckReport& report) {
    return {
        .can_apply = report.can_apply,
        .files = from_core(report.files),
        .diagnostics = from_core(report.diagnostics),
        .patch_size = report.patch_size,
    };
}

PatchFile from_core(const patch::PatchFile& file) {
    return {
        .path = file.path,
        .display_path = file.display_path,
        .additions = file.additions,
        .deletions = file.deletions,
        .is_binary = file.is_binary,
    };
}

PatchDiagnostic from_core(const patch::PatchDiagnostic& diagnostic) {
    return {.path = diagnostic.path, .message = diagnostic.message};
}

// `output_bytes` is the core's own figure and is not measured here from `output`.
CommitProgress from_core(const commit::CommitProgress& progress) {
    return {
        .operation_id = progress.operation_id,
        .status = from_core(progress.status),
        .command = progress.command,
        .output = progress.output,
        .output_bytes = progress.output_bytes,
    };
}

// The underscore in `template_` is needed because `template` is a C++ keyword; the core's field is
// `template_text`.
CommitConfiguration from_core(const commit::CommitConfiguration& configuration) {
    return {
        .author_name = configuration.author_name,
        .author_email = configuration.author_email,
        .template_ = configuration.template_text,
        .head_message = configuration.head_message,
    };
}

IndexRepairReport from_core(const repository::IndexRepairReport& report) {
    return {.removed_stale_lock = report.removed_stale_lock, .rebuilt_index = report.rebuilt_index};
}

FsmonitorRestartReport from_core(const repository::FsmonitorRestartReport& report) {
    return {
        .was_enabled = report.was_enabled,
        .cleared_stale_ipc = report.cleared_stale_ipc,
        .daemon_watching = report.daemon_watching,
    };
}

// The `to_core` functions return a plain value and so have no way to refuse an option: what the
// caller set is passed on as given.
diff::DiffOptions to_core(const DiffOptions& options) {
    return {.context_lines = options.context_lines, .ignore_whitespace = options.ignore_whitespace};
}

patch::PatchApplyOptions to_core(const PatchApplyOptions& options) {
    return {
        .target = to_core(options.target),
        .reverse = options.reverse,
        .three_way = options.three_way,
    };
}

file_discard::FileDiscardTarget to_core(const FileDiscardTarget& target) {
    return {
        .path = target.path,
        .untracked = target.untracked,
        .original_path = target.original_path,
    };
}

commit::CommitOptions to_core(const CommitOptions& options) {
    return {
        .message = options.message,
        .amend = options.amend,
        .sign_off = options.sign_off,
        .skip_hooks = options.skip_hooks,
    };
}

// The flag has two outcomes: `diff_tool` set gives the diff tool kind, and unset gives the merge
// tool kind. A caller that leaves it false therefore asks for a merge tool.
repository::ExternalToolOptions to_core(const ExternalToolOptions& options) {
    return {
        .executable = options.executable,
        .arguments = options.arguments,
        .path = options.path,
        .line = options.line,
        .kind = options.diff_tool ? repository::ExternalToolKind::diff_tool
                                  : repository::ExternalToolKind::merge_tool,
    };
}

ExternalToolChoice from_core(const program_guard::ChosenTool& chosen) {
    return {.name = chosen.name, .command = chosen.command};
}

// Accepts just the options that belong to the source kind: untracked files for WorkingTree, a
// commit for Commit, a base and a head for CommitRange, and none of these for Index. Stray options
// are tested before missing ones, so a Commit source with a base and no commit gets the
// "inconsistent" text.
Result<patch::PatchSource> patch_source(const PatchGenerationOptions& options) {
    // Presence is what counts: an option holding an empty text is still present, and is passed on
    // or refused as such.
    const bool has_commit = options.commit_oid.has_value();
    const bool has_base = options.base_oid.has_value();
    const bool has_head = options.head_oid.has_value();
    constexpr const char* inconsistent = "Patch source options are inconsistent";
    // Fields that the chosen kind does not use keep their defaults.
    patch::PatchSource source;
    // Set before the switch, yet it can be true only in a working-tree result, since the other
    // three kinds refuse it.
    source.include_untracked = options.include_untracked;
    switch (options.source) {
        case PatchSourceKind::WorkingTree:
            // `include_untracked` is not tested here, as both of its values fit a working tree.
            if (has_commit || has_base || has_head) {
                return inconsistent_patch_source(inconsistent);
            }
            source.kind = patch::PatchSourceKind::working_tree;
            return source;
        case PatchSourceKind::Index:
            if (options.include_untracked || has_commit || has_base || has_head) {
                return inconsistent_patch_source(inconsistent);
            }
            source.kind = patch::PatchSourceKind::index;
            return source;
        case PatchSourceKind::Commit:
            if (options.include_untracked || has_base || has_head) {
                return inconsistent_patch_source(inconsistent);
            }
            if (!has_commit) {
                return inconsistent_patch_source("Commit Patch requires a commit");
            }
            source.kind = patch::PatchSourceKind::commit;
            // `has_commit` was found true above; dereferencing an empty optional would be
            // undefined behaviour. The same holds for the two ends of a range below.
            source.commit_oid = *options.commit_oid;
            return source;
        case PatchSourceKind::CommitRange:
            if (options.include_untracked || has_commit) {
                return inconsistent_patch_source(inconsistent);
            }
            // The base is tested first, so when both ends are missing the message names the base.
            if (!has_base) {
                return inconsistent_patch_source("Commit-range Patch requires a base commit");
            }
            if (!has_head) {
                return inconsistent_patch_source("Commit-range Patch requires a head commit");
            }
            source.kind = patch::PatchSourceKind::commit_range;
            source.base_oid = *options.base_oid;
            source.head_oid = *options.head_oid;
            return source;
    }
    // Each case returns, so control gets here only for a kind without a case, and that is
    // undefined behaviour. A new source kind needs its own case above.
    std::unreachable();
}

// History and inspection.

CommitSummary from_core(const history::CommitSummary& summary) {
    // `graph_edges` and `collapse_state` have types of their own on each side and are converted;
    // the other fields are assigned directly.
    return {
        .oid = summary.oid,
        .short_oid = summary.short_oid,
        .parents = summary.parents,
        .author_name = summary.author_name,
        .author_email = summary.author_email,
        .author_time = summary.author_time,
        .committer_time = summary.committer_time,
        .subject = summary.subject,
        .decorations = summary.decorations,
        .graph_lane = summary.graph_lane,
        .graph_color = summary.graph_color,
        .graph_lane_count = summary.graph_lane_count,
        .graph_edges = from_core(summary.graph_edges),
        .collapse_state = from_core(summary.collapse_state),
        .hidden_commit_count = summary.hidden_commit_count,
    };
}

HistoryGraphEdge from_core(const history::HistoryGraphEdge& edge) {
    return {.top_lane = edge.top_lane, .bottom_lane = edge.bottom_lane, .color = edge.color};
}

HistoryPage from_core(const history::HistoryPage& page) {
    return {.commits = from_core(page.commits), .has_more = page.has_more};
}

CommitDetail from_core(const history::CommitDetail& detail) {
    return {
        .oid = detail.oid,
        .parents = detail.parents,
        .author_name = detail.author_name,
        .author_email = detail.author_email,
        .author_time = detail.author_time,
        .committer_name = detail.committer_name,
        .committer_email = detail.committer_email,
        .committer_time = detail.committer_time,
        .decorations = detail.decorations,
        .message = detail.message,
        .files = from_core(detail.files),
    };
}

CommitFileChange from_core(const history::CommitFileChange& change) {
    return {
        .path = change.path,
        .display_path = change.display_path,
        .additions = change.additions,
        .deletions = change.deletions,
    };
}

namespace {

// The record of a blame's document, each line's record made by `line_record`.
template <class Document, class LineRecord>
BlameDocument blame_document_record(Document& document, LineRecord line_record) {
    std::vector<BlameLine> lines;
    lines.reserve(document.lines.size());
    huge_pages::advise(lines.data(), lines.capacity() * sizeof(BlameLine));
    // `auto&` takes its constness from `Document`: a const document hands const lines to
    // `line_record`, while a lent one hands over lines that it may empty.
    for (auto& line : document.lines) {
        lines.push_back(line_record(line));
    }
    return {
        .lines = std::move(lines),
        .is_truncated = document.is_truncated,
        .is_binary = document.is_binary,
        .is_working_tree = document.is_working_tree,
    };
}

// The line's strings move into the record and leave it empty; its numbers stay.
BlameLine taken_from_core(file_history::BlameLine& line) {
    // `std::exchange` puts an empty value back in each field. A bare `std::move` would leave the
    // field valid but unspecified, and the core's line could still show part of its old text.
    return {
        .oid = std::exchange(line.oid, {}),
        .author = std::exchange(line.author, {}),
        .author_email = std::exchange(line.author_email, {}),
        .author_time = line.author_time,
        .summary = std::exchange(line.summary, {}),
        .original_line = line.original_line,
        .line_number = line.line_number,
        .original_path = std::exchange(line.original_path, {}),
        .content = std::exchange(line.content, {}),
        .uncommitted = line.uncommitted,
        .locally_deleted = line.locally_deleted,
    };
}

}  // namespace

// The lambda is needed because `from_core` is an overloaded name, from which the template cannot
// deduce a callable. `taken_from_core` names one function and can be passed as it is.
BlameDocument from_core(const file_history::BlameDocument& document) {
    return blame_document_record(
        document, [](const file_history::BlameLine& line) { return from_core(line); });
}

// Inside the function `document` is an lvalue, so it binds to the non-const reference. The
// caller's document keeps its number of lines, with their strings emptied.
BlameDocument from_core(file_history::BlameDocument&& document) {
    return from_core_taking_texts(document);
}

BlameDocument from_core_taking_texts(file_history::BlameDocument& document) {
    return blame_document_record(document, taken_from_core);
}

// The copying twin of `taken_from_core`. The two field lists must stay equal, or a blame's records
// would depend on which path converted them.
BlameLine from_core(const file_history::BlameLine& line) {
    return {
        .oid = line.oid,
        .author = line.author,
        .author_email = line.author_email,
        .author_time = line.author_time,
        .summary = line.summary,
        .original_line = line.original_line,
        .line_number = line.line_number,
        .original_path = line.original_path,
        .content = line.content,
        .uncommitted = line.uncommitted,
        .locally_deleted = line.locally_deleted,
    };
}

// One line record and a count stand for the whole range: a `line_count` of 5 still gives one
// record, not five.
BlameRange from_core(const file_history::BlameRange& range) {
    return {.first = from_core(range.first), .line_count = range.line_count};
}

// The caller's vector keeps its length; the strings in each `first` are emptied and the numbers
// stay.
std::vector<BlameRange> from_core(std::vector<file_history::BlameRange>&& ranges) {
    std::vector<BlameRange> converted;
    converted.reserve(ranges.size());
    for (file_history::BlameRange& range : ranges) {
        converted.push_back(
            {.first = taken_from_core(range.first), .line_count = range.line_count});
    }
    return converted;
}

// `entry` is const, so its commit and its diff are copied, however large the diff is.
LineHistoryEntry from_core(const revision_reading::LineHistoryEntry& entry) {
    return {.commit = from_core(entry.commit), .diff = from_core(entry.diff)};
}

// `next_offset` is the core's value and is not computed from the number of entries; the same goes
// for the commit tree's pages.
LineHistoryPage from_core(const revision_reading::LineHistoryPage& page) {
    return {
        .entries = from_core(page.entries),
        .next_offset = page.next_offset,
        .has_more = page.has_more,
    };
}

CommitTreeEntry from_core(const commit_tree::CommitTreeEntry& entry) {
    return {
        .path = entry.path,
        .display_path = entry.display_path,
        .name = entry.name,
        .mode = entry.mode,
        .kind = from_core(entry.kind),
        .oid = entry.oid,
        .size = entry.size,
    };
}

CommitTreePage from_core(const commit_tree::CommitTreePage& page) {
    return {
        .entries = from_core(page.entries),
        .next_offset = page.next_offset,
        .has_more = page.has_more,
    };
}

CommitTreePreview from_core(const commit_tree::CommitTreePreview& preview) {
    return {
        .entry = from_core(preview.entry),
        .bytes = preview.bytes,
        .is_truncated = preview.is_truncated,
    };
}

// `status` is assigned as it is, unlike the two status letters of a FileChange, which are first
// turned into one-character texts.
RevisionComparisonFile from_core(const revision_reading::RevisionComparisonFile& file) {
    return {
        .old_path = file.old_path,
        .new_path = file.new_path,
        .display_path = file.display_path,
        .old_mode = file.old_mode,
        .new_mode = file.new_mode,
        .old_oid = file.old_oid,
        .new_oid = file.new_oid,
        .status = file.status,
    };
}

ReflogEntry from_core(const reflog::ReflogEntry& entry) {
    return {
        .oid = entry.oid,
        .selector = entry.selector,
        .action = entry.action,
        .timestamp = entry.timestamp,
    };
}

// The refusals are converted whatever `can_undo` and `can_redo` say; this function does not bring
// the fields into line with each other.
ReflogState from_core(const repository::ReflogState& state) {
    return {
        .entries = from_core(state.entries),
        .redo_oid = state.redo_oid,
        .can_undo = state.can_undo,
        .can_redo = state.can_redo,
        .current_oid = state.current_oid,
        .undo_target_oid = state.undo_target_oid,
        .undo_refusal = from_core(state.undo_refusal),
        .redo_refusal = from_core(state.redo_refusal),
    };
}

RepositoryFileMatch from_core(const file_finder::RepositoryFileMatch& match) {
    return {
        .path = match.path,
        .display_path = match.display_path,
        .is_submodule = match.is_submodule,
    };
}

// `total_matches` comes from the core's result and is not counted from `files`, so the two need
// not be equal.
RepositoryFileSearchResult from_core(const file_finder::RepositoryFileSearchResult& result) {
    return {.files = from_core(result.files), .total_matches = result.total_matches};
}

FilePreviewMetadata from_core(const file_preview::FilePreviewMetadata& metadata) {
    return {.size = metadata.size, .oid = metadata.oid};
}

ArchiveEntry from_core(const archive_preview::ArchiveEntry& entry) {
    return {.path = entry.path, .size = entry.size, .directory = entry.directory};
}

// `path` and `path_filter` are separate fields and both are passed on; nothing here chooses
// between them.
history::HistoryQuery to_core(const HistoryQuery& query) {
    return {
        .text = query.text,
        .field = to_core(query.field),
        .path = query.path,
        .path_filter = to_core(query.path_filter),
        .ref_name = query.ref_name,
        .since_timestamp = query.since_timestamp,
        .until_timestamp = query.until_timestamp,
        .all_branches = query.all_branches,
        .collapsed_merge_oids = query.collapsed_merge_oids,
    };
}

history_path::HistoryPathFilter to_core(const HistoryPathFilter& filter) {
    return {
        .text = filter.text,
        .mode = to_core(filter.mode),
        .ignore_case = filter.ignore_case,
        .follow_renames = filter.follow_renames,
    };
}

repository::HistoryCommitOperationOptions to_core(const HistoryCommitOperationOptions& options) {
    return {.oid = options.oid, .mainline_parent = options.mainline_parent};
}

}  // namespace corvane::core::interface
