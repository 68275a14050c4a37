/*
 * Answers two questions about a conflicted path by comparing its working file with what git can
 * reproduce. Both entry points read the file through read_working and take the marker length from
 * marker_size. is_as_written tries the cheap comparisons with stages 2 and 3 first, and rebuilds
 * the whole merge in a scratch folder only when neither matches; markers_remain just scans lines.
 * Neither one writes to the working file. A failing git command or file access comes back as the
 * error of the Result, so it is not mistaken for false.
 */
#include "operations/conflict_checks.h"

#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "changes/conflict_document.h"
#include "changes/conflict_file.h"
#include "repository/discovery.h"
#include "repository/repository.h"

namespace corvane::core::conflict_checks {

namespace {

constexpr std::size_t default_marker_size = 7;

// Accepts a run of exactly the given size. With size 7, "<<<<<<< ours" and "=======" followed by
// '\r' pass, while eight '=' fail because the eighth character is neither a space nor '\r'. The
// line must come without its line feed, and the size must be at least 1: with 0, an empty line
// would get as far as front().
bool is_marker_line(std::string_view line, std::size_t size) {
    if (line.size() < size) {
        return false;
    }
    const char first = line.front();
    if (first != '<' && first != '=' && first != '>' && first != '|') {
        return false;
    }
    for (std::size_t index = 1; index < size; ++index) {
        if (line[index] != first) {
            return false;
        }
    }
    return line.size() == size || line[size] == ' ' || line[size] == '\r';
}

// The lines of a text without their line feeds; a marker line keeps only its marker, so that
// two renderings of one conflict compare equal whatever names label the sides.
std::vector<std::string_view> lines_without_labels(std::string_view text, std::size_t size) {
    // These are views into the caller's text, so that text must outlive the returned vector.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (is_marker_line(line, size)) {
            // The cut also drops a '\r' after the marker, while ordinary lines keep theirs.
            line = line.substr(0, size);
        }
        lines.push_back(line);
        // Nothing is added after a final line feed: "a\n" and "a" both give the single line "a".
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// A conflict marker line of the path's own size; git's attribute is read, not guessed.
Result<std::size_t> marker_size(const repository::Repository& repository, std::string_view path) {
    Result<command::CommandOutput> listed = repository.runner().run(
        command::Initiator::automatic, repository.root_path(),
        {"check-attr", "-z", "conflict-marker-size", "--", std::string(path)}, std::nullopt, true,
        {0});
    if (!listed) {
        return std::unexpected(listed.error());
    }
    // path NUL attribute NUL value NUL
    std::vector<std::string_view> fields;
    std::string_view rest = listed->stdout_bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        fields.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // Anything but a plain number from 1 to 1023 falls through to the default. "unspecified",
    // which git prints when no attribute is set, does not parse; "12x" parses as 12 but stops
    // before the end of the value. Keeping 0 out is what is_marker_line relies on.
    if (fields.size() >= 3) {
        std::size_t size = 0;
        const std::string_view value = fields[2];
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
        if (error == std::errc() && end == value.data() + value.size() && size > 0 && size < 1024) {
            return size;
        }
    }
    return default_marker_size;
}

// A stage's content when it is a regular file the core may read whole.
Result<std::optional<std::string>> stage_content(const repository::Repository& repository,
                                                 const conflict_document::StageEntry& entry) {
    // Only these two modes, plain and executable files, have text to compare. A symbolic link or a
    // submodule gives an empty optional, which callers must tell apart from an error.
    if (entry.mode != 0100644 && entry.mode != 0100755) {
        return std::optional<std::string>();
    }
    // The size is asked for first, so that a blob above the limit is never loaded into memory.
    Result<command::CommandOutput> size =
        repository.runner().run(command::Initiator::automatic, repository.root_path(),
                                {"cat-file", "-s", entry.oid}, std::nullopt, true, {0});
    if (!size) {
        return std::unexpected(size.error());
    }
    std::uint64_t bytes = 0;
    const std::string& digits = size->stdout_bytes;
    // Parsing stops at the line feed that git prints after the digits.
    std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    if (bytes > conflict_file::size_limit) {
        return std::optional<std::string>();
    }
    Result<command::CommandOutput> blob =
        repository.runner().run(command::Initiator::automatic, repository.root_path(),
                                {"cat-file", "blob", entry.oid}, std::nullopt, true, {0});
    if (!blob) {
        return std::unexpected(blob.error());
    }
    return std::optional<std::string>(std::move(blob->stdout_bytes));
}

// A private folder inside the git directory, removed with everything in it.
class ScratchFolder {
  public:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    // The destructor deletes the folder, so a copy would delete it while the other object still
    // uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        // Passing an error code keeps a filesystem error from being thrown out of the destructor;
        // a folder that can't be removed is left behind silently.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// The path has to pass validate_relative_path before it is turned into a location on disk, and the
// read is bounded by the same limit that stage_content applies to blobs.
Result<conflict_file::WorkingFileRead> read_working(const repository::Repository& repository,
                                                    std::string_view path) {
    Result<std::filesystem::path> relative = repository::validate_relative_path(path);
    if (!relative) {
        return std::unexpected(relative.error());
    }
    Result<std::filesystem::path> file =
        conflict_file::working_file(repository.root_path(), *relative);
    if (!file) {
        return std::unexpected(file.error());
    }
    return conflict_file::read_working_file(*file, conflict_file::size_limit);
}

}  // namespace

Result<bool> is_as_written(const repository::Repository& repository, std::string_view path) {
    Result<conflict_file::WorkingFileRead> working = read_working(repository, path);
    if (!working) {
        return std::unexpected(working.error());
    }
    if (working->type == conflict_file::WorkingFileRead::Type::missing) {
        return true;
    }
    if (working->type != conflict_file::WorkingFileRead::Type::regular || working->truncated) {
        return false;
    }
    Result<command::CommandOutput> listed = repository.runner().run(
        command::Initiator::automatic, repository.root_path(),
        {"ls-files", "-u", "-z", "--", std::string(path)}, std::nullopt, true, {0});
    if (!listed) {
        return std::unexpected(listed.error());
    }
    Result<std::vector<conflict_document::StageEntry>> entries =
        conflict_document::parse_stage_listing(listed->stdout_bytes, path);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    // Keyed by git's stage number: 1 is the base, 2 ours, 3 theirs. A missing key means that the
    // index has no such stage; a key with an empty optional means that the stage exists but can't
    // be compared as text.
    std::map<std::uint8_t, std::optional<std::string>> stages;
    for (const conflict_document::StageEntry& entry : *entries) {
        Result<std::optional<std::string>> content = stage_content(repository, entry);
        if (!content) {
            return std::unexpected(content.error());
        }
        stages[entry.stage] = std::move(*content);
    }
    // Git leaves one side's version whole when, for instance, the other side deleted the file.
    // This match needs no merge.
    for (const std::uint8_t side : {2, 3}) {
        const auto stage = stages.find(side);
        if (stage != stages.end() && stage->second && *stage->second == working->content) {
            return true;
        }
    }
    // A merge with markers takes two sides. With one of them absent or not comparable, the check
    // above was the last chance of a match.
    const auto ours = stages.find(2);
    const auto theirs = stages.find(3);
    if (ours == stages.end() || theirs == stages.end() || !ours->second || !theirs->second) {
        return false;
    }
    Result<std::size_t> size = marker_size(repository, path);
    if (!size) {
        return std::unexpected(size.error());
    }
    std::string pattern = (repository.git_dir() / "corvane-check-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    // Created only once the folder exists; from here on, each return removes it.
    const ScratchFolder scratch{std::filesystem::path(pattern)};
    // With -p the merge goes to standard output instead of over the first input file. The labels
    // are arbitrary, since the comparison strips them.
    std::vector<std::string> arguments = {
        "merge-file", "-p",    "--marker-size=" + std::to_string(*size), "-L", "ours", "-L", "base",
        "-L",         "theirs"};
    // merge-file expects the current file, the base, then the other file, hence 2, 1, 3. When both
    // sides added the path there is no stage 1, and an empty file stands in as the base.
    for (const std::uint8_t number : {2, 1, 3}) {
        const auto stage = stages.find(number);
        std::string content;
        if (stage != stages.end()) {
            if (!stage->second) {
                return false;
            }
            content = *stage->second;
        }
        const std::filesystem::path file = scratch.path() / std::to_string(number);
        if (Result<void> written = conflict_file::write_atomically(file, content); !written) {
            return std::unexpected(written.error());
        }
        arguments.push_back(file.string());
    }
    // git merge-file exits with the number of conflicts it left.
    std::vector<std::int32_t> accepted;
    // Three conflicts give exit code 3, for example. Git caps the count at 127 and exits with a
    // higher code on an error of its own, so the range ends there.
    for (std::int32_t code = 0; code < 128; ++code) {
        accepted.push_back(code);
    }
    Result<command::CommandOutput> merged =
        repository.runner().run(command::Initiator::automatic, repository.root_path(),
                                std::move(arguments), std::nullopt, true, std::move(accepted));
    if (!merged) {
        return std::unexpected(merged.error());
    }
    // Only marker labels are ignored; one edited ordinary line makes the result false.
    return lines_without_labels(merged->stdout_bytes, *size) ==
           lines_without_labels(working->content, *size);
}

Result<bool> markers_remain(const repository::Repository& repository, std::string_view path) {
    Result<conflict_file::WorkingFileRead> working = read_working(repository, path);
    if (!working) {
        return std::unexpected(working.error());
    }
    // A missing file or a link has no lines to scan and so counts as free of markers.
    if (working->type != conflict_file::WorkingFileRead::Type::regular) {
        return false;
    }
    Result<std::size_t> size = marker_size(repository, path);
    if (!size) {
        return std::unexpected(size.error());
    }
    std::string_view text = working->content;
    while (!text.empty()) {
        // On a last line without a line feed, end is npos and substr takes the rest, so that line
        // is checked too.
        const std::size_t end = text.find('\n');
        if (is_marker_line(text.substr(0, end), *size)) {
            return true;
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return false;
}

}  // namespace corvane::core::conflict_checks
