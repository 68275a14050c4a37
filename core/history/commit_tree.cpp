/*
 * Browses the tree of one commit by running git and parsing its output: folder pages, file
 * previews and diffs against a parent. A session is opened first and fixes the commit id and its
 * parents; queries made from it share its small cache of folder listings, while each query has its
 * own request registry, so cancelling one leaves the others running. Every git run of a query goes
 * through start_stream, and cancellation is checked again before results are returned.
 */
#include "history/commit_tree.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "history/history.h"
#include "history/revision_reading.h"

namespace corvane::core::commit_tree {

namespace {

constexpr std::size_t max_path_bytes = 32768;
constexpr std::size_t max_parent_list_bytes = 131072;
constexpr std::size_t max_record_bytes = 65536;
// This caps the sum of all records of one folder, metadata included, whereas max_record_bytes caps
// a single record.
constexpr std::uint64_t max_directory_scan_bytes = 16777216;

std::unexpected<GitCoreError> invalid(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidHistory{std::move(detail)});
}

// A read that failed because its request was cancelled or ran out of time reports that.
GitCoreError request_error(const status_request::StatusRequest& request, GitCoreError error) {
    if (auto checked = request.check(); !checked) {
        return std::move(checked.error());
    }
    return error;
}

// Mode and type must agree, so "040000" with "blob" yields nothing and parse_tree_entry then
// fails. The executable mode 100755 maps to a plain file; the difference survives only in the
// entry's mode string.
std::optional<CommitTreeEntryKind> entry_kind(std::string_view mode, std::string_view type) {
    if (mode == "040000" && type == "tree") {
        return CommitTreeEntryKind::directory;
    }
    if ((mode == "100644" || mode == "100755") && type == "blob") {
        return CommitTreeEntryKind::file;
    }
    if (mode == "120000" && type == "blob") {
        return CommitTreeEntryKind::symlink;
    }
    if (mode == "160000" && type == "commit") {
        return CommitTreeEntryKind::gitlink;
    }
    return std::nullopt;
}

}  // namespace

Result<void> validate_tree_path(std::string_view path, bool allow_root) {
    if (path.empty() && allow_root) {
        return {};
    }
    if (path.size() > max_path_bytes) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    return revision_reading::validate_revision_path(path);
}

