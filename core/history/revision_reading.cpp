/*
 * Compares two revisions and reads the history of a line range by running git and parsing its
 * output within fixed limits. A query starts a request and packs it with the runner and the
 * directory into a QueryRun, which the read helpers check before and after git runs. Revisions are
 * resolved to commit ids once, and the comparison or session object keeps those ids, so its later
 * queries read the same commits even if a branch moves meanwhile. A malformed record fails the
 * whole read rather than being skipped.
 */
#include "history/revision_reading.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace corvane::core::revision_reading {
namespace {

constexpr std::size_t max_revision_bytes = 4096;
// Ample for one object id, 40 or 64 hex digits and a newline.
constexpr std::size_t resolved_output_limit = 256;
constexpr std::size_t max_path_bytes = 32768;
// 16 MiB, for a whole comparison listing or one page of line history. Going over it is an error,
// since a cut listing would silently lack records.
constexpr std::size_t query_output_limit = 16777216;
// git's warning (in the C locale the runner sets) when diff.renameLimit stopped its search.
constexpr std::string_view rename_limit_warning = "rename detection was skipped";
// This limit holds for the nine metadata fields of one commit together, the next one for the patch
// of one commit.
constexpr std::size_t line_metadata_limit = 1048576;
constexpr std::size_t line_patch_limit = 4194304;
constexpr std::uint32_t max_line_number = 10000000;
// A page makes git list the commits before its offset again, so this also bounds the work: at most
// 10000 + 100 + 1 commits are asked for.
constexpr std::uint32_t max_line_offset = 10000;
constexpr std::uint32_t max_line_page_size = 100;
constexpr std::string_view reading_label = "git revision reading";
// The modes of git's raw diff: 000000 is an absent side, 100644 and 100755 are files, 120000 is a
// symbolic link and 160000 a submodule.
constexpr std::array<std::string_view, 5> comparison_modes = {"000000", "100644", "100755",
                                                              "120000", "160000"};

// Returns the std::unexpected itself, which converts to a Result of whatever value type the caller
// returns.
std::unexpected<GitCoreError> invalid(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidHistory{std::move(detail)});
}

// A symbolic link counts, as its blob holds the target path. A submodule's id names a commit of
// another repository and an absent side has no object, so cat-file could not print a blob for
// either.
bool is_blob_mode(std::string_view mode) {
    return mode == "100644" || mode == "100755" || mode == "120000";
}

// A read that failed because its request was cancelled or ran out of time reports that.
GitCoreError request_error(const QueryRun& run, GitCoreError error) {
    if (auto checked = run.request->check(); !checked) {
        return std::move(checked.error());
    }
    return error;
}

// Git's output is parsed, so the configuration must not change the diff's shape.
std::vector<std::string> pinned_diff_arguments(std::string_view command) {
    // -c is an option of git itself and must stand before the command name. With the setting off,
    // an empty context line keeps its leading space, and the explicit prefixes override a
    // configured diff.noprefix or diff.mnemonicPrefix.
    return {"-c",
            "diff.suppressBlankEmpty=false",
            std::string(command),
            "--no-color",
            "--no-ext-diff",
            "--no-textconv",
            "--src-prefix=a/",
            "--dst-prefix=b/"};
}

