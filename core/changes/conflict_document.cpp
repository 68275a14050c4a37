/*
 * Builds the editor's snapshot of one conflicted file and turns the edited text back into bytes on
 * disk. Loading lists the path's index stages, fetches the blob of each regular-file stage, then
 * hashes and reads the working file, and last picks an availability from what was gathered. Git
 * and I/O failures end the load with an error, while content that cannot be edited still yields a
 * document. Reads of git output and of the working file are bounded, and a cut one is marked as
 * truncated instead of failing. Line ending conversion and the final write are separate steps that
 * share no state with the load.
 */
#include "changes/conflict_document.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "changes/conflict_file.h"
#include "git/command_stream.h"

namespace corvane::core::conflict_document {
namespace {

constexpr std::uint32_t regular_mode = 0100644;
constexpr std::uint32_t executable_mode = 0100755;

GitCoreError malformed() {
    return GitCoreError::InvalidConflict{"Git returned malformed conflict stage data"};
}

// Spelled out as ranges so that the result does not depend on the locale and a negative char is
// harmless.
bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Links (120000) and submodules (160000) fail this test, so their objects are not fetched as text
// and the document becomes unsupported_file_type.
bool is_file_mode(std::uint32_t mode) {
    return mode == regular_mode || mode == executable_mode;
}

// Gives at most `limit` bytes of the command's output. Output that was cut is not an error here,
// so each caller has to look at `truncated`.
Result<command::StreamPrefix> read_output(const command::GitCommandRunner& runner,
                                          const std::filesystem::path& root,
                                          std::vector<std::string> arguments, std::uint64_t limit) {
    Result<command::GitCommandStream> stream =
        runner.stream(command::Initiator::automatic, root, std::move(arguments), {0});
    if (!stream) {
        return std::unexpected(stream.error());
    }
    return stream->read_prefix(limit);
}

}  // namespace

// Takes a record such as "100644 <oid> 2", a tab and the path. Fields are checked from left to
// right, so the error describes the first bad one. The path after the tab is not looked at;
// parse_stage_listing compares it.
Result<StageEntry> parse_stage_entry(std::string_view record) {
    // The first tab ends the header; later ones can only belong to the path.
    const std::size_t tab = record.find('\t');
    if (tab == std::string_view::npos) {
        return std::unexpected(malformed());
    }
    std::vector<std::string_view> pieces;
    std::string_view header = record.substr(0, tab);
    while (!header.empty()) {
        const std::size_t space = header.find(' ');
        // Without a further space, `space` is npos and the piece is the whole rest; the header
        // then becomes empty and ends the loop. Empty pieces between repeated spaces are dropped.
        const std::string_view piece = header.substr(0, space);
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        header = space == std::string_view::npos ? std::string_view() : header.substr(space + 1);
    }
    StageEntry entry;
    if (pieces.empty()) {
        return std::unexpected(malformed());
    }
    const std::string_view mode = pieces[0];
    // Git prints the mode in octal: "100644" read in base 8 equals regular_mode, which base 10
    // would not. Checking the end pointer refuses trailing characters, as in "10064x".
    if (const auto parsed = std::from_chars(mode.data(), mode.data() + mode.size(), entry.mode, 8);
        parsed.ec != std::errc() || parsed.ptr != mode.data() + mode.size()) {
        return std::unexpected(malformed());
    }
    if (pieces.size() < 2) {
        return std::unexpected(malformed());
    }
    const std::string_view oid = pieces[1];
    // Only the characters are checked, not the length, so SHA-1 ids of 40 digits and SHA-256 ids
    // of 64 both pass.
    for (const char c : oid) {
        if (!is_hex_digit(c)) {
            return std::unexpected<GitCoreError>(
                GitCoreError::InvalidConflict{"Git returned an invalid conflict blob OID"});
        }
    }
    entry.oid = std::string(oid);
    if (pieces.size() < 3) {
        return std::unexpected(malformed());
    }
    const std::string_view stage = pieces[2];
    std::uint64_t number = 0;
    const auto parsed = std::from_chars(stage.data(), stage.data() + stage.size(), number);
    // On overflow from_chars still moves past all the digits, so a number that is too long gets
    // through here and is reported below as an invalid stage, while "2x" is malformed.
    if (parsed.ptr != stage.data() + stage.size() ||
        (parsed.ec != std::errc() && parsed.ec != std::errc::result_out_of_range)) {
        return std::unexpected(malformed());
    }
    if (parsed.ec == std::errc::result_out_of_range || number >= 256) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidConflict{"Git returned an invalid conflict stage"});
    }
    // Stages 0 and 4 to 255 are malformed, as is a fourth field; 256 and above were refused just
    // before with their own message. The range 1 to 3 is what lets load_conflict_document use the
    // stage as an array index unchecked.
    if (pieces.size() > 3 || number < 1 || number > 3) {
        return std::unexpected(malformed());
    }
    entry.stage = static_cast<std::uint8_t>(number);
    return entry;
}