Result<CommitTreeEntry> parse_tree_entry(std::string_view record) {
    // The closing NUL proves that the record is whole; output that was cut short or is empty lacks
    // it and is refused.
    if (record.empty() || record.back() != '\0') {
        return invalid("Incomplete tree entry");
    }
    record.remove_suffix(1);
    // Only the first tab separates metadata from path. With -z git does not quote paths, so a
    // later tab is part of the name.
    const std::size_t tab = record.find('\t');
    if (tab == std::string_view::npos) {
        return invalid("Invalid tree entry");
    }
    const std::string_view metadata = record.substr(0, tab);
    if (!text::is_valid_utf8(metadata)) {
        return invalid("Invalid tree metadata");
    }
    // Git pads the size column with spaces, so the split is on runs of whitespace: "100644 blob
    // <oid>      12" gives exactly mode, type, id and size.
    const std::vector<std::string_view> fields = text::split_whitespace(metadata);
    if (fields.size() != 4) {
        return invalid("Invalid tree metadata");
    }
    if (auto valid = history::validate_commit_oid(fields[2]); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    const auto kind = entry_kind(fields[0], fields[1]);
    if (!kind) {
        return invalid("Unsupported tree entry mode");
    }
    const std::string_view path = record.substr(tab + 1);
    if (auto valid = validate_tree_path(path, false); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    std::optional<std::uint64_t> size;
    // Git prints "-" for objects without a blob size, such as trees and gitlinks; the size then
    // stays empty rather than becoming zero.
    if (fields[3] != "-") {
        size = text::parse_u64(fields[3]);
        if (!size) {
            return invalid("Invalid blob size");
        }
    }
    // For "src/a.c" the name is "a.c"; a path without a slash is its own name.
    const std::size_t slash = path.rfind('/');
    return CommitTreeEntry{
        .path = std::string(path),
        .display_path = revision_reading::display_path(path),
        .name = revision_reading::display_path(
            slash == std::string_view::npos ? path : path.substr(slash + 1)),
        .mode = std::string(fields[0]),
        .kind = *kind,
        .oid = std::string(fields[2]),
        .size = size,
    };
}

// Asks git for the commit and its parents on one line: the first word is the commit, the rest are
// its parents in order. For a root commit the parent list stays empty, which parent_diff later
// relies on to pick its command.
Result<std::shared_ptr<CommitTreeSession>> CommitTreeSession::open(
    command::GitCommandRunner runner, std::filesystem::path working_directory,
    std::string_view commit_id) {
    if (auto valid = history::validate_commit_oid(commit_id); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // The lambda limits the stream's lifetime to the read, so it is already destroyed when the
    // output is examined.
    auto prefix = [&]() -> Result<command::StreamPrefix> {
        auto stream =
            runner.stream(command::Initiator::automatic, working_directory,
                          {"rev-list", "--parents", "-n", "1", std::string(commit_id), "--"}, {0});
        if (!stream) {
            return std::unexpected(std::move(stream.error()));
        }
        return stream->read_prefix(max_parent_list_bytes);
    }();
    if (!prefix) {
        return std::unexpected(std::move(prefix.error()));
    }
    // A cut list could miss parents or end inside an id, so it is refused instead of being used in
    // part.
    if (prefix->truncated) {
        return invalid("Commit parent list exceeds the limit");
    }
    if (!text::is_valid_utf8(prefix->bytes)) {
        return invalid("Invalid commit parent list");
    }
    const std::vector<std::string_view> pieces = text::split_whitespace(prefix->bytes);
    if (pieces.empty()) {
        return invalid("Commit does not exist");
    }
    // An annotated tag's id is resolved by rev-list to the commit it points to, so the printed id
    // differs from the requested one and the object is refused. Letter case is ignored, and the
    // session keeps git's spelling.
    if (pieces.front().size() != commit_id.size() ||
        text::to_lower(pieces.front()) != text::to_lower(commit_id)) {
        return invalid("Object must identify a commit");
    }
    std::vector<std::string> parents;
    for (std::string_view parent : std::span(pieces).subspan(1)) {
        if (auto valid = history::validate_commit_oid(parent); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        parents.emplace_back(parent);
    }
    return std::make_shared<CommitTreeSession>(std::move(runner), std::move(working_directory),
                                               std::string(pieces.front()), std::move(parents));
}

CommitTreeSession::CommitTreeSession(command::GitCommandRunner runner,
                                     std::filesystem::path working_directory, std::string oid,
                                     std::vector<std::string> parents)
    : m_runner(std::move(runner)),
      m_working_directory(std::move(working_directory)),
      m_oid(std::move(oid)),
      m_parents(std::move(parents)) {}

// The session must already be owned by a shared_ptr, as open arranges, or shared_from_this throws.
// The query holds that pointer, so the session outlives every caller's own reference while a query
// exists.
std::shared_ptr<CommitTreeQuery> CommitTreeSession::query() const {
    return std::make_shared<CommitTreeQuery>(shared_from_this());
}

CommitTreeQuery::CommitTreeQuery(std::shared_ptr<const CommitTreeSession> session)
    : m_session(std::move(session)) {}

// Registers a request and starts git under it. The request is handed back through the reference
// because callers need it after the start, to let request_error turn a failed read into the
// cancellation or timeout behind it. If registration fails, the reference is left untouched.
Result<command::GitCommandStream> CommitTreeQuery::start_stream(
    std::vector<std::string> arguments, std::shared_ptr<status_request::StatusRequest>& request) {
    auto begun = m_requests.begin(m_session->m_runner, "git commit tree");
    if (!begun) {
        return std::unexpected(std::move(begun.error()));
    }
    request = std::move(*begun);
    auto stream = m_session->m_runner.stream_with_permit(command::Initiator::automatic,
                                                         m_session->m_working_directory,
                                                         std::move(arguments), {0}, request, true);
    if (!stream) {
        return std::unexpected(request_error(*request, std::move(stream.error())));
    }
    return stream;
}

// Reaching the limit is not an error here: the result carries a truncated flag, and each caller
// decides whether a partial output is usable. preview refuses it for the tree entry but accepts it
// for the blob.
Result<command::StreamPrefix> CommitTreeQuery::read_prefix(std::vector<std::string> arguments,
                                                           std::size_t limit) {
    std::shared_ptr<status_request::StatusRequest> request;
    auto stream = start_stream(std::move(arguments), request);
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    auto prefix = stream->read_prefix(limit);
    if (!prefix) {
        return std::unexpected(request_error(*request, std::move(prefix.error())));
    }
    // A cancellation can arrive after the last byte was read successfully; without this check the
    // cancelled query would still return data.
    if (auto checked = m_requests.check_cancelled(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return prefix;
}

// Returns null when the folder is not kept. The shared pointer is copied under the lock, so a
// caller can go on paging from a listing that another query evicts meanwhile.
CommitTreeSession::Listing CommitTreeSession::listing(const std::string& path) const {
    const std::scoped_lock lock(m_listings_mutex);
    const auto found = m_listings.find(path);
    return found == m_listings.end() ? nullptr : found->second;
}

void CommitTreeSession::keep_listing(const std::string& path, Listing listing) const {
    const std::scoped_lock lock(m_listings_mutex);
    // Git runs outside the lock, so two queries may list the same folder at once. The first result
    // stays, and the path is not entered twice in the eviction order.
    if (m_listings.contains(path)) {
        return;
    }
    // Eviction follows the order of insertion, not of use: with a, b, c and d kept, adding e drops
    // a even if a was read a moment ago. The map and the order list must change together, or the
    // size test no longer reflects the map.
    if (m_listing_order.size() == kept_listings) {
        m_listings.erase(m_listing_order.front());
        m_listing_order.erase(m_listing_order.begin());
    }
    m_listings.emplace(path, std::move(listing));
    m_listing_order.push_back(path);
}

// Cuts a page from the complete listing, running git only when the session does not hold the
// folder. With 1200 entries and a page size of 500, offsets 0 and 500 report more to come, and
// offset 1000 returns the last 200 with next_offset 1200.
Result<CommitTreePage> CommitTreeQuery::directory_page(std::string_view path, std::uint32_t offset,
                                                       std::uint32_t page_size) {
    if (auto valid = validate_tree_path(path, true); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // These bounds also keep the 32-bit sum of offset and page size small, at most 100500.
    if (offset > max_directory_offset || page_size < 1 || page_size > max_directory_page) {
        return std::unexpected(
            GitCoreError::InvalidHistory{"Directory offset or page size exceeds the limit", true});
    }
    CommitTreeSession::Listing listing = m_session->listing(std::string(path));
    if (!listing) {
        auto listed = list_directory(path);
        if (!listed) {
            return std::unexpected(std::move(listed.error()));
        }
        listing = std::make_shared<const std::vector<CommitTreeEntry>>(std::move(*listed));
        // Only a listing that was read to its end gets here, so a failed or cancelled run never
        // leaves a partial folder in the cache.
        m_session->keep_listing(std::string(path), listing);
    }
    // A page served from the cache starts no request, so this is the check that stops a cancelled
    // query on that route.
    if (auto checked = m_requests.check_cancelled(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    CommitTreePage page;
    // An offset past the end is clamped, giving an empty page instead of an invalid iterator;
    // next_offset then repeats the offset asked for.
    const std::size_t begin = std::min<std::size_t>(offset, listing->size());
    const std::size_t end = std::min<std::size_t>(begin + page_size, listing->size());
    page.entries.assign(listing->begin() + static_cast<std::ptrdiff_t>(begin),
                        listing->begin() + static_cast<std::ptrdiff_t>(end));
    page.has_more = end < listing->size();
    page.next_offset = page.has_more ? offset + page_size
                                     : offset + static_cast<std::uint32_t>(page.entries.size());
    return page;
}

// Reads one folder record by record; any bad record fails the whole listing. A subfolder is named
// as "<oid>:src", for which git prints names relative to that folder, so the folder's path is put
// back in front of each entry.
Result<std::vector<CommitTreeEntry>> CommitTreeQuery::list_directory(std::string_view path) {
    const std::string& oid = m_session->m_oid;
    std::shared_ptr<status_request::StatusRequest> request;
    auto stream = start_stream(
        {"ls-tree", "-z", "-l", path.empty() ? oid : oid + ":" + std::string(path), "--"}, request);
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    const command::GitCommandTimeoutGuard watchdog = stream->timeout_guard();
    std::vector<CommitTreeEntry> entries;
    std::uint64_t scanned = 0;
    std::string record;
    while (true) {
        if (auto checked = m_requests.check_cancelled(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        record.clear();
        auto read = stream->read_record('\0', record, max_record_bytes);
        if (!read) {
            return std::unexpected(request_error(*request, std::move(read.error())));
        }
        // Zero bytes read means the end of the output, since even the shortest record has its NUL.
        if (*read == 0) {
            break;
        }
        scanned += *read;
        if (scanned > max_directory_scan_bytes) {
            return invalid("Directory scan exceeds 16 MiB");
        }
        auto entry = parse_tree_entry(record);
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        // This must run before the folder is prepended, because afterwards every entry of a
        // subfolder contains a slash.
        if (entry->path.find('/') != std::string::npos) {
            return invalid("Expected an immediate directory entry");
        }
        // With path "src", the entry "a.c" becomes "src/a.c". The display path is rebuilt from the
        // full path, while the name needs no change because the last component is the same.
        if (!path.empty()) {
            entry->path = std::string(path) + "/" + entry->path;
            entry->display_path = revision_reading::display_path(entry->path);
        }
        entries.push_back(std::move(*entry));
    }
    // The end of the output alone does not show that git succeeded, so the entries are returned
    // only after finish reports no error.
    if (auto finished = stream->finish(); !finished) {
        return std::unexpected(request_error(*request, std::move(finished.error())));
    }
    if (auto checked = m_requests.check_cancelled(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return entries;
}

// Takes two git runs: the first finds the entry at the path, the second reads the blob by the id
// found there. Because the id names fixed content, nothing can change between the two.
Result<CommitTreePreview> CommitTreeQuery::preview(std::string_view path, std::uint64_t limit) {
    if (auto valid = validate_tree_path(path, false); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (limit < 1 || limit > max_preview_bytes) {
        return invalid("Preview limit must be between 1 byte and 10 MiB");
    }
    // With --full-tree the path is taken from the repository root, whatever folder git runs in.
    auto listing = read_prefix(
        {"ls-tree", "-z", "-l", "--full-tree", m_session->m_oid, "--", std::string(path)},
        max_record_bytes);
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    if (listing->truncated) {
        return invalid("Tree entry exceeds the limit");
    }
    auto entry = parse_tree_entry(listing->bytes);
    if (!entry) {
        return std::unexpected(std::move(entry.error()));
    }
    if (entry->path != path) {
        return invalid("File is absent from this commit");
    }
    CommitTreePreview preview{.entry = std::move(*entry), .bytes = {}, .is_truncated = false};
    // Neither kind has a blob to read: a directory is a tree, and a gitlink names a commit of
    // another repository. The entry is returned with empty bytes. A symlink does go on, and its
    // bytes are the link's target path.
    if (preview.entry.kind == CommitTreeEntryKind::directory ||
        preview.entry.kind == CommitTreeEntryKind::gitlink) {
        return preview;
    }
    auto blob = read_prefix({"cat-file", "blob", preview.entry.oid}, limit);
    if (!blob) {
        return std::unexpected(std::move(blob.error()));
    }
    // For a blob of 1500 bytes and a limit of 1000, the preview holds the first 1000 bytes and is
    // marked truncated, while entry.size still says 1500.
    preview.bytes = std::move(blob->bytes);
    preview.is_truncated = blob->truncated;
    return preview;
}

// Compares one path with the chosen parent, index 1 being the second parent of a merge. A root
// commit accepts only index 0 and is compared with the empty tree.
Result<diff::DiffDocument> CommitTreeQuery::parent_diff(std::string_view path,
                                                        std::uint32_t parent_index,
                                                        std::uint64_t limit) {
    if (auto valid = validate_tree_path(path, false); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (limit < 1 || limit > max_parent_diff_bytes) {
        return invalid("Diff limit must be between 1 byte and 100 MiB");
    }
    const std::vector<std::string>& parents = m_session->m_parents;
    // The patch is parsed, so the user's diff settings must not change its shape.
    std::vector<std::string> arguments = {"-c", "diff.suppressBlankEmpty=false"};
    if (!parents.empty()) {
        if (parent_index >= parents.size()) {
            return invalid("Parent index is out of range");
        }
        arguments.insert(arguments.end(), {"diff", parents[parent_index]});
    } else {
        if (parent_index != 0) {
            return invalid("Root commit has no parent");
        }
        // The --root option makes git show the first commit as all additions, -r descends to files
        // in subfolders, and --no-commit-id drops the id line that would otherwise precede the
        // patch.
        arguments.insert(arguments.end(), {"diff-tree", "--root", "--no-commit-id", "-r", "-p"});
    }
    // External diff tools, text conversion, colour and configured prefixes would each alter the
    // text to be parsed. Without rename detection, a file moved to this path appears as a full
    // addition.
    arguments.insert(
        arguments.end(),
        {"--no-ext-diff", "--no-textconv", "--no-color", "--no-renames", "--unified=3",
         "--src-prefix=a/", "--dst-prefix=b/", m_session->m_oid, "--", std::string(path)});
    auto output = read_prefix(std::move(arguments), limit);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    // A patch cut at the limit is still parsed; the flag tells the parser that its end may be
    // missing.
    return diff::parse_unified_diff(output->bytes, output->truncated);
}

}  // namespace corvane::core::commit_tree