// Checks everything of a raw record but its paths, before the modes and ids are used to choose
// paths or to read blobs.
Result<void> check_comparison_record(const RevisionComparisonFile& file) {
    for (const std::string& mode : {file.old_mode, file.new_mode}) {
        if (std::ranges::find(comparison_modes, mode) == comparison_modes.end()) {
            return invalid("Unsupported comparison mode");
        }
    }
    for (const std::string& oid : {file.old_oid, file.new_oid}) {
        if (auto valid = history::validate_commit_oid(oid); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }
    // The mode and the id must agree on whether the side exists: mode 000000 goes with an id of
    // zeros alone, and another mode with an id that has some other digit. Later code can therefore
    // look at the mode alone.
    const auto consistent = [](const std::string& mode, const std::string& oid) {
        return (mode == "000000") == (oid.find_first_not_of('0') == std::string::npos);
    };
    if (!consistent(file.old_mode, file.old_oid) || !consistent(file.new_mode, file.new_oid)) {
        return invalid("Inconsistent comparison object identity");
    }
    const std::string_view status = file.status;
    // One of five letters, followed by digits or nothing, the digits being git's similarity score:
    // "M" and "R087" pass, "C100" and "R8x" do not.
    if (status.empty() || std::string_view("ADMRT").find(status.front()) == std::string::npos ||
        !std::ranges::all_of(status.substr(1), [](char c) { return c >= '0' && c <= '9'; })) {
        return invalid("Invalid comparison change kind");
    }
    return {};
}

}  // namespace

// Accepts a relative path with single slashes between its components. "/a", "a//b" and "a/" each
// have an empty component and are refused, as are "." and ".." wherever they stand as a whole
// component; "a..b" passes.
Result<void> validate_revision_path(std::string_view path) {
    if (path.empty() || path.size() > max_path_bytes || path.find('\0') != std::string_view::npos) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    std::size_t start = 0;
    // The `<=` makes a trailing slash visible. For "a/" the second round starts at 2, the size,
    // and finds an empty component; for "a" the start becomes 2, past the size of 1, and the loop
    // ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
        start = end + 1;
    }
    return {};
}

std::string display_path(std::string_view path) {
    return text::display_name(path);
}

