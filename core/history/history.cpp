/*
 * Turns the output of git log, show and diff into commit lists, commit details and file counts,
 * and lays out the lanes of the commit graph. A reader starts git log once and serves its pages
 * from that one stream. Bytes gather in a pending buffer until a whole record can be cut off; the
 * commit is then parsed, checked against collapsed merges and the search, and placed on the graph.
 * Lanes carry over from row to row, so commits must be handled in the order git prints them, and a
 * commit the search leaves out still passes its parents on to the lanes.
 */
#include "history/history.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>
#include <unordered_map>

#include "base/text.h"

namespace corvane::core::history {
namespace {

GitCoreError invalid(std::string detail) {
    return GitCoreError::InvalidHistory{std::move(detail)};
}

bool is_digit(char byte) {
    return byte >= '0' && byte <= '9';
}

bool is_hex_digit(char byte) {
    return is_digit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

// Keeps empty pieces, so n separators give n + 1 pieces and empty input gives one empty piece;
// parse_commit relies on this to count its fields. The pieces are views into the input and must
// not outlive it.
std::vector<std::string_view> split(std::string_view bytes, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = bytes.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(bytes.substr(start));
            return pieces;
        }
        pieces.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
}

// A run of white space counts as one separator, and the blank field of a root commit gives no
// parents.
std::vector<std::string> parse_parents(std::string_view bytes) {
    const std::string decoded = text::decode_lossy(bytes);
    std::vector<std::string> parents;
    std::size_t start = 0;
    constexpr std::string_view white_space = "\t\n\f\r ";
    while ((start = decoded.find_first_not_of(white_space, start)) != std::string::npos) {
        const std::size_t end = std::min(decoded.find_first_of(white_space, start), decoded.size());
        parents.push_back(decoded.substr(start, end - start));
        start = end;
    }
    return parents;
}

// Cuts an outsized subject at a character boundary and marks the cut with an ellipsis.
void cut_subject(std::string& subject) {
    constexpr std::string_view ellipsis = "\u2026";
    if (subject.size() <= HistoryReader::subject_limit) {
        return;
    }
    // Room for the ellipsis is set aside first, so the result stays within the limit. Bytes of the
    // form 10xxxxxx continue a UTF-8 character: if the cut falls on the last byte of a three-byte
    // character, end moves back two bytes to its first one, and the whole character goes.
    std::size_t end = HistoryReader::subject_limit - ellipsis.size();
    while (end > 0 && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) {
        --end;
    }
    subject.resize(end);
    subject += ellipsis;
}

}  // namespace

// For fields that git writes in plain ASCII, such as object IDs and numbers. Empty input is an
// error too, so callers may look at the first character of the result.
Result<std::string> required_text(std::string_view bytes, std::string_view label) {
    const bool ascii = std::ranges::all_of(
        bytes, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    if (bytes.empty() || !ascii) {
        return std::unexpected(invalid(std::string(label) + " is missing or malformed"));
    }
    return std::string(bytes);
}

// Accepts an optional sign and decimal digits that fit 64 bits.
Result<std::int64_t> parse_timestamp(std::string_view bytes, std::string_view label) {
    auto ascii = required_text(bytes, label);
    if (!ascii) {
        return std::unexpected(ascii.error());
    }
    std::string_view number = *ascii;
    std::string_view digits = number;
    if (digits.front() == '+' || digits.front() == '-') {
        digits.remove_prefix(1);
    }
    // from_chars understands a minus sign but no plus sign, so only the plus is taken off: "+5" is
    // read as "5", while "-5" is read as it stands.
    if (number.front() == '+') {
        number.remove_prefix(1);
    }
    std::int64_t value = 0;
    // The digits are checked separately because from_chars stops at the first foreign character
    // and still succeeds: "12x" would pass as 12. The check also refuses "+-5" and a lone sign,
    // and from_chars itself reports overflow.
    if (digits.empty() || !std::ranges::all_of(digits, is_digit) ||
        std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc{}) {
        return std::unexpected(invalid(std::string(label) + " is malformed"));
    }
    return value;
}

std::vector<std::string> parse_decorations(std::string_view bytes) {
    const std::string decoded = text::decode_escaped(bytes);
    std::vector<std::string> decorations;
    std::size_t start = 0;
    // Stepping over the separator ends the loop: for "ab, cd" start goes from 0 to 4 and then to
    // 8, past the size of 6. Empty names are left out, so an empty field gives an empty list.
    while (start <= decoded.size()) {
        std::size_t end = decoded.find(", ", start);
        if (end == std::string::npos) {
            end = decoded.size();
        }
        if (end > start) {
            decorations.push_back(decoded.substr(start, end - start));
        }
        start = end + 2;
    }
    return decorations;
}

// Decides both the log format that log_arguments asks for and the number of fields that
// load_history expects. The two must agree, or records would be cut at the wrong place. A blank
// search text does not count as a search.
bool searches_messages(const HistoryQuery& query) {
    return query.field == HistorySearchField::message && !text::trim_whitespace(query.text).empty();
}

// Cuts one record off the front of the output. A record is field_count fields, each ended by a
// NUL, and then the marker 0x1E. With two fields, "a", NUL, "b", NUL, marker yields "a", NUL, "b"
// and moves the output on by five bytes. Nothing is returned while the record is incomplete, and
// the output then stays as it was, unless it held only NULs and is emptied. The record is a view
// into the caller's buffer.
Result<std::optional<std::string_view>> take_record(std::string_view& output, int field_count) {
    // git writes one NUL between two records of a -z log.
    const std::size_t start = output.find_first_not_of('\0');
    if (start == std::string_view::npos) {
        output = {};
        return std::nullopt;
    }
    std::size_t end = start;
    for (int field = 0; field < field_count; ++field) {
        // Fields are counted by their NULs, so a 0x1E inside a field's text is not taken for the
        // marker.
        end = output.find('\0', end);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        ++end;
    }
    // The marker itself has not arrived yet, so the record still counts as incomplete.
    if (end == output.size()) {
        return std::nullopt;
    }
    if (output[end] != '\x1e') {
        return std::unexpected(invalid("record marker is missing"));
    }
    const std::string_view record = output.substr(start, end - 1 - start);
    output.remove_prefix(end + 1);
    return record;
}

// Builds the command line in the order git needs: options, then what to walk, then "--" and the
// paths. A given revision takes precedence over all_branches, and without either the walk starts
// at HEAD. The search text is not passed on, since the reader matches it itself.
Result<std::vector<std::string>> log_arguments(const HistoryQuery& query,
                                               const std::optional<std::string>& revision) {
    std::vector<std::string> arguments = {
        "log",
        "-z",
        "--topo-order",
        "--decorate=full",
        "--no-color",
        "--no-show-signature",
        "--no-notes",
        "--encoding=UTF-8",
        std::string(searches_messages(query) ? message_search_format_argument
                                             : log_format_argument)};
    arguments.insert(arguments.end(), decoration_arguments.begin(), decoration_arguments.end());
    // Only with --parents does %P print the parents that path limiting rewrote; the original
    // parents are never delivered, and their lanes would stay open for ever.
    if (query.path || query.path_filter) {
        arguments.push_back("--parents");
    }
    // log.follow would follow a single path through renames, and --follow rewrites no parents.
    if (query.path_filter) {
        arguments.push_back(query.path_filter->follow_renames ? "--follow" : "--no-follow");
    } else if (query.path) {
        arguments.push_back("--no-follow");
    }
    if (query.since_timestamp) {
        arguments.push_back("--since=@" + std::to_string(*query.since_timestamp) + " +0000");
    }
    if (query.until_timestamp) {
        arguments.push_back("--until=@" + std::to_string(*query.until_timestamp) + " +0000");
    }
    if (query.all_branches && !revision) {
        // The application's own references (the redo target) and the stash, whose commits and
        // their index and untracked parents are no one's branch, are not history to show.
        arguments.push_back("--exclude=refs/corvane/*");
        arguments.push_back("--exclude=refs/stash");
        arguments.push_back("--all");
    } else {
        arguments.push_back(revision.value_or("HEAD"));
    }
    if (query.path) {
        arguments.push_back("--");
        arguments.push_back(*query.path);
    }
    if (query.path_filter) {
        auto terms = history_path::parse_path_filter(*query.path_filter);
        if (!terms) {
            return std::unexpected(terms.error());
        }
        arguments.push_back("--");
        for (const std::string& term : *terms) {
            arguments.push_back(history_path::pathspec(term, query.path_filter->mode,
                                                       query.path_filter->ignore_case));
        }
    }
    return arguments;
}

// Expects the nine fields of a log record in their fixed order: object ID, short ID, parents,
// author name, email and time, committer time, subject and decorations. The message of a message
// search must have been cut off before.
Result<CommitSummary> parse_commit(std::string_view record) {
    const std::vector<std::string_view> fields = split(record, '\0');
    if (fields.size() != 9) {
        return std::unexpected(
            invalid("expected 9 fields, found " + std::to_string(fields.size())));
    }
    CommitSummary commit;
    auto oid = required_text(fields[0], "object ID");
    if (!oid) {
        return std::unexpected(oid.error());
    }
    commit.oid = std::move(*oid);
    auto short_oid = required_text(fields[1], "short object ID");
    if (!short_oid) {
        return std::unexpected(short_oid.error());
    }
    commit.short_oid = std::move(*short_oid);
    commit.parents = parse_parents(fields[2]);
    commit.author_name = text::decode_escaped(fields[3]);
    commit.author_email = text::decode_escaped(fields[4]);
    auto author_time = parse_timestamp(fields[5], "author timestamp");
    if (!author_time) {
        return std::unexpected(author_time.error());
    }
    commit.author_time = *author_time;
    auto committer_time = parse_timestamp(fields[6], "committer timestamp");
    if (!committer_time) {
        return std::unexpected(committer_time.error());
    }
    commit.committer_time = *committer_time;
    commit.subject = text::decode_escaped(fields[7]);
    commit.decorations = parse_decorations(fields[8]);
    // Only a commit with several parents can be collapsed. It starts out as expanded, and
    // load_history replaces this state when the merge is listed for collapsing.
    commit.collapse_state = commit.parents.size() > 1 ? HistoryCollapseState::expanded
                                                      : HistoryCollapseState::not_collapsible;
    return commit;
}

// Takes a full SHA-1 ID of 40 digits or a full SHA-256 ID of 64, in either case. Abbreviations and
// names of references are refused, and what passes cannot be read by git as an option.
Result<void> validate_commit_oid(std::string_view oid) {
    if ((oid.size() != 40 && oid.size() != 64) || !std::ranges::all_of(oid, is_hex_digit)) {
        return std::unexpected(invalid("commit object ID is malformed"));
    }
    return {};
}

// Checks the number first, then the form of the IDs, then that none is given twice. IDs that
// differ only in case name the same commit and count as duplicates.
Result<void> check_collapsed_merges(std::span<const std::string> oids) {
    if (oids.size() > merge_collapse::max_collapsed_merges) {
        return std::unexpected(invalid("at most " +
                                       std::to_string(merge_collapse::max_collapsed_merges) +
                                       " collapsed merges are allowed"));
    }
    for (const std::string& oid : oids) {
        if (auto valid = validate_commit_oid(oid); !valid) {
            return valid;
        }
    }
    // The ids are hexadecimal by now, so their lower case changes only ASCII letters.
    std::set<std::string> seen;
    for (const std::string& oid : oids) {
        if (!seen.insert(text::to_lower(oid)).second) {
            return std::unexpected(invalid("collapsed merge object IDs must be unique"));
        }
    }
    return {};
}

// Only the first nine NULs separate fields; what follows them is the message, taken whole even if
// it holds further NULs.
Result<CommitDetail> parse_commit_detail(std::string_view output) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (fields.size() < 9) {
        const std::size_t end = output.find('\0', start);
        if (end == std::string_view::npos) {
            break;
        }
        fields.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    // After an early break this adds the unfinished piece, so the number in the error below counts
    // it as well.
    fields.push_back(output.substr(std::min(start, output.size())));
    if (fields.size() < 10) {
        return std::unexpected(
            invalid("expected 10 detail fields, found " + std::to_string(fields.size())));
    }
    CommitDetail detail;
    auto oid = required_text(fields[0], "object ID");
    if (!oid) {
        return std::unexpected(oid.error());
    }
    detail.oid = std::move(*oid);
    detail.parents = parse_parents(fields[1]);
    detail.author_name = text::decode_escaped(fields[2]);
    detail.author_email = text::decode_escaped(fields[3]);
    auto author_time = parse_timestamp(fields[4], "author timestamp");
    if (!author_time) {
        return std::unexpected(author_time.error());
    }
    detail.author_time = *author_time;
    detail.committer_name = text::decode_escaped(fields[5]);
    detail.committer_email = text::decode_escaped(fields[6]);
    auto committer_time = parse_timestamp(fields[7], "committer timestamp");
    if (!committer_time) {
        return std::unexpected(committer_time.error());
    }
    detail.committer_time = *committer_time;
    detail.decorations = parse_decorations(fields[8]);
    detail.message = std::string(text::trim_line_ends(text::decode_escaped(fields[9])));
    return detail;
}

// Reads records of the form additions, tab, deletions, tab, path. Only the first two tabs
// separate: "3\t1\ta\tb" has the path "a\tb". The callers' --no-renames matters here, since with
// -z git writes a rename as an empty path followed by two more records.
Result<std::vector<CommitFileChange>> parse_numstat_records(std::string_view output) {
    std::vector<CommitFileChange> files;
    for (std::string_view record : split(output, '\0')) {
        // The NUL after the last record leaves an empty piece at the end.
        if (record.empty()) {
            continue;
        }
        const std::size_t first_tab = record.find('\t');
        if (first_tab == std::string_view::npos) {
            return std::unexpected(invalid("numstat deletions are missing"));
        }
        const std::size_t second_tab = record.find('\t', first_tab + 1);
        if (second_tab == std::string_view::npos) {
            return std::unexpected(invalid("numstat path is missing"));
        }
        const std::string_view path = record.substr(second_tab + 1);
        if (path.empty()) {
            return std::unexpected(invalid("numstat path is empty"));
        }
        auto additions = parse_numstat_count(record.substr(0, first_tab));
        if (!additions) {
            return std::unexpected(additions.error());
        }
        auto deletions =
            parse_numstat_count(record.substr(first_tab + 1, second_tab - first_tab - 1));
        if (!deletions) {
            return std::unexpected(deletions.error());
        }
        files.push_back(
            CommitFileChange{std::string(path), text::display_name(path), *additions, *deletions});
    }
    return files;
}

// Git writes "-" in place of a count for a binary file. That becomes an empty optional, which is
// not the same as a count of zero.
Result<std::optional<std::uint64_t>> parse_numstat_count(std::string_view field) {
    if (field == "-") {
        return std::optional<std::uint64_t>{};
    }
    auto ascii = required_text(field, "numstat count");
    if (!ascii) {
        return std::unexpected(ascii.error());
    }
    const std::optional<std::uint64_t> value = text::parse_u64(*ascii);
    if (!value) {
        return std::unexpected(invalid("numstat count is malformed"));
    }
    return value;
}

// The format must yield the ten fields that parse_commit_detail expects; --no-patch keeps a diff
// from being appended to the last of them, the message.
std::vector<std::string> commit_detail_arguments(std::string_view oid) {
    std::vector<std::string> arguments = {"show",
                                          "--no-patch",
                                          "--decorate=full",
                                          "--no-color",
                                          "--no-show-signature",
                                          "--no-notes",
                                          "--encoding=UTF-8",
                                          std::string(detail_format_argument)};
    arguments.insert(arguments.end(), decoration_arguments.begin(), decoration_arguments.end());
    arguments.emplace_back(oid);
    return arguments;
}

// Runs git twice: the first call reads the commit, and the parents found there decide how the
// second one counts the changed files. The ID is checked before it reaches a command line. A
// failure in either step fails the whole call, so no detail without its files is returned.
Result<CommitDetail> load_commit_detail(const command::GitCommandRunner& runner,
                                        const std::filesystem::path& repository_path,
                                        std::string_view oid) {
    if (auto valid = validate_commit_oid(oid); !valid) {
        return std::unexpected(valid.error());
    }
    auto shown = runner.run(command::Initiator::automatic, repository_path,
                            commit_detail_arguments(oid), std::nullopt, true, {0});
    if (!shown) {
        return std::unexpected(shown.error());
    }
    auto detail = parse_commit_detail(shown->stdout_bytes);
    if (!detail) {
        return std::unexpected(detail.error());
    }
    std::vector<std::string> arguments;
    // A root commit has no parent to compare with, so --root makes diff-tree show its whole tree
    // as added. Without --no-commit-id the output would begin with the commit's ID, which is no
    // numstat record.
    if (detail->parents.empty()) {
        arguments = {"diff-tree",
                     "--root",
                     "--no-commit-id",
                     "-r",
                     "-z",
                     "--numstat",
                     "--no-renames",
                     "--no-ext-diff",
                     "--no-textconv",
                     std::string(oid),
                     "--"};
    } else {
        // A merge is compared with its first parent only, so the list shows what the merge brought
        // into that line of history.
        arguments = {"diff",
                     "-z",
                     "--numstat",
                     "--no-renames",
                     "--no-ext-diff",
                     "--no-textconv",
                     detail->parents[0],
                     std::string(oid),
                     "--"};
    }
    auto numstat = runner.run(command::Initiator::automatic, repository_path, std::move(arguments),
                              std::nullopt, true, {0});
    if (!numstat) {
        return std::unexpected(numstat.error());
    }
    auto files = parse_numstat_records(numstat->stdout_bytes);
    if (!files) {
        return std::unexpected(files.error());
    }
    detail->files = std::move(*files);
    return detail;
}

namespace {

// A lane with an empty oid and nothing in also waits for no commit.
bool lane_waits_for(const GraphLane& lane, std::string_view oid) {
    return lane.oid == oid || std::ranges::find(lane.also, oid) != lane.also.end();
}

// Calls `visit` with each commit the lane waits for, its own first; none for a lane that leads
// to nothing any more.
template <class Visit>
void for_each_awaited(const GraphLane& lane, Visit&& visit) {
    if (!lane.oid.empty()) {
        visit(lane.oid);
    }
    for (const std::string& oid : lane.also) {
        visit(oid);
    }
}

}  // namespace

// Computes one row of the graph: top holds the lanes that enter it, lanes those that leave it.
// Take top waiting for A and M, and place M with the parents P and Q. A's lane goes straight on,
// M's lane ends in the node, and P and Q open lanes at column 1, P with M's color and Q with a new
// one. The next row gets A, P, Q, and the row is three lanes wide.
void place_commit(LaneState& state, CommitSummary& commit,
                  std::span<const std::string> graph_parents) {
    std::vector<GraphLane> top = std::move(state.lanes);
    const auto first = std::ranges::find_if(
        top, [&](const GraphLane& lane) { return lane_waits_for(lane, commit.oid); });
    const bool existing = first != top.end();
    // A commit no lane waits for opens one to the right of the open lanes, as git log --graph
    // does: every open lane stays where the row above left it.
    const std::size_t idx = existing ? static_cast<std::size_t>(first - top.begin()) : top.size();
    if (!existing) {
        top.push_back(GraphLane{commit.oid, state.next_color++});
    }
    const std::uint32_t color = top[idx].color;

    // Only a filtered history has lanes that wait for the same commit: every lane that waits
    // for this one ends in its node, and a commit that several lanes wait for stays with the
    // leftmost of them. A lane that is left waiting for nothing else joins the lane that took
    // over what it waited for; one that still waits for others goes on, split from the line
    // into the node, and one that leads to nothing stops. Lookups go through a map, since a wide
    // history keeps a thousand lanes open and more.
    std::vector<GraphLane> lanes;
    lanes.reserve(top.size() + graph_parents.size());
    // Maps an awaited commit to its index in lanes, counted before the opened lanes are inserted.
    // The keys are views into the strings of top, so top must stay unchanged as long as the map is
    // used.
    std::unordered_map<std::string_view, std::size_t> waiting;
    std::vector<std::optional<std::size_t>> goes_on(top.size());
    std::vector<bool> ends(top.size(), false);
    for (std::size_t index = 0; index < top.size(); ++index) {
        ends[index] = lane_waits_for(top[index], commit.oid);
        GraphLane below{{}, top[index].color};
        std::vector<std::string_view> kept;
        std::optional<std::size_t> joined;
        for_each_awaited(top[index], [&](const std::string& oid) {
            if (oid == commit.oid) {
                return;
            }
            // An earlier lane, further left, already waits for this commit. Only the first such
            // lane is remembered, and it matters only if nothing is kept.
            if (const auto found = waiting.find(oid); found != waiting.end()) {
                joined = joined.value_or(found->second);
                return;
            }
            kept.push_back(oid);
            (below.oid.empty() ? below.oid : below.also.emplace_back()) = oid;
        });
        if (!kept.empty()) {
            // The index is that of the lane about to be added, so the map has to be filled before
            // the push_back.
            for (const std::string_view oid : kept) {
                waiting.emplace(oid, lanes.size());
            }
            goes_on[index] = lanes.size();
            lanes.push_back(std::move(below));
        } else if (!ends[index]) {
            goes_on[index] = joined;
        }
    }

    // New lanes open at the node's column, or at the right end if lanes that ended have left
    // fewer: a node in column 3 with two lanes left opens them at 2.
    const std::size_t position = std::min(idx, lanes.size());
    std::vector<GraphLane> opened;
    for (std::size_t index = 0; index < graph_parents.size(); ++index) {
        const std::string& parent = graph_parents[index];
        // A parent that some lane already waits for needs no lane of its own, and a parent that is
        // named twice opens only one.
        if (waiting.contains(parent) ||
            std::ranges::find(opened, parent, &GraphLane::oid) != opened.end()) {
            continue;
        }
        // The first parent continues the commit's color, so a line of first parents keeps one
        // color down the graph.
        opened.push_back(GraphLane{parent, index == 0 ? color : state.next_color++});
    }
    // Turns an index from before the insertion into the final one: with position 1 and two opened
    // lanes, 0 stays 0 and 1 becomes 3.
    const auto shifted = [&](std::size_t index) {
        return static_cast<std::uint32_t>(index < position ? index : index + opened.size());
    };
    // Meant only for the commit's graph parents: the loop above has made sure that each of them is
    // either in the map or among the opened lanes.
    const auto lane_below = [&](std::string_view oid) -> std::uint32_t {
        if (const auto found = waiting.find(oid); found != waiting.end()) {
            return shifted(found->second);
        }
        const auto found = std::ranges::find(opened, oid, &GraphLane::oid);
        return static_cast<std::uint32_t>(position +
                                          static_cast<std::size_t>(found - opened.begin()));
    };

    // An edge holds the column above, the column below and a color. Without a column below it ends
    // in the node, and without one above it starts there.
    std::vector<HistoryGraphEdge> edges;
    for (std::size_t index = 0; index < top.size(); ++index) {
        if (goes_on[index]) {
            edges.push_back(
                {static_cast<std::uint32_t>(index), shifted(*goes_on[index]), top[index].color});
        }
    }
    for (std::size_t index = 0; index < top.size(); ++index) {
        // A lane that was opened for this very commit has no line coming from the row above, so it
        // gets no edge into the node.
        if (ends[index] && (existing || index != idx)) {
            edges.push_back({static_cast<std::uint32_t>(index), std::nullopt, top[index].color});
        }
    }
    // Has to come before the edges to the parents, which look up their colors by final index.
    lanes.insert(lanes.begin() + static_cast<std::ptrdiff_t>(position), opened.begin(),
                 opened.end());
    for (const std::string& parent : graph_parents) {
        const std::uint32_t below = lane_below(parent);
        edges.push_back({std::nullopt, below, lanes[below].color});
    }

    commit.graph_lane = static_cast<std::uint32_t>(idx);
    commit.graph_color = color;
    // Wide enough for the node, the lanes above and the lanes below, whichever reaches furthest.
    commit.graph_lane_count =
        static_cast<std::uint32_t>(std::max({idx + 1, lanes.size(), top.size()}));
    commit.graph_edges = std::move(edges);
    state.lanes = std::move(lanes);
}

// Keeps the graph connected across a commit that is not shown: lanes that waited for it wait for
// its parents instead. If a lane waits for B, and B has the parents C and D, it then waits for C
// first and for D in also. A commit no lane waits for changes nothing.
void pass_over(LaneState& state, const CommitSummary& commit) {
    // A lane that led only to a left-out root leads to nothing: it waits for no commit, and it
    // stops at the next row.
    for (GraphLane& lane : state.lanes) {
        if (!lane_waits_for(lane, commit.oid)) {
            continue;
        }
        // The new list is built from copies, because the strings being visited belong to the lane
        // that is overwritten afterwards.
        std::vector<std::string> awaited;
        const auto add = [&](const std::string& oid) {
            if (std::ranges::find(awaited, oid) == awaited.end()) {
                awaited.push_back(oid);
            }
        };
        for_each_awaited(lane, [&](const std::string& oid) {
            if (oid != commit.oid) {
                add(oid);
                return;
            }
            for (const std::string& parent : commit.parents) {
                add(parent);
            }
        });
        // The first awaited commit becomes the lane's own and the rest go to also. An empty list
        // leaves both empty.
        lane.oid = awaited.empty() ? std::string() : std::move(awaited.front());
        lane.also.assign(std::make_move_iterator(awaited.begin() + (awaited.empty() ? 0 : 1)),
                         std::make_move_iterator(awaited.end()));
    }
}

// Stops the log and, if one is registered, the auxiliary command. The flag is set under the lock,
// so a command registered later sees it and is stopped by HistoryAuxiliaryCancellation. The
// requests themselves are made after the lock is released. Returns true if at least one of them
// reports success.
bool HistoryCancellationState::cancel() {
    std::optional<command::GitCommandCancellation> auxiliary;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        auxiliary = m_auxiliary;
    }
    bool stopped = m_request->cancel();
    if (auxiliary && auxiliary->request_termination(command::TerminationReason::cancelled)) {
        stopped = true;
    }
    return stopped;
}

// Registers a command for as long as this object lives. Storing it and testing the flag under one
// lock leaves no gap: a cancel either comes earlier and is seen here, or comes later and finds the
// command. The state has one slot, so only one command may be registered at a time.
HistoryAuxiliaryCancellation::HistoryAuxiliaryCancellation(
    std::shared_ptr<HistoryCancellationState> state, command::GitCommandCancellation command)
    : m_state(std::move(state)) {
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_auxiliary = command;
    if (m_state->m_cancelled) {
        command.request_termination(command::TerminationReason::cancelled);
    }
}

// Empties the slot, so that a later cancel does not reach for a command that is done.
HistoryAuxiliaryCancellation::~HistoryAuxiliaryCancellation() {
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_auxiliary.reset();
}

// Starts git log and builds the reader around its stream; no commit is parsed before the first
// page. The request must not be null, since page() dereferences it. The cancellation may be null,
// and then one is made from the request.
Result<HistoryReader> HistoryReader::start(const command::GitCommandRunner& runner,
                                           const std::filesystem::path& repository_path,
                                           HistoryQuery query, std::optional<std::string> revision,
                                           std::shared_ptr<status_request::StatusRequest> request,
                                           std::shared_ptr<HistoryCancellationState> cancellation) {
    auto arguments = log_arguments(query, revision);
    if (!arguments) {
        return std::unexpected(arguments.error());
    }
    // A plain path is matched literally, while the terms of a path filter are turned into
    // pathspecs that git has to interpret.
    const bool literal_pathspecs = !query.path_filter;
    auto stream = runner.stream_with_permit(command::Initiator::automatic, repository_path,
                                            std::move(*arguments), {0}, request, literal_pathspecs);
    if (!stream) {
        return std::unexpected(stream.error());
    }
    if (!cancellation) {
        cancellation = std::make_shared<HistoryCancellationState>(request);
    }
    // Hiding commits is only sound when the listing is the whole history: a filtered one does
    // not show the side commits a merge brought in anyway.
    const bool collapse_enabled = text::trim_whitespace(query.text).empty() && !query.path &&
                                  !query.path_filter && !query.since_timestamp &&
                                  !query.until_timestamp;
    // Built before the return below, which moves the query and the request away.
    merge_collapse::MergeCollapse collapse(runner, repository_path, std::move(cancellation),
                                           query.collapsed_merge_oids, collapse_enabled);
    return HistoryReader(std::move(query), std::move(*stream), std::move(request),
                         std::move(collapse));
}

// The needle and the graph flag are read from m_query, because the parameter has been moved from.
// No graph is drawn when renames are followed, since the parents are not rewritten then and lanes
// would wait for commits that never come.
HistoryReader::HistoryReader(HistoryQuery query, command::GitCommandStream stream,
                             std::shared_ptr<status_request::StatusRequest> request,
                             merge_collapse::MergeCollapse collapse)
    : m_query(std::move(query)),
      m_stream(std::move(stream)),
      m_request(std::move(request)),
      m_needle(text::to_lower(text::trim_whitespace(m_query.text))),
      m_graph_enabled(!(m_query.path_filter && m_query.path_filter->follow_renames)),
      m_collapse(std::move(collapse)) {}

// Reads one commit more than it returns to learn whether another page exists, and keeps it for the
// next call. With 51 commits and a page size of 50, the first page loads all 51, returns 50 and
// sets has_more; the second begins with the kept one.
Result<HistoryPage> HistoryReader::page(std::uint32_t page_size) {
    if (page_size == 0) {
        return std::unexpected(
            GitCoreError::InvalidHistory{"page size must be greater than zero", true});
    }
    // Every page gets the read budget's full time, however long the reader has lived.
    if (m_started && m_request->read_budget()) {
        m_request->read_budget()->restart();
    }
    m_started = true;
    // Has to be a named variable: it stays in force until the page returns.
    const command::GitCommandTimeoutGuard guard = m_stream.timeout_guard();

    HistoryPage page;
    page.commits.reserve(page_size);
    if (m_lookahead) {
        page.commits.push_back(std::move(*m_lookahead));
        m_lookahead.reset();
    }
    while (page.commits.size() < page_size) {
        auto commit = load_history();
        if (!commit) {
            return std::unexpected(commit.error());
        }
        // The history ended before the page was full, so there is nothing to look ahead to.
        if (!*commit) {
            return page;
        }
        page.commits.push_back(std::move(**commit));
    }
    auto next = load_history();
    if (!next) {
        return std::unexpected(next.error());
    }
    m_lookahead = std::move(*next);
    page.has_more = m_lookahead.has_value();
    return page;
}

// Returns the next commit to show, or nothing at the end of the log. Each round either cuts a
// record from the pending bytes or reads more and tries again.
Result<std::optional<CommitSummary>> HistoryReader::load_history() {
    while (true) {
        std::string_view unread = m_pending;
        const bool with_message = searches_messages(m_query);
        auto record = take_record(unread, with_message ? 10 : 9);
        if (!record) {
            return std::unexpected(record.error());
        }
        if (!*record) {
            // The difference in size is what take_record used up. Here that is nothing for a
            // partial record, or the whole buffer if it held only NULs.
            m_pending.erase(0, m_pending.size() - unread.size());
            // Keeps the subtraction below from reaching zero or wrapping around.
            if (m_pending.size() >= record_limit) {
                return std::unexpected(invalid("History record exceeds 64 MiB"));
            }
            auto read = m_stream.read_record('\x1e', m_pending, record_limit - m_pending.size());
            if (!read) {
                // The stream names its own limit, which is not this reader's.
                if (read.error().is<GitCoreError::InvalidHistory>()) {
                    return std::unexpected(invalid("History record exceeds 64 MiB"));
                }
                return std::unexpected(read.error());
            }
            // The stream has ended. NULs left over are separators, but other bytes belong to a
            // record that was cut off.
            if (*read == 0) {
                if (m_pending.find_first_not_of('\0') != std::string::npos) {
                    return std::unexpected(invalid("history record is incomplete"));
                }
                return std::nullopt;
            }
            continue;
        }
        std::string_view summary = **record;
        // Copied: the pending bytes it lies in are let go below.
        std::string message;
        // In this format the message is the tenth and last field. Cutting it off leaves the nine
        // that parse_commit expects.
        if (with_message) {
            const std::size_t last = summary.rfind('\0');
            message = summary.substr(last + 1);
            summary = summary.substr(0, last);
        }
        auto commit = parse_commit(summary);
        // Only after parsing may these bytes go, since the summary is a view into them; the parsed
        // commit holds its own strings.
        m_pending.erase(0, m_pending.size() - unread.size());
        // One very large record would otherwise keep its memory for the reader's whole life.
        if (m_pending.capacity() > 2 * subject_limit) {
            m_pending.shrink_to_fit();
        }
        if (!commit) {
            return std::unexpected(commit.error());
        }
        // Skipped before the lanes are touched, so a hidden commit neither opens a lane nor
        // changes one.
        if (m_collapse.hides(commit->oid)) {
            continue;
        }
        // Cut before the search, so a search over all fields sees the subject as it is listed. A
        // message search uses the full message.
        cut_subject(commit->subject);
        if (!matches_search(*commit, message)) {
            pass_over(m_graph, *commit);
            continue;
        }
        std::span<const std::string> graph_parents = commit->parents;
        if (commit->parents.size() > 1 && m_collapse.listed(commit->oid)) {
            // The decision looks at the lanes as the row above left them, so it has to come before
            // place_commit.
            auto decision = m_collapse.decide(*commit, m_graph.lanes);
            if (!decision) {
                return std::unexpected(std::move(decision.error()));
            }
            commit->collapse_state = decision->state;
            commit->hidden_commit_count = decision->hidden_commit_count;
            if (decision->first_parent_only) {
                // Only the graph loses the other parents; commit->parents still names them all.
                graph_parents = graph_parents.first(1);
            }
        }
        if (m_graph_enabled) {
            place_commit(m_graph, *commit, graph_parents);
        }
        return std::move(*commit);
    }
}

// Both sides are in lower case, the needle since construction. The message is empty unless the
// query searches messages, and the search over all fields does not look at it.
bool HistoryReader::matches_search(const CommitSummary& commit, std::string_view message) const {
    if (m_needle.empty()) {
        return true;
    }
    const auto contains = [this](std::string_view field) {
        return text::to_lower(field).find(m_needle) != std::string::npos;
    };
    switch (m_query.field) {
        case HistorySearchField::all:
            return contains(commit.subject) || contains(commit.author_name) ||
                   contains(commit.author_email) || contains(commit.oid) ||
                   contains(commit.short_oid) || std::ranges::any_of(commit.decorations, contains);
        case HistorySearchField::message:
            // Line by line, as git log -i -F --grep matches a message.
            return std::ranges::any_of(split(message, '\n'), contains);
        case HistorySearchField::author:
            return contains(commit.author_name) || contains(commit.author_email);
        case HistorySearchField::hash:
            return contains(commit.oid) || contains(commit.short_oid);
    }
    // Reached only if the field holds a value outside the enumeration.
    return false;
}

}  // namespace corvane::core::history
