/*
 * Builds the arguments of a git log run, cuts its output into records and parses these into
 * commits, details and file changes. For a log, take_record removes one complete record at a time
 * from the front of the output, parse_commit turns it into a summary and place_commit gives that
 * summary its place in the graph. Fields meant for machines, such as object IDs, times and counts,
 * are checked strictly and fail with InvalidHistory, while names and messages are decoded
 * leniently. The lane state passes from one commit to the next, so commits must be placed in log
 * order, children before parents.
 */
#include "history.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "text.h"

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

// Keeps empty pieces, because the position of a field gives its meaning: "a,,b" split at commas
// gives three pieces, and empty input gives one empty piece.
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

std::vector<std::string> parse_parents(std::string_view bytes) {
    const std::string decoded = text::decode_lossy(bytes);
    std::vector<std::string> parents;
    std::size_t start = 0;
    constexpr std::string_view white_space = "\t\n\f\r ";
    // Runs of white space count as one separator, and an empty field, as for a root commit, gives
    // no parents.
    while ((start = decoded.find_first_not_of(white_space, start)) != std::string::npos) {
        const std::size_t end = std::min(decoded.find_first_of(white_space, start), decoded.size());
        parents.push_back(decoded.substr(start, end - start));
        start = end;
    }
    return parents;
}

