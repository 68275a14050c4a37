// `git log` records as the history reads them: framed by their NULs and record marker, parsed
// into commits, and laid out into the graph's lanes, with and without the raw message of a
// message search.
#include <algorithm>
#include <set>

#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/history.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace history = core::history;
using InvalidHistory = core::GitCoreError::InvalidHistory;

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    history::HistoryQuery query;
    corpus.add("log", printed(rich, *history::log_arguments(query, std::nullopt)));
    query.all_branches = true;
    corpus.add("log-all", printed(rich, *history::log_arguments(query, std::nullopt)));
    // `all_branches` is still set from the step before, so this seed follows the file through all
    // branches.
    query.path = "a.txt";
    corpus.add("log-path", printed(rich, *history::log_arguments(query, std::nullopt)));
    // A fresh query keeps the path and the branches set above out of the message search.
    history::HistoryQuery search;
    search.field = history::HistorySearchField::message;
    search.text = "commit";
    corpus.add("log-messages", printed(rich, *history::log_arguments(search, std::nullopt)));
}

void check_commit(const history::CommitSummary& commit) {
    require(!commit.oid.empty() && !commit.short_oid.empty(), "a commit without its ids");
    // A root commit has no parents and passes. Git parts the parents' ids with spaces, so white
    // space inside one would mean that two were read as one.
    for (const std::string& parent : commit.parents) {
        require(!parent.empty() && parent.find_first_of(" \t\n\r\f") == std::string::npos,
                "a parent that is empty or holds white space");
    }
    for (const std::string& decoration : commit.decorations) {
        // Only a comma followed by a space parts decorations. A ref name may hold a comma but not
        // a space, so a comma alone is allowed.
        require(!decoration.empty() && decoration.find(", ") == std::string::npos,
                "a decoration that is empty or holds a separator");
    }
    require(core::text::is_valid_utf8(commit.subject) &&
                core::text::is_valid_utf8(commit.author_name) &&
                core::text::is_valid_utf8(commit.author_email),
            "text of a commit that is not UTF-8");
}

// The lanes a row starts with and ends with bound every edge of the row.
void check_row(const history::CommitSummary& commit, std::size_t lanes_above,
               const history::LaneState& below) {
    require(commit.graph_lane < commit.graph_lane_count, "a node outside the row's lanes");
    require(below.lanes.size() <= commit.graph_lane_count, "more lanes below than the row has");
    for (const history::HistoryGraphEdge& edge : commit.graph_edges) {
        // The upper end is included at the top but not at the bottom: with two lanes above, 0, 1
        // and 2 pass, while with two lanes below only 0 and 1 do.
        require(!edge.top_lane || *edge.top_lane <= lanes_above,
                "an edge from a lane the row above does not have");
        require(!edge.bottom_lane || *edge.bottom_lane < below.lanes.size(),
                "an edge into a lane the row below does not have");
        // This asks whether each end is set, not for its value, so lane 0 counts as an end.
        require(edge.top_lane || edge.bottom_lane, "an edge with neither end");
    }
    // One set takes the ids of all lanes, `oid` and `also` alike, so an id may occur only once in
    // the whole state. The set holds views into `below`, which does not change here.
    std::set<std::string_view> waiting;
    for (const history::GraphLane& lane : below.lanes) {
        require(waiting.insert(lane.oid).second, "two lanes below a row wait for one commit");
        for (const std::string& oid : lane.also) {
            require(waiting.insert(oid).second, "two lanes below a row wait for one commit");
        }
    }
}

// `field_count` is 9 for plain records and 10 for those with a raw message at the end. A framing
// error ends the reading with false, while a commit that is refused only makes the result false
// and the records after it are still read.
bool read_records(std::string_view output, int field_count) {
    history::LaneState lanes;
    bool parsed_all = true;
    while (true) {
        const auto record = history::take_record(output, field_count);
        if (!record) {
            require_own_error<InvalidHistory>(record.error());
            return false;
        }
        // A result without a record means that the output is used up, which is not an error.
        if (!*record) {
            return parsed_all;
        }
        std::string_view summary = **record;
        if (field_count == 10) {
            // The raw message comes after the last NUL, and cutting there leaves `parse_commit`
            // the same nine fields as in a plain record.
            summary = summary.substr(0, summary.rfind('\0'));
        }
        auto commit = history::parse_commit(summary);
        if (parsed_or_refused<InvalidHistory>(commit) == nullptr) {
            parsed_all = false;
            continue;
        }
        // This has to come before the choice below, since `oid.back()` needs an id that is not
        // empty.
        check_commit(*commit);
        // A history filtered by a search passes over the commits it does not show.
        if (commit->oid.back() % 5 == 0) {
            // The choice hangs on the id's last character, so the same input always takes the same
            // way. Among hexadecimal digits 2, 7 and d have codes that divide by five (50, 55 and
            // 100), so commits with these endings are passed over.
            history::pass_over(lanes, *commit);
            continue;
        }
        // The count must be taken first, because `place_commit` changes `lanes` to the state below
        // the row.
        const std::size_t lanes_above = lanes.lanes.size();
        history::place_commit(lanes, *commit, commit->parents);
        check_row(*commit, lanes_above, lanes);
    }
}

// The same bytes are read under both record shapes, each time with lanes of their own, and neither
// result keeps the other from running.
bool read(std::string_view bytes) {
    const bool summaries = read_records(bytes, 9);
    const bool with_messages = read_records(bytes, 10);
    return summaries || with_messages;
}

const TargetRegistration registration({
    .name = "history",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "\x1e, "sv,
});

}  // namespace
}  // namespace corvane::fuzz
