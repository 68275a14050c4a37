/*
 * Turns a selection of untracked files into rules for the root .gitignore and replaces that file
 * only if it is still what the caller last read. check_selection compares the selected paths with
 * git's own listing, build_ignore_patterns makes one pattern per distinct rule, and
 * merge_ignore_rules puts the missing ones at the end of the content that read_root_gitignore
 * returned. replace_root_gitignore takes that same snapshot as its expected state and reads the
 * file again before it swaps the new one in. A selected path that git does not list as untracked,
 * or a .gitignore that differs, ends in StaleIgnorePreview.
 */
#include "changes/ignore.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "base/bounded_read.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "changes/file_discard.h"
#include "changes/index_repair.h"
#include "git/command_stream.h"

namespace corvane::core::ignore {
namespace {

using unique_fd::UniqueFd;

// Keeps each listing's arguments well below the system's limit; ls-files cannot read its
// pathspecs from standard input.
constexpr std::size_t argument_budget = 65536;

GitCoreError invalid(std::string detail) {
    return GitCoreError::InvalidIgnore{std::move(detail)};
}

GitCoreError stale() {
    return GitCoreError::StaleIgnorePreview{};
}

const char* const unusable_path = "Use normal relative paths without Git metadata or line breaks";

// Folds only A to Z and leaves other bytes alone, whatever the locale, so .GIT counts as .git on
// case-sensitive file systems too.
bool equals_ignoring_ascii_case(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

Result<std::string> pattern_of(std::string_view path, IgnoreRuleKind kind) {
    const std::size_t slash = path.rfind('/');
    switch (kind) {
        case IgnoreRuleKind::exact_paths:
            return "/" + escape_pattern(path);
        case IgnoreRuleKind::extensions: {
            const std::string_view name =
                slash == std::string_view::npos ? path : path.substr(slash + 1);
            const std::size_t dot = name.rfind('.');
            // A dot at the start or the end of the name gives no extension, so .env is refused,
            // while a.tar.gz yields *.gz from its last dot.
            if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
                return std::unexpected(invalid("Every selected file must have an extension"));
            }
            return "*." + escape_pattern(name.substr(dot + 1));
        }
        case IgnoreRuleKind::containing_directories:
            if (slash == std::string_view::npos) {
                return std::unexpected(
                    invalid("Root-level files have no containing directory rule"));
            }
            return "/" + escape_pattern(path.substr(0, slash)) + "/";
    }
    return std::unexpected(invalid("Unknown ignore rule kind"));
}

// The lines of a .gitignore as git reads them: cut at LF, a CR before the LF (or ending the
// last line) not part of the line.
std::vector<std::string_view> gitignore_lines(std::string_view content) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        const bool terminated = end != std::string_view::npos;
        if (!terminated) {
            end = content.size();
        }
        std::string_view line = content.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

Result<std::string> validate_ignore_path(std::string_view path) {
    if (!text::is_valid_utf8(path)) {
        return std::unexpected(invalid("Ignore rules require a UTF-8 path"));
    }
    // The length is passed with the literal because its first character is NUL; as a plain C
    // string it would look empty. Line breaks are refused because a rule takes exactly one line.
    if (path.empty() || path.size() > max_path_bytes ||
        path.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) {
        return std::unexpected(invalid(unusable_path));
    }
    // The loop also runs when start equals the size, so the empty component after a trailing slash
    // is seen: for a/ the second round starts at 2, the size, and refuses the path.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." ||
            equals_ignoring_ascii_case(component, ".git")) {
            return std::unexpected(invalid(unusable_path));
        }
        start = end + 1;
    }
    if (equals_ignoring_ascii_case(path, ".gitignore")) {
        return std::unexpected(invalid("The root .gitignore cannot ignore itself"));
    }
    return std::string(path);
}