std::string trim_line_ends(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

// Refuses empty or non-ASCII bytes instead of decoding them, so that callers can look at the first
// character without a length check. The label only serves the error message.
Result<std::string> required_text(std::string_view bytes, std::string_view label) {
    const bool ascii = std::ranges::all_of(
        bytes, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    if (bytes.empty() || !ascii) {
        return std::unexpected(invalid(std::string(label) + " is missing or malformed"));
    }
    return std::string(bytes);
}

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
    // from_chars accepts a leading minus but not a plus, so only the plus is removed: "+60" is
    // read from "60", and "-60" stays whole for a time before 1970.
    if (number.front() == '+') {
        number.remove_prefix(1);
    }
    std::int64_t value = 0;
    // The digits are checked apart from the sign, which refuses "+", "+-5" and "12x". from_chars
    // alone would stop at the x and return 12. Values outside 64 bits fail as well.
    if (digits.empty() || !std::ranges::all_of(digits, is_digit) ||
        std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc{}) {
        return std::unexpected(invalid(std::string(label) + " is malformed"));
    }
    return value;
}

// "HEAD -> refs/heads/main, tag: refs/tags/v1" gives two entries, with the arrow and the tag mark
// left in. Git allows no space in a ref name, so the separator cannot occur inside one.
std::vector<std::string> parse_decorations(std::string_view bytes) {
    const std::string decoded = text::decode_lossy(bytes);
    std::vector<std::string> decorations;
    std::size_t start = 0;
    while (start <= decoded.size()) {
        std::size_t end = decoded.find(", ", start);
        if (end == std::string::npos) {
            end = decoded.size();
        }
        if (end > start) {
            decorations.push_back(decoded.substr(start, end - start));
        }
        // After the last piece this lies past the end of the text, which ends the loop.
        start = end + 2;
    }
    return decorations;
}

// A record is nine fields, each ended by a NUL, and then the byte 0x1e. An empty optional means
// that no complete record is there yet; an unfinished one stays in output, so the caller can add
// more bytes and call again. The returned view points into the caller's buffer and lasts only as
// long as those bytes do.
Result<std::optional<std::string_view>> take_record(std::string_view& output) {
    // git writes one NUL between two records of a -z log.
    const std::size_t start = output.find_first_not_of('\0');
    if (start == std::string_view::npos) {
        output = {};
        return std::nullopt;
    }
    std::size_t end = start;
    for (int field = 0; field < 9; ++field) {
        end = output.find('\0', end);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        ++end;
    }
    // All nine fields are here but the marker is not, which is an unfinished record and not a
    // malformed one.
    if (end == output.size()) {
        return std::nullopt;
    }
    if (output[end] != '\x1e') {
        return std::unexpected(invalid("record marker is missing"));
    }
    // The ninth NUL is left out so that splitting gives nine fields and not ten. With nine
    // one-letter fields, end is 18, the record is 17 bytes long and 19 bytes are removed, marker
    // included.
    const std::string_view record = output.substr(start, end - 1 - start);
    output.remove_prefix(end + 1);
    return record;
}

Result<std::vector<std::string>> log_arguments(const HistoryQuery& query,
                                               const std::optional<std::string>& revision) {
    std::vector<std::string> arguments = {"log",
                                          "-z",
                                          "--topo-order",
                                          "--decorate=full",
                                          "--no-color",
                                          "--no-show-signature",
                                          "--no-notes",
                                          "--encoding=UTF-8",
                                          std::string(log_format_argument)};
    // Only with --parents does %P print the parents that path limiting rewrote; the original
    // parents are never delivered, and their lanes would stay open for ever.
    if (query.path || query.path_filter) {
        arguments.push_back("--parents");
    }
    if (query.path_filter) {
        arguments.push_back(query.path_filter->follow_renames ? "--follow" : "--no-follow");
    }
    if (query.since_timestamp) {
        // The @ makes git read the number as seconds since 1970 and not guess at a date format.
        // The space is harmless because this is a single argument.
        arguments.push_back("--since=@" + std::to_string(*query.since_timestamp) + " +0000");
    }
    if (query.until_timestamp) {
        arguments.push_back("--until=@" + std::to_string(*query.until_timestamp) + " +0000");
    }
    // A given revision wins over all branches. With neither, the log starts at HEAD.
    if (query.all_branches && !revision) {
        arguments.push_back("--all");
    } else {
        arguments.push_back(revision.value_or("HEAD"));
    }
    if (query.path) {
        // Everything after the double dash is a path to git, so a path that looks like an option
        // or a branch is not taken for one. It must therefore follow the revision.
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

// Expects the nine fields of a record from take_record, without the marker. The graph members are
// not filled in here; place_commit does that.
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
    commit.author_name = text::decode_lossy(fields[3]);
    commit.author_email = text::decode_lossy(fields[4]);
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
    commit.subject = text::decode_lossy(fields[7]);
    commit.decorations = parse_decorations(fields[8]);
    // Only a merge, with two or more parents, can be collapsed, and it starts expanded.
    commit.collapse_state = commit.parents.size() > 1 ? HistoryCollapseState::expanded
                                                      : HistoryCollapseState::not_collapsible;
    return commit;
}

// Accepts only a full SHA-1 or SHA-256 ID in hexadecimal. Abbreviations, names such as HEAD and
// text starting with a dash are refused.
Result<void> validate_commit_oid(std::string_view oid) {
    if ((oid.size() != 40 && oid.size() != 64) || !std::ranges::all_of(oid, is_hex_digit)) {
        return std::unexpected(invalid("commit object ID is malformed"));
    }
    return {};
}

Result<CommitDetail> parse_commit_detail(std::string_view output) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Only the first nine NULs separate fields; what follows is the message, taken whole as the
    // tenth. Output with just three NULs gives four fields and fails the count below.
    while (fields.size() < 9) {
        const std::size_t end = output.find('\0', start);
        if (end == std::string_view::npos) {
            break;
        }
        fields.push_back(output.substr(start, end - start));
        start = end + 1;
    }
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
    detail.author_name = text::decode_lossy(fields[2]);
    detail.author_email = text::decode_lossy(fields[3]);
    auto author_time = parse_timestamp(fields[4], "author timestamp");
    if (!author_time) {
        return std::unexpected(author_time.error());
    }
    detail.author_time = *author_time;
    detail.committer_name = text::decode_lossy(fields[5]);
    detail.committer_email = text::decode_lossy(fields[6]);
    auto committer_time = parse_timestamp(fields[7], "committer timestamp");
    if (!committer_time) {
        return std::unexpected(committer_time.error());
    }
    detail.committer_time = *committer_time;
    detail.decorations = parse_decorations(fields[8]);
    detail.message = trim_line_ends(text::decode_lossy(fields[9]));
    return detail;
}

// Each record reads "12<tab>3<tab>src/a.cpp". One bad record fails the whole list rather than
// leaving a file out.
Result<std::vector<CommitFileChange>> parse_numstat_records(std::string_view output) {
    std::vector<CommitFileChange> files;
    for (std::string_view record : split(output, '\0')) {
        if (record.empty()) {
            continue;
        }
        const std::size_t first_tab = record.find('\t');
        if (first_tab == std::string_view::npos) {
            return std::unexpected(invalid("numstat deletions are missing"));
        }
        // Only the first two tabs separate fields, so a path that itself contains tabs stays
        // whole.
        const std::size_t second_tab = record.find('\t', first_tab + 1);
        if (second_tab == std::string_view::npos) {
            return std::unexpected(invalid("numstat path is missing"));
        }
        const std::string_view path = record.substr(second_tab + 1);
        // With NUL-separated output git writes a rename as an empty path followed by two names, so
        // such a record ends here. The diff must be made without rename detection.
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
        // The raw bytes are kept beside the decoded text, because decoding may replace bytes and
        // the result would no longer name the file.
        files.push_back(
            CommitFileChange{std::string(path), text::decode_lossy(path), *additions, *deletions});
    }
    return files;
}

Result<std::optional<std::uint64_t>> parse_numstat_count(std::string_view field) {
    // Git writes a dash for both counts of a binary file. The empty optional keeps "not counted"
    // apart from a real 0.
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

// Each lane holds the ID of a commit still awaited below. The commit takes its own lane, its
// parents take over that place, and edges link the lanes above the row to those below. Lanes [A
// colour 0, B colour 1] with next colour 2 and commit B with parents C and D become [A 0, C 1, D
// 2]; B sits in lane 1 and the row is 3 lanes wide.
void place_commit(LaneState& state, CommitSummary& commit,
                  std::span<const std::string> graph_parents) {
    std::vector<GraphLane>& lanes = state.lanes;
    const auto find_lane = [&lanes](std::string_view oid) -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < lanes.size(); ++index) {
            if (lanes[index].oid == oid) {
                return index;
            }
        }
        return std::nullopt;
    };

    std::size_t idx = 0;
    const std::optional<std::size_t> existing = find_lane(commit.oid);
    if (existing) {
        idx = *existing;
    } else {
        // No child has announced this commit, so it starts a branch in a new lane at the far left
        // with a colour of its own; idx stays 0.
        lanes.insert(lanes.begin(), GraphLane{commit.oid, state.next_color++});
    }
    // Edges need the lanes as they were above the row, so the copy is taken before the commit's
    // lane is removed.
    const std::vector<GraphLane> top = lanes;
    const std::uint32_t color = lanes[idx].color;
    lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(idx));

    std::size_t position = std::min(idx, lanes.size());
    for (std::size_t index = 0; index < graph_parents.size(); ++index) {
        // A parent that another child already awaits keeps its lane, and the two lines meet there
        // instead of opening a second one.
        if (find_lane(graph_parents[index])) {
            continue;
        }
        // The first parent continues the commit's line in the same colour, and further new parents
        // get fresh ones. Without parents the lane simply closes.
        const std::uint32_t lane_color = index == 0 ? color : state.next_color++;
        lanes.insert(lanes.begin() + static_cast<std::ptrdiff_t>(position),
                     GraphLane{graph_parents[index], lane_color});
        ++position;
    }

    std::vector<HistoryGraphEdge> edges;
    // Lanes that only pass by this row may shift sideways as others open or close, so each is
    // linked from its old index to its new one.
    for (std::size_t index = 0; index < top.size(); ++index) {
        if (index == idx) {
            continue;
        }
        if (const auto below = find_lane(top[index].oid)) {
            edges.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(*below),
                             top[index].color});
        }
    }
    // Only an awaited commit has a line coming in from above; the missing lower end means that it
    // stops at the commit.
    if (existing) {
        edges.push_back({static_cast<std::uint32_t>(idx), std::nullopt, color});
    }
    for (const std::string& parent : graph_parents) {
        if (const auto below = find_lane(parent)) {
            // The missing upper end means that the line starts at the commit. It takes the parent
            // lane's colour, which for a shared parent can differ from the commit's.
            edges.push_back(
                {std::nullopt, static_cast<std::uint32_t>(*below), lanes[*below].color});
        }
    }

    commit.graph_lane = static_cast<std::uint32_t>(idx);
    commit.graph_color = color;
    // The row must fit the lanes on both sides: a merge can widen it below, and a closing lane
    // leaves it wider above.
    commit.graph_lane_count =
        static_cast<std::uint32_t>(std::max({idx + 1, lanes.size(), top.size()}));
    commit.graph_edges = std::move(edges);
}

}  // namespace corvane::core::history