// One bad record of the path fails the whole listing, so a caller never works with part of the
// stages. Empty output gives an empty list.
Result<std::vector<StageEntry>> parse_stage_listing(std::string_view output,
                                                    std::string_view path) {
    std::vector<StageEntry> entries;
    std::size_t start = 0;
    while (start < output.size()) {
        // A last record without its NUL runs to the end of the output; `start` then becomes size +
        // 1, which also ends the loop.
        std::size_t end = output.find('\0', start);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        const std::string_view record = output.substr(start, end - start);
        start = end + 1;
        if (record.empty()) {
            continue;
        }
        // Another path's record is skipped before it is parsed. A record without a tab has no path
        // to compare, so it goes on to parse_stage_entry and is refused there.
        if (const std::size_t tab = record.find('\t');
            tab != std::string_view::npos && record.substr(tab + 1) != path) {
            continue;
        }
        Result<StageEntry> entry = parse_stage_entry(record);
        if (!entry) {
            return std::unexpected(entry.error());
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// Only line feeds are looked at, so a lone carriage return counts as no line ending. "a\r\nb\n"
// has one of each kind and gives mixed.
ConflictLineEnding line_ending_of(std::string_view content) {
    bool lf = false;
    bool crlf = false;
    for (std::size_t at = content.find('\n'); at != std::string_view::npos;
         at = content.find('\n', at + 1)) {
        if (at > 0 && content[at - 1] == '\r') {
            crlf = true;
        } else {
            lf = true;
        }
    }
    if (lf && crlf) {
        return ConflictLineEnding::mixed;
    }
    if (crlf) {
        return ConflictLineEnding::crlf;
    }
    return lf ? ConflictLineEnding::lf : ConflictLineEnding::none;
}

Result<ConflictDocument> load_conflict_document(const command::GitCommandRunner& runner,
                                                const std::filesystem::path& root,
                                                const std::filesystem::path& relative,
                                                const ConflictFile& entry) {
    const std::string path = relative.string();
    // With -z git prints paths unquoted, so they can be compared byte for byte with `path`; "--"
    // keeps a path that starts with a dash from being taken as an option.
    Result<command::StreamPrefix> listing =
        read_output(runner, root, {"ls-files", "--stage", "-z", "--", path}, stage_listing_limit);
    if (!listing) {
        return std::unexpected(listing.error());
    }
    // A cut listing could lack a stage or end in half a record, so it is refused before parsing.
    if (listing->truncated) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidConflict{"the conflict index metadata is unexpectedly large"});
    }
    Result<std::vector<StageEntry>> entries = parse_stage_listing(listing->bytes, path);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    // The first `content_limit` bytes of each stage's blob, by stage number; a later entry of
    // a stage replaces an earlier one.
    std::array<std::optional<command::StreamPrefix>, 4> blobs;
    for (const StageEntry& stage : *entries) {
        // Clears what an earlier entry of the stage left, in case this one is not a regular file
        // and loads nothing. Slot 0 stays empty, since the parser lets no stage 0 through.
        blobs[stage.stage].reset();
        if (is_file_mode(stage.mode)) {
            Result<command::StreamPrefix> blob =
                read_output(runner, root, {"cat-file", "blob", stage.oid}, content_limit);
            if (!blob) {
                return std::unexpected(blob.error());
            }
            blobs[stage.stage] = std::move(*blob);
        }
    }

    Result<std::filesystem::path> file = conflict_file::working_file(root, relative);
    if (!file) {
        return std::unexpected(file.error());
    }
    // Taken before the read: a change in between then makes a resolution refuse, never act on
    // content the user was not shown.
    Result<std::optional<std::string>> hash = working_file_hash(runner, root, *file);
    if (!hash) {
        return std::unexpected(hash.error());
    }
    Result<conflict_file::WorkingFileRead> working =
        conflict_file::read_working_file(*file, content_limit);
    if (!working) {
        return std::unexpected(working.error());
    }
    using Type = conflict_file::WorkingFileRead::Type;
    const bool regular = working->type == Type::regular;

    // These point into `working` and `blobs`, so neither may be changed or moved from until the
    // last use of `any`.
    std::vector<const std::string*> contents;
    bool truncated = false;
    if (regular) {
        contents.push_back(&working->content);
        truncated = working->truncated;
    }
    for (const std::optional<command::StreamPrefix>& blob : blobs) {
        if (blob) {
            contents.push_back(&blob->bytes);
            truncated = truncated || blob->truncated;
        }
    }
    const auto any = [&](auto predicate) {
        for (const std::string* content : contents) {
            if (predicate(*content)) {
                return true;
            }
        }
        return false;
    };

    using enum ConflictEditorAvailability;
    ConflictDocument document;
    document.path = entry.path;
    document.display_path = entry.display_path;
    document.kind = entry.kind;
    document.working_file_hash = std::move(*hash);
    // The first matching reason wins, so the order matters. Size comes before the content checks
    // because a cut can split a UTF-8 character, which would make a large valid file look like
    // invalid_utf8. NUL is itself valid UTF-8, so binary content needs its own check.
    if (entry.kind != ConflictKind::both_added && entry.kind != ConflictKind::both_modified) {
        document.availability = unsupported_conflict_kind;
    } else if (std::any_of(entries->begin(), entries->end(),
                           [](const StageEntry& stage) { return !is_file_mode(stage.mode); })) {
        document.availability = unsupported_file_type;
    } else if (working->type == Type::missing) {
        document.availability = missing_working_file;
    } else if (!regular) {
        document.availability = unsupported_file_type;
    } else if (truncated) {
        document.availability = too_large;
    } else if (any([](const std::string& content) {
                   return content.find('\0') != std::string::npos;
               })) {
        document.availability = binary;
    } else if (any([](const std::string& content) { return !text::is_valid_utf8(content); })) {
        document.availability = invalid_utf8;
    }

    // The texts are filled in whatever the availability is: in a too_large document a stage may be
    // just the beginning of its blob.
    const auto text_of =
        [](const std::optional<command::StreamPrefix>& blob) -> std::optional<std::string> {
        if (blob && text::is_valid_utf8(blob->bytes)) {
            return blob->bytes;
        }
        return std::nullopt;
    };
    document.base = text_of(blobs[1]);
    document.ours = text_of(blobs[2]);
    document.theirs = text_of(blobs[3]);
    if (regular) {
        // One execute bit is enough: permissions 0744 give 0100755.
        document.file_mode = (working->permissions & 0111) != 0 ? executable_mode : regular_mode;
        // Has to run before the content is moved into `result`.
        document.line_ending = line_ending_of(working->content);
        if (text::is_valid_utf8(working->content)) {
            document.result = std::move(working->content);
        }
    }
    return document;
}

// The value is the mode, a space and the object id. With the mode in it, a changed execute bit
// gives a new value even when the bytes are the same, and a link never equals a regular file that
// contains its target.
Result<std::optional<std::string>> working_file_hash(const command::GitCommandRunner& runner,
                                                     const std::filesystem::path& root,
                                                     const std::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        // ENOTDIR means that a folder on the way is now a file, so nothing can exist at this path
        // either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::optional<std::string>();
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    std::vector<std::string> arguments = {"hash-object", "--no-filters"};
    std::optional<std::string> input;
    std::string mode;
    if (S_ISREG(status.st_mode)) {
        mode = (status.st_mode & 0111) != 0 ? "100755" : "100644";
        arguments.insert(arguments.end(), {"--", file.string()});
    } else if (S_ISLNK(status.st_mode)) {
        // Git keeps a link as a blob of its target.
        mode = "120000";
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(file, error);
        if (error) {
            return std::unexpected(GitCoreError::io(error));
        }
        // Given the path, hash-object would open the link and hash the file it points to, so the
        // target goes in as input.
        arguments.emplace_back("--stdin");
        input = target.string();
    } else {
        // A folder (a submodule's checkout) is changed by no resolution.
        return std::optional<std::string>(S_ISDIR(status.st_mode) ? "040000" : "other");
    }
    Result<command::CommandOutput> hashed = runner.run(
        command::Initiator::automatic, root, std::move(arguments), std::move(input), true, {0});
    if (!hashed) {
        return std::unexpected(hashed.error());
    }
    // Git ends the id with a line feed; it is removed so that two values can be compared directly.
    return std::optional<std::string>(mode + " " +
                                      std::string(text::trim_line_ends(hashed->stdout_bytes)));
}

// Input may mix both endings: the carriage return of each CRLF is dropped, then each line feed is
// written as the wanted ending. "a\r\nb\n" becomes "a\nb\n" for lf and "a\r\nb\r\n" for crlf. A
// carriage return not followed by a line feed is kept.
Result<std::string> convert_line_endings(std::string_view text, ConflictLineEnding ending) {
    std::string converted;
    if (ending == ConflictLineEnding::lf || ending == ConflictLineEnding::crlf) {
        const std::string_view line_end = ending == ConflictLineEnding::lf ? "\n" : "\r\n";
        converted.reserve(text.size());
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                continue;
            }
            if (text[at] == '\n') {
                converted += line_end;
            } else {
                converted += text[at];
            }
        }
    } else {
        converted = text;
    }
    // Measured after the conversion, since crlf adds a byte for each bare line feed: a text of
    // exactly content_limit bytes with one such line feed is refused.
    if (converted.size() > content_limit) {
        return std::unexpected<GitCoreError>(GitCoreError::ConflictFileTooLarge{content_limit});
    }
    return converted;
}

// Checks the path anew, because the folders and the file may have changed since the document was
// loaded.
Result<void> write_conflict_result(const std::filesystem::path& root,
                                   const std::filesystem::path& relative, std::string_view bytes) {
    Result<std::filesystem::path> file = conflict_file::working_file(root, relative);
    if (!file) {
        return std::unexpected(file.error());
    }
    struct stat status {};
    // A missing file is an error here, although write_atomically by itself would create it. lstat
    // looks at a link itself, so a link fails the regular file check below.
    if (::lstat(file->c_str(), &status) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidConflict{"the conflict result is no longer a regular file"});
    }
    return conflict_file::write_atomically(*file, bytes);
}

}  // namespace corvane::core::conflict_document