Result<command::GitCommandStream> run_query_command(const QueryRun& run,
                                                    std::vector<std::string> arguments) {
    // No git process is started for a request that was already cancelled or has run out of time.
    if (auto checked = run.request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return run.runner.stream_with_permit(command::Initiator::automatic, run.working_directory,
                                         std::move(arguments), {0}, run.request, true);
}

// The first `limit` bytes, with the stream closed and the request checked afterwards.
Result<command::StreamPrefix> read_prefix(const QueryRun& run, std::vector<std::string> arguments,
                                          std::size_t limit) {
    // The stream is local to the lambda, so it is destroyed when the lambda returns, before either
    // path below checks the request.
    Result<command::StreamPrefix> prefix = [&]() -> Result<command::StreamPrefix> {
        auto stream = run_query_command(run, std::move(arguments));
        if (!stream) {
            return std::unexpected(std::move(stream.error()));
        }
        return stream->read_prefix(limit);
    }();
    if (!prefix) {
        return std::unexpected(request_error(run, std::move(prefix.error())));
    }
    // A cancel or time-out can also come while the read still succeeds; its bytes are then
    // dropped.
    if (auto checked = run.request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return prefix;
}

// For output that is parsed as a whole: one cut at the limit is an error here, where read_prefix
// merely marks it. The result still carries git's error output, in which compare looks for the
// rename warning.
Result<command::StreamPrefix> read_whole_output(const QueryRun& run,
                                                std::vector<std::string> arguments,
                                                std::size_t limit) {
    auto prefix = read_prefix(run, std::move(arguments), limit);
    if (!prefix) {
        return std::unexpected(std::move(prefix.error()));
    }
    if (prefix->truncated) {
        return invalid("Revision query exceeds its output limit; narrow the query");
    }
    return prefix;
}

Result<std::string> read_query_output(const QueryRun& run, std::vector<std::string> arguments,
                                      std::size_t limit) {
    auto output = read_whole_output(run, std::move(arguments), limit);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return std::move(output->bytes);
}

// Resolves what the user typed to a full commit id. The length and NUL checks come first because
// the revision becomes an argument of a git process, and such an argument cannot contain a NUL.
Result<std::string> resolve_commit(const QueryRun& run, std::string_view revision) {
    if (revision.empty() || revision.size() > max_revision_bytes ||
        revision.find('\0') != std::string_view::npos) {
        return invalid("Enter one commit, branch, tag or revision expression");
    }
    // --end-of-options keeps a revision that begins with a dash from being read as an option. The
    // suffix peels an annotated tag to its commit and makes git refuse a tree or a blob, so "v1"
    // is asked for as "v1^{commit}".
    auto output = read_query_output(
        run, {"rev-parse", "--verify", "--end-of-options", std::string(revision) + "^{commit}"},
        resolved_output_limit);
    // Exit code 128 without a signal is git's fatal error and gets a message that names the
    // revision. Any other failure is passed on unchanged.
    if (!output) {
        // git's own words ("Needed a single revision") do not say which revision is missing;
        // in a repository of one commit the usual "HEAD~1" is.
        if (const auto* failed = output.error().get_if<GitCoreError::CommandFailed>();
            failed != nullptr && failed->exit_code == 128 && failed->signal == 0) {
            return std::unexpected<GitCoreError>(
                GitCoreError::InvalidHistory{"The revision \"" + text::display_name(revision) +
                                                 "\" does not exist in this repository.",
                                             true});
        }
        return std::unexpected(std::move(output.error()));
    }
    if (!text::is_valid_utf8(*output)) {
        return invalid("Invalid resolved revision");
    }
    // rev-parse ends its line with a newline, which is not part of the id.
    std::string oid(text::trim_whitespace(*output));
    if (auto valid = history::validate_commit_oid(oid); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return oid;
}

// Gives the first `limit` bytes of a side and whether the limit cut them, or an empty optional for
// a side without a blob. An empty file is thus told apart from an absent one. A cut is no error
// here.
Result<std::optional<std::pair<std::string, bool>>> read_blob(const QueryRun& run,
                                                              std::string_view mode,
                                                              std::string_view oid,
                                                              std::size_t limit) {
    if (!is_blob_mode(mode)) {
        return std::optional<std::pair<std::string, bool>>();
    }
    auto prefix = read_prefix(run, {"cat-file", "blob", std::string(oid)}, limit);
    if (!prefix) {
        return std::unexpected(std::move(prefix.error()));
    }
    return std::optional<std::pair<std::string, bool>>(
        std::pair{std::move(prefix->bytes), prefix->truncated});
}

// Parses "git diff --raw -z". A record is ":100644 100755 <old id> <new id> M", NUL, the path,
// NUL; a rename has a second path field, its destination. No separator marks a record's end, so
// the status letter decides how many path fields to take.
Result<std::vector<RevisionComparisonFile>> parse_comparison_listing(std::string_view output) {
    std::vector<RevisionComparisonFile> files;
    if (output.empty()) {
        return files;
    }
    // With -z the last field ends in a NUL too, so output without it stopped in the middle of a
    // field.
    if (output.back() != '\0') {
        return invalid("Incomplete comparison file list");
    }
    output.remove_suffix(1);
    std::size_t position = 0;
    // Set by taking the last field, not by trying to read past it. After that next_field would
    // return the last field again, so `ended` is tested before another field is taken.
    bool ended = false;
    // The next field, and whether it was the last one.
    const auto next_field = [&]() {
        const std::size_t end = output.find('\0', position);
        std::string_view field;
        if (end == std::string_view::npos) {
            field = output.substr(position);
            ended = true;
        } else {
            field = output.substr(position, end - position);
            position = end + 1;
        }
        return field;
    };
    while (!ended) {
        const std::string_view metadata = next_field();
        if (!text::is_valid_utf8(metadata)) {
            return invalid("Invalid comparison metadata");
        }
        if (!metadata.starts_with(':')) {
            return invalid("Invalid comparison record");
        }
        std::vector<std::string> parts;
        // Starts behind the colon.
        std::size_t start = 1;
        while (true) {
            const std::size_t space = metadata.find(' ', start);
            // After the last space `space` is npos, and npos - start is still more than what is
            // left, so substr takes the rest.
            parts.emplace_back(metadata.substr(start, space - start));
            if (space == std::string_view::npos) {
                break;
            }
            start = space + 1;
        }
        // Two spaces in a row give an empty part and so a sixth one, which is refused here.
        if (parts.size() != 5) {
            return invalid("Invalid comparison metadata");
        }
        RevisionComparisonFile file;
        file.old_mode = std::move(parts[0]);
        file.new_mode = std::move(parts[1]);
        file.old_oid = std::move(parts[2]);
        file.new_oid = std::move(parts[3]);
        file.status = std::move(parts[4]);
        if (auto checked = check_comparison_record(file); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        if (ended) {
            return invalid("Missing comparison path");
        }
        const std::string_view old_path = next_field();
        if (auto valid = validate_revision_path(old_path); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        // Without a rename both sides share the one path. Both names are views into the output and
        // are copied into the file below.
        std::string_view new_path = old_path;
        const bool renamed = file.status.front() == 'R';
        if (renamed) {
            if (ended) {
                return invalid("Missing rename destination");
            }
            new_path = next_field();
            if (auto valid = validate_revision_path(new_path); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
        }
        // The modes decide which names exist: an added file has an empty old_path and a deleted
        // one an empty new_path. diff relies on this when it chooses the paths to give to git.
        if (file.old_mode != "000000") {
            file.old_path = std::string(old_path);
        }
        if (file.new_mode != "000000") {
            file.new_path = std::string(new_path);
        }
        // display_path is for showing alone; old_path and new_path keep the bytes git printed,
        // which diff passes back to it.
        if (renamed) {
            file.display_path = display_path(old_path) + " \u2192 " + display_path(new_path);
        } else {
            file.display_path = display_path(file.new_path.empty() ? file.old_path : file.new_path);
        }
        files.push_back(std::move(file));
        // Tested after the insertion, so a listing of exactly max_comparison_files passes and one
        // file more fails the comparison.
        if (files.size() > max_comparison_files) {
            return invalid("Comparison exceeds 100,000 files");
        }
    }
    return files;
}

// Parses the log that LineHistoryQuery::page asks for. A commit is a NUL, nine metadata fields
// with NULs between them, another NUL, and the patch, which runs up to the NUL that opens the next
// commit or to the end of the output.
Result<std::vector<LineHistoryEntry>> parse_line_history(std::string_view output) {
    std::vector<LineHistoryEntry> entries;
    if (output.empty()) {
        return entries;
    }
    // The format begins with a NUL, so the output does too; the fields are read from position 1
    // on.
    if (output.front() != '\0') {
        return invalid("Invalid line history framing");
    }
    std::size_t position = 1;
    bool ended = false;
    const auto next_field = [&]() {
        const std::size_t end = output.find('\0', position);
        std::string_view field;
        if (end == std::string_view::npos) {
            field = output.substr(position);
            position = output.size();
            ended = true;
        } else {
            field = output.substr(position, end - position);
            position = end + 1;
        }
        return field;
    };
    while (true) {
        std::string metadata(next_field());
        // The first field is already in `metadata`; the other eight are joined to it with the NULs
        // that next_field took away, so history::parse_commit gets all nine in one string.
        for (int index = 0; index < 8; ++index) {
            metadata.push_back('\0');
            // Tested before the next field is taken, because past the end next_field would give an
            // empty field, and a cut record would look complete.
            if (ended) {
                return invalid("Incomplete line history metadata");
            }
            metadata.append(next_field());
            if (metadata.size() > line_metadata_limit) {
                return invalid("Line history metadata exceeds 1 MiB");
            }
        }
        auto commit = history::parse_commit(metadata);
        if (!commit) {
            return std::unexpected(std::move(commit.error()));
        }
        if (auto valid = history::validate_commit_oid(commit->oid); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        for (const std::string& parent : commit->parents) {
            if (auto valid = history::validate_commit_oid(parent); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
        }
        // A NUL follows the ninth field even when the patch is empty, so metadata that runs to the
        // end of the output was cut off.
        if (ended) {
            return invalid("Missing line history patch");
        }
        const std::string_view patch = next_field();
        if (patch.size() > line_patch_limit) {
            return invalid("Line history patch exceeds 4 MiB");
        }
        // False says that the patch is not truncated: read_query_output has already refused output
        // that went over its limit.
        auto document = diff::parse_unified_diff(patch, false);
        if (!document) {
            return std::unexpected(std::move(document.error()));
        }
        entries.push_back(LineHistoryEntry{std::move(*commit), std::move(*document)});
        // Non-empty output holds at least one commit, so the end is tested after a whole entry and
        // not at the top of the loop.
        if (ended) {
            return entries;
        }
    }
}

// The reading query.

RevisionReadingQuery::RevisionReadingQuery(command::GitCommandRunner runner,
                                           std::filesystem::path working_directory)
    : m_runner(std::move(runner)), m_working_directory(std::move(working_directory)) {}

Result<std::shared_ptr<RevisionComparison>> RevisionReadingQuery::compare(std::string_view base,
                                                                          std::string_view target) {
    // One request covers both resolutions and the listing, so the three git runs share its time
    // budget and one cancel stops them all.
    auto request = m_requests.begin(m_runner, std::string(reading_label));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    const QueryRun run{m_runner, m_working_directory, std::move(*request)};
    auto base_oid = resolve_commit(run, base);
    if (!base_oid) {
        return std::unexpected(std::move(base_oid.error()));
    }
    auto target_oid = resolve_commit(run, target);
    if (!target_oid) {
        return std::unexpected(std::move(target_oid.error()));
    }
    // The ids must be unabbreviated, because blobs later gives them to cat-file, and -z prints the
    // paths raw, without quoting. The closing "--" says that both ids are revisions, not paths.
    auto listing = read_whole_output(
        run,
        {"diff", "--raw", "-z", "--no-abbrev", "--find-renames", "--no-ext-diff", "--no-textconv",
         "--ignore-submodules=none", *base_oid, *target_oid, "--"},
        query_output_limit);
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    // git says so only in its warning; the listing then simply has no renames.
    const bool renames_skipped =
        listing->error_output.find(rename_limit_warning) != std::string::npos;
    auto files = parse_comparison_listing(listing->bytes);
    if (!files) {
        return std::unexpected(std::move(files.error()));
    }
    // Parsing a long listing takes time of its own, so a cancel that came meanwhile is still
    // honoured.
    if (auto checked = run.request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return std::make_shared<RevisionComparison>(m_runner, m_working_directory, std::move(*base_oid),
                                                std::move(*target_oid), std::move(*files),
                                                renames_skipped);
}

// Checks the path and the range, then resolves the revision; the log itself is first run by
// LineHistoryQuery::page. A path or range of lines that does not exist in the commit is therefore
// not noticed here.
Result<std::shared_ptr<LineHistorySession>> RevisionReadingQuery::line_history(
    std::string_view revision, std::string path, std::uint32_t start, std::uint32_t end) {
    if (auto valid = validate_revision_path(path); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (!(start - 1 < end) || end > max_line_number) {
        return invalid("Select a valid, continuous line range");
    }
    auto request = m_requests.begin(m_runner, std::string(reading_label));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    // This request serves the resolution alone; a page starts a request of its own.
    auto oid =
        resolve_commit(QueryRun{m_runner, m_working_directory, std::move(*request)}, revision);
    if (!oid) {
        return std::unexpected(std::move(oid.error()));
    }
    return std::make_shared<LineHistorySession>(m_runner, m_working_directory, std::move(*oid),
                                                std::move(path), start, end);
}

// The comparison and its queries.

RevisionComparison::RevisionComparison(command::GitCommandRunner runner,
                                       std::filesystem::path working_directory,
                                       std::string base_oid, std::string target_oid,
                                       std::vector<RevisionComparisonFile> files,
                                       bool renames_skipped)
    : m_runner(std::move(runner)),
      m_working_directory(std::move(working_directory)),
      m_base_oid(std::move(base_oid)),
      m_target_oid(std::move(target_oid)),
      m_files(std::move(files)),
      m_renames_skipped(renames_skipped) {}

// shared_from_this needs the comparison to be owned by a shared_ptr, as compare creates it; on any
// other object it throws. The query shares that ownership, so it may outlive the caller's own
// pointer.
std::shared_ptr<RevisionComparisonQuery> RevisionComparison::query() const {
    return std::make_shared<RevisionComparisonQuery>(shared_from_this());
}

RevisionComparisonQuery::RevisionComparisonQuery(
    std::shared_ptr<const RevisionComparison> comparison)
    : m_comparison(std::move(comparison)) {}

// The common start of diff and blobs. After it succeeds they may index m_files without another
// check. The request comes first, so a cancelled query reports the cancel even for a bad index.
Result<QueryRun> RevisionComparisonQuery::begin(std::uint32_t index) {
    const RevisionComparison& comparison = *m_comparison;
    auto request = m_requests.begin(comparison.m_runner, std::string(reading_label));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    if (index >= comparison.m_files.size()) {
        return invalid("File index is out of range");
    }
    return QueryRun{comparison.m_runner, comparison.m_working_directory, std::move(*request)};
}

Result<diff::DiffDocument> RevisionComparisonQuery::diff(std::uint32_t index,
                                                         std::uint64_t max_bytes) {
    // Checked before begin, so a bad limit is refused without starting a request.
    if (max_bytes == 0 || max_bytes > max_diff_bytes) {
        return invalid("Content limit is out of range");
    }
    auto run = begin(index);
    if (!run) {
        return std::unexpected(std::move(run.error()));
    }
    const RevisionComparison& comparison = *m_comparison;
    const RevisionComparisonFile& file = comparison.m_files[index];
    // By path, as git diff shows the file: with its mode and type changes, its attributes
    // (binary, function names in hunk headers) and its names; a rename is found again between
    // its two names.
    std::vector<std::string> arguments = pinned_diff_arguments("diff");
    // The options also override configured values such as diff.context, diff.renames and
    // diff.submodule. The paths are added last, because behind "--" one that looks like an option
    // or a revision is still taken as a path.
    arguments.insert(arguments.end(),
                     {file.status.starts_with('R') ? "--find-renames" : "--no-renames",
                      "--unified=3", "--ignore-submodules=none", "--submodule=short",
                      comparison.m_base_oid, comparison.m_target_oid, "--"});
    // An added or deleted file gives its one name, a modified file gives its name once, and a
    // rename gives both, since git can pair the two only when neither is filtered out.
    if (!file.old_path.empty()) {
        arguments.push_back(file.old_path);
    }
    if (!file.new_path.empty() && file.new_path != file.old_path) {
        arguments.push_back(file.new_path);
    }
    // A diff longer than max_bytes is cut rather than refused, and the parser is told so by the
    // flag below.
    auto output = read_prefix(*run, std::move(arguments), max_bytes);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    return diff::parse_unified_diff(output->bytes, output->truncated);
}

// Reads both sides by the object ids of the listing. max_bytes holds for a side, so the result can
// have up to twice as many bytes.
Result<BinaryDiff> RevisionComparisonQuery::blobs(std::uint32_t index, std::uint64_t max_bytes) {
    if (max_bytes == 0 || max_bytes > max_blob_bytes) {
        return invalid("Content limit is out of range");
    }
    auto run = begin(index);
    if (!run) {
        return std::unexpected(std::move(run.error()));
    }
    const RevisionComparisonFile& file = m_comparison->m_files[index];
    BinaryDiff result;
    auto old_side = read_blob(*run, file.old_mode, file.old_oid, max_bytes);
    if (!old_side) {
        return std::unexpected(std::move(old_side.error()));
    }
    auto new_side = read_blob(*run, file.new_mode, file.new_oid, max_bytes);
    if (!new_side) {
        return std::unexpected(std::move(new_side.error()));
    }
    // When neither side has a blob, as for a changed submodule, no git was run and this is the
    // only check of the request itself.
    if (auto checked = run->request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // The Result was checked above; what is tested here is the optional inside it. A side without
    // a blob keeps the default fields of the result.
    if (*old_side) {
        result.old_data = std::move((*old_side)->first);
        result.old_is_truncated = (*old_side)->second;
    }
    if (*new_side) {
        result.new_data = std::move((*new_side)->first);
        result.new_is_truncated = (*new_side)->second;
    }
    return result;
}

// Line history.

LineHistorySession::LineHistorySession(command::GitCommandRunner runner,
                                       std::filesystem::path working_directory, std::string oid,
                                       std::string path, std::uint32_t start, std::uint32_t end)
    : m_runner(std::move(runner)),
      m_working_directory(std::move(working_directory)),
      m_oid(std::move(oid)),
      m_path(std::move(path)),
      m_start(start),
      m_end(end) {}

// As with the comparison, the session must be owned by a shared_ptr, and the query keeps it alive.
std::shared_ptr<LineHistoryQuery> LineHistorySession::query() const {
    return std::make_shared<LineHistoryQuery>(shared_from_this());
}

LineHistoryQuery::LineHistoryQuery(std::shared_ptr<const LineHistorySession> session)
    : m_session(std::move(session)) {}

// Reads one page of the range's history, starting at the session's commit. Git lists the commits
// from the first one on every call and the page is cut out of the parsed entries, so a later page
// costs more than an early one.
Result<LineHistoryPage> LineHistoryQuery::page(std::uint32_t offset, std::uint32_t page_size) {
    if (offset > max_line_offset || page_size == 0 || page_size > max_line_page_size) {
        return std::unexpected(
            GitCoreError::InvalidHistory{"Line history page exceeds the limit", true});
    }
    const LineHistorySession& session = *m_session;
    auto request = m_requests.begin(session.m_runner, std::string(reading_label));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    std::vector<std::string> arguments = pinned_diff_arguments("log");
    // One commit beyond the page tells whether another page follows. For offset 200 and size 50
    // git is asked for 251: getting 251 means there is more, getting 250 or fewer means this is
    // the last page.
    const std::uint64_t wanted = std::uint64_t{offset} + page_size + 1;
    // The format must stay in step with parse_line_history, which expects the leading NUL, nine
    // fields and the NUL before the patch. With -L git prints the patch of the selected lines, and
    // the path belongs to that option, so none follows the "--".
    arguments.insert(
        arguments.end(),
        {"--no-show-signature",
         "--format=format:%x00%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D%x00",
         "--max-count=" + std::to_string(wanted), "-L",
         std::to_string(session.m_start) + "," + std::to_string(session.m_end) + ":" +
             session.m_path,
         session.m_oid, "--"});
    const QueryRun run{session.m_runner, session.m_working_directory, std::move(*request)};
    // The limit covers the skipped commits as well, so a far page can exceed it where an early one
    // does not.
    auto output = read_query_output(run, std::move(arguments), query_output_limit);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    auto entries = parse_line_history(*output);
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    if (auto checked = run.request->check(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    LineHistoryPage page;
    const std::size_t total = entries->size();
    // An offset at or past the end skips the loop: the page is empty, has_more is false and
    // next_offset equals the offset.
    for (std::size_t position = offset; position < total && page.entries.size() < page_size;
         ++position) {
        page.entries.push_back(std::move((*entries)[position]));
    }
    // Counts what was delivered, not what was asked for: offset 200 with 30 entries gives 230. The
    // cast loses nothing, as a page has at most 100 entries.
    page.next_offset = offset + static_cast<std::uint32_t>(page.entries.size());
    page.has_more = total > std::uint64_t{offset} + page_size;
    return page;
}

}  // namespace corvane::core::revision_reading
