#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "changes/operation_state.h"
#include "git/command.h"
#include "git/error.h"

// The built-in conflict editor's view of one conflicted file, and the safe write of its result.
namespace corvane::core::conflict_document {

using repository::ConflictFile;
using repository::ConflictKind;

// Whether the editor can handle the file, and if not, the first reason why not.
enum class ConflictEditorAvailability {
    available,
    unsupported_conflict_kind,
    unsupported_file_type,
    missing_working_file,
    too_large,
    binary,
    invalid_utf8,
};

enum class ConflictLineEnding { none, lf, crlf, mixed };

// One record of "git ls-files --stage -z"; the path is the one the caller asked for.
struct StageEntry {
    std::uint32_t mode = 0;
    std::string oid;
    std::uint8_t stage = 0;
    bool operator==(const StageEntry&) const = default;
};

struct ConflictDocument {
    std::string path;
    std::string display_path;
    ConflictKind kind = ConflictKind::both_modified;
    ConflictEditorAvailability availability = ConflictEditorAvailability::available;
    // The index stages, each only when it is a regular file whose bytes are UTF-8.
    std::optional<std::string> base;
    std::optional<std::string> ours;
    std::optional<std::string> theirs;
    // The working file, only when it is a regular file whose bytes are UTF-8.
    std::optional<std::string> result;
    // 0o100755 or 0o100644 by the working file's execute bits; absent when it was not read.
    std::optional<std::uint32_t> file_mode;
    ConflictLineEnding line_ending = ConflictLineEnding::none;
    // What the working path held when the document was loaded, as `working_file_hash` gives it;
    // a resolution of the file carries it back.
    std::optional<std::string> working_file_hash;
    bool operator==(const ConflictDocument&) const = default;
};

// The most the editor reads of a stage or the working file, and writes back.
inline constexpr std::uint64_t content_limit = 4194304;
// The most of git's stage listing that is read for one path.
inline constexpr std::uint64_t stage_listing_limit = 1048576;

// Parses one record without its terminating NUL.
Result<StageEntry> parse_stage_entry(std::string_view record);

// The records of "git ls-files --stage -z" (or "-u") output that belong to exactly `path`; the
// pathspec also matches files inside a folder of that name, which are left out.
Result<std::vector<StageEntry>> parse_stage_listing(std::string_view output, std::string_view path);

// The line endings the content uses; a line feed after a carriage return counts as CRLF.
ConflictLineEnding line_ending_of(std::string_view content);

// Loads the stages and the working file of `relative` (already validated) for `entry`. A file
// the editor cannot handle is described by its availability, not refused.
Result<ConflictDocument> load_conflict_document(const command::GitCommandRunner& runner,
                                                const std::filesystem::path& root,
                                                const std::filesystem::path& relative,
                                                const ConflictFile& entry);

// What the working path holds, taken without following a link: git's mode and object id of a
// regular file's bytes (unfiltered, read by git in bounded chunks) or of a link's target; a fixed
// text for a folder or another kind of file; nothing when the path holds nothing.
Result<std::optional<std::string>> working_file_hash(const command::GitCommandRunner& runner,
                                                     const std::filesystem::path& root,
                                                     const std::filesystem::path& file);

// The edited text with the line endings of the working file; mixed or no line endings leave it
// as it is.
Result<std::string> convert_line_endings(std::string_view text, ConflictLineEnding ending);

// Replaces the regular working file with `bytes` safely, keeping its permission bits.
Result<void> write_conflict_result(const std::filesystem::path& root,
                                   const std::filesystem::path& relative, std::string_view bytes);

}  // namespace corvane::core::conflict_document