std::string escape_pattern(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (std::string_view(" !#*?[\\]").find(c) != std::string_view::npos) {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    return escaped;
}

Result<std::vector<std::string>> build_ignore_patterns(const std::vector<std::string>& paths,
                                                       IgnoreRuleKind kind) {
    if (paths.empty() || paths.size() > max_selected_paths) {
        return std::unexpected(invalid("Select between 1 and 1,000 untracked files"));
    }
    std::vector<std::string> patterns;
    std::set<std::string> seen;
    std::size_t total = 0;
    for (const std::string& path : paths) {
        Result<std::string> valid = validate_ignore_path(path);
        if (!valid) {
            return std::unexpected(valid.error());
        }
        Result<std::string> pattern = pattern_of(*valid, kind);
        if (!pattern) {
            return std::unexpected(pattern.error());
        }
        // Different files can give the same rule, as a.log and b.log both give *.log. Only the
        // first is kept and counted towards the limit, and the patterns keep the order of the
        // selection.
        if (seen.insert(*pattern).second) {
            total += pattern->size();
            patterns.push_back(std::move(*pattern));
        }
    }
    if (total > max_pattern_bytes) {
        return std::unexpected(invalid("Generated rules exceed the preview limit"));
    }
    return patterns;
}

Result<GitignoreSnapshot> read_root_gitignore(const std::filesystem::path& root) {
    const std::filesystem::path file = root / ".gitignore";
    struct stat link_status {};
    if (::lstat(file.c_str(), &link_status) != 0) {
        if (errno == ENOENT) {
            return GitignoreSnapshot{};
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (!S_ISREG(link_status.st_mode) ||
        static_cast<std::uint64_t>(link_status.st_size) > max_gitignore_bytes) {
        return std::unexpected(invalid(".gitignore must be a regular file no larger than 1 MiB"));
    }
    // The entry can change between lstat and open. O_NOFOLLOW fails on a link, and O_NONBLOCK
    // keeps a FIFO put there from holding up the open until a writer comes.
    const UniqueFd fd(
        ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (!S_ISREG(status.st_mode) || status.st_dev != link_status.st_dev ||
        status.st_ino != link_status.st_ino) {
        return std::unexpected(stale());
    }
    Result<std::string> content = bounded_read::read_up_to(fd.get(), max_gitignore_bytes);
    if (!content) {
        return std::unexpected(content.error());
    }
    // The mask 0x8FFF keeps the regular-file bit 0x8000 and the twelve permission bits: mode
    // 0100644 is 0x81A4 and stays so.
    GitignoreSnapshot snapshot{true, status.st_dev, status.st_ino,
                               static_cast<std::uint32_t>(status.st_mode & 0x8FFF),
                               std::move(*content)};
    if (snapshot.content.size() > max_gitignore_bytes ||
        snapshot.content.find('\0') != std::string::npos) {
        return std::unexpected(invalid(".gitignore must be text no larger than 1 MiB"));
    }
    return snapshot;
}

Result<std::string> merge_ignore_rules(const GitignoreSnapshot& snapshot,
                                       const std::vector<std::string>& patterns) {
    const std::string& content = snapshot.content;
    const std::vector<std::string_view> lines = gitignore_lines(content);
    std::optional<std::size_t> last_negation;
    for (std::size_t number = 0; number < lines.size(); ++number) {
        if (lines[number].starts_with('!')) {
            last_negation = number;
        }
    }
    std::vector<std::string_view> appended;
    for (const std::string& pattern : patterns) {
        std::optional<std::size_t> last_occurrence;
        for (std::size_t number = 0; number < lines.size(); ++number) {
            if (lines[number] == pattern) {
                last_occurrence = number;
            }
        }
        // In git the last matching rule wins, so a pattern above a later ! line may be undone by
        // it. With the lines *.log and !keep.log, the pattern *.log last occurs at 0, before the
        // negation at 1, and is added again at the end. In the reverse order it already has the
        // last word and is left out. The test does not ask whether the negation concerns the same
        // files.
        if (!last_occurrence || (last_negation && *last_occurrence < *last_negation)) {
            appended.push_back(pattern);
        }
    }
    if (appended.empty()) {
        return content;
    }
    // One CRLF anywhere makes the added lines end in CRLF; an empty or new file gets LF.
    const std::string_view ending = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string merged = content;
    if (merged.ends_with('\r')) {
        // The last line already ends in its CR: only the LF is missing. A whole line ending
        // after it would make git read the CR as part of the user's last rule.
        merged.push_back('\n');
    } else if (!merged.empty() && !merged.ends_with('\n')) {
        // Without this break the first new pattern would join the user's last rule: build and /a
        // would become build/a.
        merged.append(ending);
    }
    for (const std::string_view pattern : appended) {
        merged.append(pattern);
        merged.append(ending);
    }
    if (merged.size() > max_gitignore_bytes) {
        return std::unexpected(invalid("The resulting .gitignore exceeds 1 MiB"));
    }
    return merged;
}

bool preparation_expired(std::chrono::steady_clock::time_point prepared_at,
                         std::chrono::steady_clock::time_point now) {
    return now - prepared_at > preparation_lifetime;
}

Result<std::string> list_untracked(const command::GitCommandRunner& runner,
                                   const std::filesystem::path& root,
                                   const std::vector<std::string>& paths,
                                   const std::shared_ptr<status_request::StatusRequest>& request) {
    if (Result<void> live = request->check(); !live) {
        return std::unexpected(live.error());
    }
    const command::GitCommandRunner isolated = runner.isolated_logged();
    std::string listing;
    for (const std::vector<std::string>& batch :
         file_discard::path_batches(paths, argument_budget)) {
        // --others leaves out tracked files and --exclude-standard those already ignored.
        // check_selection finds such a path missing from the listing and reports the selection as
        // stale.
        std::vector<std::string> arguments{"ls-files", "--others", "--exclude-standard", "-z",
                                           "--"};
        arguments.insert(arguments.end(), batch.begin(), batch.end());
        Result<command::GitCommandStream> stream = isolated.stream_requested(
            command::Initiator::automatic, root, std::move(arguments), {0}, request);
        // A cancel may stop git at any point; it then wins over whatever the run reports.
        if (request->is_cancelled()) {
            return std::unexpected(request->check().error());
        }
        if (!stream) {
            return std::unexpected(stream.error());
        }
        // Asks for one byte more than the room left, so that an overrun shows without reading all
        // of it. After 1,000 bytes the next batch may bring the limit minus 999. The subtraction
        // cannot wrap, because a listing above the limit has already returned.
        Result<command::StreamPrefix> prefix =
            stream->read_prefix(max_listing_bytes + 1 - listing.size());
        if (request->is_cancelled()) {
            return std::unexpected(request->check().error());
        }
        if (!prefix) {
            return std::unexpected(prefix.error());
        }
        listing.append(prefix->bytes);
        if (prefix->truncated || listing.size() > max_listing_bytes) {
            return std::unexpected(invalid("Selected paths exceed the 1 MiB preview limit"));
        }
    }
    return listing;
}

Result<void> check_selection(const command::GitCommandRunner& runner,
                             const std::filesystem::path& root,
                             const std::vector<std::string>& paths,
                             const std::shared_ptr<status_request::StatusRequest>& request) {
    for (const std::string& path : paths) {
        if (Result<std::string> valid = validate_ignore_path(path); !valid) {
            return std::unexpected(valid.error());
        }
        // Checks each parent on the way, because a single lstat of the full path would follow
        // links in all but the last component.
        std::filesystem::path current = root;
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t end = path.find('/', start);
            const bool last = end == std::string::npos;
            if (last) {
                end = path.size();
            }
            current /= path.substr(start, end - start);
            struct stat status {};
            if (::lstat(current.c_str(), &status) != 0) {
                return std::unexpected(GitCoreError::io_errno(errno));
            }
            if (!last && !S_ISDIR(status.st_mode)) {
                return std::unexpected(invalid("Ignore cannot traverse symbolic links"));
            }
            if (last && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
                return std::unexpected(invalid("Select untracked files, not nested repositories"));
            }
            start = end + 1;
        }
    }
    Result<std::string> listing = list_untracked(runner, root, paths, request);
    if (!listing) {
        return std::unexpected(listing.error());
    }
    std::set<std::string_view> untracked;
    for (std::size_t start = 0; start < listing->size();) {
        std::size_t end = listing->find('\0', start);
        if (end == std::string::npos) {
            end = listing->size();
        }
        untracked.insert(std::string_view(*listing).substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& path : paths) {
        if (!untracked.contains(path)) {
            return std::unexpected(stale());
        }
    }
    return {};
}

// Writes the new content to a temporary file, compares the current file with the expected one just
// before the swap, then swaps by name, so readers see the old file or the new one and not a
// half-written one.
Result<void> replace_root_gitignore(const std::filesystem::path& root,
                                    const GitignoreSnapshot& expected, std::string_view content) {
    const std::filesystem::path target = root / ".gitignore";
    // The temporary file lies in the root itself because rename and link work only within one file
    // system. mkostemp writes the chosen name into this string, which the later calls use.
    std::string name = (root / ".corvane-ignore-XXXXXX").string();
    // Created 0600 without following anything at the name; its final bits are set below.
    const UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    // Callers build the error from errno before this runs, so the unlink cannot overwrite the code
    // they report.
    const auto discard = [&](GitCoreError error) -> Result<void> {
        ::unlink(name.c_str());
        return std::unexpected(std::move(error));
    };
    // fchmod ignores the umask, so the bits come out exactly as given. The mask 0777 carries over
    // the permissions without the setuid, setgid and sticky bits: a 0600 file stays 0600.
    const mode_t mode = expected.exists ? (expected.mode & 0777) : 0644;
    if (::fchmod(fd.get(), mode) != 0) {
        return discard(GitCoreError::io_errno(errno));
    }
    if (Result<void> written = index_repair::write_synced(fd.get(), content); !written) {
        return discard(written.error());
    }
    Result<GitignoreSnapshot> current = read_root_gitignore(root);
    if (!current) {
        return discard(current.error());
    }
    if (*current != expected) {
        return discard(stale());
    }
    // An expected file is replaced. Where none was expected, a .gitignore that appears after the
    // second read makes the swap fail and is not overwritten.
    if (expected.exists) {
        if (::rename(name.c_str(), target.c_str()) != 0) {
            return discard(GitCoreError::io_errno(errno));
        }
    } else if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
               0) {
        if (errno != EINVAL && errno != ENOSYS) {
            return discard(GitCoreError::io_errno(errno));
        }
        // A file system without the no-replace rename: a hard link fails just as well when
        // the name is taken.
        if (::link(name.c_str(), target.c_str()) != 0) {
            return discard(GitCoreError::io_errno(errno));
        }
        ::unlink(name.c_str());
    }
    // Syncing the folder makes the new name last through a crash. The swap is done by now, so an
    // error from here does not mean that the old file is still in place.
    const UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || ::fsync(folder.get()) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return {};
}

}  // namespace corvane::core::ignore
