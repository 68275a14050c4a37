/*
 * Checks that a list of commit records gives back exactly what was put in, and that an index kept
 * beside it finds rows by id. One test generates a git repository, reads its history through a
 * session, appends it in pieces of random length and compares rows, copies, slices and equality.
 * Another feeds handmade records of odd shapes, and the last adds rows one at a time while looking
 * ids up. The index is extended with the list after rows are appended, and each lookup passes the
 * list in again.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/history_commit_list.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::client {
namespace {

using bindings::CommitSummary;
using bindings::HistoryCollapseState;
using bindings::HistoryGraphEdge;

// Every field of the row read in place against the record it was made from.
void expectRowIs(const HistoryCommitRow& row, const CommitSummary& commit) {
    // The accessors are checked one by one as well as through the whole summary, so a failure
    // names the field that differs.
    EXPECT_EQ(row.summary(), commit);
    EXPECT_EQ(row.oid(), commit.oid);
    EXPECT_EQ(row.shortOid(), commit.shortOid);
    EXPECT_EQ(row.parentCount(), commit.parents.size());
    EXPECT_EQ(row.authorName(), commit.authorName);
    EXPECT_EQ(row.authorEmail(), commit.authorEmail);
    EXPECT_EQ(row.authorTime(), commit.authorTime);
    EXPECT_EQ(row.committerTime(), commit.committerTime);
    EXPECT_EQ(row.subject(), commit.subject);
    EXPECT_EQ(row.hasDecorations(), !commit.decorations.empty());
    EXPECT_EQ(row.decorations(), commit.decorations);
    EXPECT_EQ(row.graphLane(), commit.graphLane);
    EXPECT_EQ(row.graphColor(), commit.graphColor);
    EXPECT_EQ(row.graphLaneCount(), commit.graphLaneCount);
    EXPECT_EQ(row.graphEdges(), commit.graphEdges);
    EXPECT_EQ(row.collapseState(), commit.collapseState);
    EXPECT_EQ(row.hiddenCommitCount(), commit.hiddenCommitCount);
    EXPECT_TRUE(row.hasOid(commit.oid));
}

void expectListIs(const HistoryCommitList& list, const std::vector<CommitSummary>& commits,
                  std::size_t count) {
    // A failed assertion leaves only this helper, before a row past the end is read. The records
    // may outnumber count: the slice check passes all of them from 600 on and compares 900.
    ASSERT_EQ(list.size(), count);
    for (std::size_t index = 0; index < count; ++index) {
        SCOPED_TRACE("row " + std::to_string(index));
        expectRowIs(list.row(index), commits[index]);
    }
}

// A history of a few thousand commits on many branches: merges of two and of three parents,
// branches that are never merged and start below the first row, dates that run against the
// topological order, authors who come and go, tags and branches on old commits.
std::vector<std::string> buildRandomHistory(const std::filesystem::path& path, std::uint32_t seed) {
    std::mt19937 random(seed);
    // Draws 0 to 99, so chance(3) holds for 0, 1 and 2, three times in a hundred.
    const auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    const std::vector<std::string> authors = {"Ann <ann@example.com>", "Bo <bo@example.com>",
                                              "Zo\xC3\xAB <zoe@example.org>", "C <>"};
    std::ostringstream stream;
    // Each branch's newest mark; zero before its first commit.
    std::vector<int> tips(6, 0);
    // Marks are counted up before use and so start at 1, which leaves 0 free to mean a branch
    // without commits.
    int mark = 0;
    for (int step = 0; step < 2400; ++step) {
        // The first 40 commits all go to branch 0, so the other branches have a trunk to start
        // from.
        const std::size_t branch =
            step < 40 ? 0 : std::uniform_int_distribution<std::size_t>(0, tips.size() - 1)(random);
        std::vector<int> parents;
        if (tips[branch] != 0) {
            parents.push_back(tips[branch]);
        } else if (mark != 0) {
            // A new branch forks from any commit made so far. Only the very first commit finds
            // mark at 0 and stays without parents.
            parents.push_back(std::uniform_int_distribution<int>(1, mark)(random));
        }
        // The last branch is never merged: its tip ends up far below the first row.
        for (std::size_t other = 0; other + 1 < tips.size() && !parents.empty(); ++other) {
            // Each other branch with commits is merged with a chance of 3 percent on its own, so
            // two hits in one step make a commit with three parents.
            if (other != branch && tips[other] != 0 && chance(3)) {
                parents.push_back(tips[other]);
            }
        }
        ++mark;
        const std::string author = authors[random() % authors.size()];
        // Steps are 60 seconds apart but up to 4999 seconds are taken off, so a child can be dated
        // before its parent: step 10 may give 1499995601 while step 9 gives 1500000540.
        const long long time = 1500000000LL + step * 60 - static_cast<long long>(random() % 5000);
        std::string subject = "change " + std::to_string(step);
        subject.append(random() % 90, 'x');
        if (chance(2)) {
            // The literal is split because a hexadecimal escape takes every hex digit after it:
            // the b of the next piece would otherwise join \xBC. The later escape is U+202E, which
            // turns the text direction.
            subject =
                "s\xC3\xBC"
                "bject \xE2\x80\xAE with marks";
        }
        // The data line announces the length in bytes, which size() gives for UTF-8 too. The
        // committer is drawn apart from the author and dated 0 to 99 seconds later.
        stream << "commit refs/heads/b" << branch << "\nmark :" << mark << "\nauthor " << author
               << " " << time << " +0000\ncommitter " << authors[random() % authors.size()] << " "
               << time + static_cast<long long>(random() % 100) << " +0000\ndata " << subject.size()
               << "\n"
               << subject << "\n";
        // fast-import takes the first parent from a "from" line and the others from "merge" lines,
        // in this order.
        for (std::size_t parent = 0; parent < parents.size(); ++parent) {
            stream << (parent == 0 ? "from :" : "merge :") << parents[parent] << "\n";
        }
        // The content is the step number and a newline, hence the digits plus one: step 123
        // announces 4 bytes.
        stream << "M 100644 inline f" << branch << ".txt\ndata " << std::to_string(step).size() + 1
               << "\n"
               << step << "\n\n";
        tips[branch] = mark;
    }
    test::git(path, {"fast-import", "--quiet"}, stream.str());
    // fast-import writes objects and references only; the reset brings the index and the working
    // tree up to b0.
    test::git(path, {"reset", "-q", "--hard", "b0"});
    std::vector<std::string> oids;
    // The ids are listed before the references below are made. Those only name commits already in
    // the list, so it stays complete.
    std::istringstream listed(test::git(path, {"rev-list", "--all"}));
    for (std::string oid; std::getline(listed, oid);) {
        oids.push_back(oid);
    }
    for (int index = 0; index < 40; ++index) {
        const std::string& oid = oids[random() % oids.size()];
        const std::string name = "t" + std::to_string(index);
        // Of the 40 names, the 20 even ones become lightweight tags, 1, 5, 9 and so on 10
        // annotated tags, and 3, 7, 11 and so on 10 branches.
        if (index % 2 == 0) {
            test::git(path, {"tag", name, oid});
        } else if (index % 4 == 1) {
            test::git(path, {"tag", "-a", "-m", "annotated", name, oid});
        } else {
            test::git(path, {"branch", "old" + std::to_string(index), oid});
        }
    }
    return oids;
}

std::vector<CommitSummary> readWholeHistory(const std::filesystem::path& path) {
    const std::shared_ptr<bindings::RepositorySession> session =
        bindings::RepositorySession::open(path.string(), std::nullopt);
    bindings::HistoryQuery query;
    query.allBranches = true;
    std::vector<CommitSummary> commits;
    // Only the first call restarts the walk. The later ones go on where the session stands, so one
    // session has to serve the whole loop.
    for (bool restart = true;; restart = false) {
        bindings::HistoryPage page = session->historyPageFiltered(500, restart, query);
        commits.insert(commits.end(), page.commits.begin(), page.commits.end());
        if (!page.hasMore) {
            return commits;
        }
    }
}

// Lists made of git's own records, page by page as the client reads them, give every record back
// as it was, whether their last block was extended in place or copied, and copies taken on the
// way keep their own rows. Both id formats of git.
TEST(HistoryCommitList, GivesBackTheRecordsOfARandomHistory) {
    for (const std::string format : {"sha1", "sha256"}) {
        SCOPED_TRACE(format);
        test::TempDir folder;
        const std::filesystem::path path = folder.path() / "repository";
        std::filesystem::create_directories(path);
        test::git(path, {"init", "-q", "--object-format=" + format, "-b", "b0"});
        const std::vector<std::string> oids = buildRandomHistory(path, 82);
        const std::vector<CommitSummary> commits = readWholeHistory(path);
        // The generator makes 2400 commits, and the fixed rows 600 to 1499 and 1234 used below
        // rely on that.
        ASSERT_EQ(commits.size(), oids.size());
        std::set<std::uint32_t> lanes;
        bool merges = false;
        bool decorated = false;
        for (const CommitSummary& commit : commits) {
            lanes.insert(commit.graphLane);
            merges = merges || commit.parents.size() > 2;
            decorated = decorated || !commit.decorations.empty();
            ASSERT_EQ(commit.oid.size(), format == "sha1" ? 40u : 64u);
        }
        // The fixture shows what it must: many lanes, octopus merges and references.
        ASSERT_GT(lanes.size(), 3u);
        ASSERT_TRUE(merges);
        ASSERT_TRUE(decorated);

        std::mt19937 random(82);
        HistoryCommitList list;
        HistoryCommitIndex index;
        std::vector<std::pair<HistoryCommitList, std::size_t>> kept;
        std::size_t at = 0;
        while (at < commits.size()) {
            // Pieces of 1 to 700 rows, cut to what is left, so that the last one ends exactly at
            // the last record.
            const std::size_t count =
                std::min<std::size_t>(commits.size() - at, 1 + random() % 700);
            list.append(std::span(commits).subspan(at, count));
            at += count;
            index.extend(list);
            // A copy held makes the next page extend a copy of the last block.
            if (random() % 2 == 0) {
                // The position has already moved on, so it is the number of rows the copy must
                // keep while the original grows.
                kept.emplace_back(list, at);
            }
        }
        expectListIs(list, commits, commits.size());
        for (const auto& [copy, count] : kept) {
            ASSERT_EQ(copy.size(), count);
            EXPECT_EQ(copy, list.first(count));
            EXPECT_EQ(copy.back(), commits[count - 1]);
        }
        // Equality must not depend on how the rows came in: this list was appended in pieces, the
        // other is built in one go.
        EXPECT_EQ(list, HistoryCommitList(commits));
        EXPECT_TRUE(std::ranges::equal(list, commits));

        for (std::size_t row = 0; row < commits.size(); ++row) {
            ASSERT_EQ(index.find(list, commits[row].oid), row);
        }
        // Only a whole id counts as a match; the abbreviation of an id that is present finds
        // nothing.
        EXPECT_EQ(index.find(list, commits.front().shortOid), std::nullopt);
        EXPECT_EQ(index.find(list, std::string(commits.front().oid.size(), '0')), std::nullopt);

        HistoryCommitList slice;
        // The numbers are a start and a count, not a start and an end: rows 600 to 1499 are taken,
        // 900 in all.
        slice.append(list, 600, 900);
        expectListIs(slice, std::vector(commits.begin() + 600, commits.end()), 900);
        std::vector<CommitSummary> changed = commits;
        // Each comparison starts from a fresh copy with a single difference: one more character in
        // a middle row, then one more graph edge in the last row.
        changed[1234].subject += "!";
        EXPECT_FALSE(list == HistoryCommitList(changed));
        changed = commits;
        changed.back().graphEdges.push_back({std::nullopt, 0, 1});
        EXPECT_FALSE(list == HistoryCommitList(changed));
    }
}

// Fills in a small valid record around the given ids; fields not set here keep their defaults
// until a test changes them.
CommitSummary record(std::string oid, std::string shortOid, std::vector<std::string> parents) {
    CommitSummary commit;
    commit.oid = std::move(oid);
    commit.shortOid = std::move(shortOid);
    commit.parents = std::move(parents);
    commit.authorName = "A";
    commit.authorEmail = "a@example.com";
    commit.subject = "subject";
    commit.graphLaneCount = 1;
    return commit;
}

// Records that git does not write still come back exactly: ids that are not full lower-case
// hexadecimal, short ids that are no prefix, parents of another length, extreme numbers and
// lanes, empty and long texts, every collapse state.
TEST(HistoryCommitList, GivesBackRecordsOfEveryForm) {
    const std::string sha1(40, 'a');
    const std::string sha256(64, 'b');
    // The order matters, as the changes and lookups below go by position. The id sha1 stands at 0,
    // 3, 4 and 5, and sha256 at 1 and 8.
    std::vector<CommitSummary> commits = {
        record(sha1, "aaaaaaa", {std::string(40, 'c')}),
        record(sha256, "bbbbbbbbbbbb", {std::string(64, 'd'), std::string(64, 'e')}),
        record(std::string(40, 'A'), "AAAAAAA", {}),
        record(sha1, "abc", {}),
        record(sha1, sha1 + "0", {}),
        record(sha1, "", {sha256}),
        record("not an id", "short", {"", "parent"}),
        record("", "", {}),
        record(sha256, sha256, {sha1}),
        record(std::string(39, 'f'), "f", {}),
    };
    CommitSummary& extreme = commits[1];
    extreme.authorTime = std::numeric_limits<std::int64_t>::min();
    extreme.committerTime = std::numeric_limits<std::int64_t>::max();
    extreme.graphLane = std::numeric_limits<std::uint32_t>::max();
    extreme.graphColor = std::numeric_limits<std::uint32_t>::max();
    // A lane count of 0 beside the largest lane: the values are to be kept as given, without being
    // checked against each other.
    extreme.graphLaneCount = 0;
    extreme.hiddenCommitCount = std::numeric_limits<std::uint32_t>::max();
    // A missing lane must stay distinct from lane 0 and from the largest lane, so neither number
    // can stand for "none" in storage.
    extreme.graphEdges = {{std::nullopt, std::nullopt, 0},
                          {std::numeric_limits<std::uint32_t>::max(), 0, 7},
                          {0, std::numeric_limits<std::uint32_t>::max(), 1u << 31}};
    extreme.decorations = {"HEAD -> refs/heads/main", "", "refs/tags/v1"};
    commits[2].authorTime = -1;
    commits[2].committerTime = 5;
    commits[3].subject = std::string(1 << 20, 's');
    commits[3].authorName = "";
    // The length is passed because the text starts with a NUL, which would otherwise end it at
    // once. The byte after it is not valid UTF-8.
    commits[3].authorEmail = std::string("\0\xFF", 2);
    commits[4].subject = "";
    for (std::size_t index = 0; index < commits.size(); ++index) {
        // Ten records and a remainder by 5 give each of the values 0 to 4 twice.
        commits[index].collapseState = static_cast<HistoryCollapseState>(index % 5);
    }
    // With the second offset the first three records fill up a chunk and the other seven start the
    // next, so the odd forms lie on both sides of a boundary.
    for (const std::size_t offset : {std::size_t{0}, HistoryCommitList::rowsPerChunk - 3}) {
        SCOPED_TRACE(offset);
        std::vector<CommitSummary> rows(offset, record(std::string(40, '1'), "1111111", {}));
        for (std::size_t index = 0; index < offset; ++index) {
            // Overwrites as many characters as the number has digits, so the id stays 40 long: 12
            // gives "12" and 38 ones. Being all digits, it cannot equal an id looked up below.
            rows[index].oid.replace(0, std::to_string(index).size(), std::to_string(index));
        }
        rows.insert(rows.end(), commits.begin(), commits.end());
        const HistoryCommitList list(rows);
        expectListIs(list, rows, rows.size());
        HistoryCommitIndex index;
        index.extend(list);
        // The first of equal ids is found.
        EXPECT_EQ(index.find(list, sha1), offset);
        EXPECT_EQ(index.find(list, sha256), offset + 1);
        EXPECT_EQ(index.find(list, "not an id"), offset + 6);
        EXPECT_EQ(index.find(list, ""), offset + 7);
        // Letter case counts: the upper-case id has its own row and must not lead to the
        // lower-case one at the offset.
        EXPECT_EQ(index.find(list, std::string(40, 'A')), offset + 2);
        for (std::size_t row = offset; row < rows.size(); ++row) {
            for (std::size_t other = 0; other < rows.size(); ++other) {
                // Comparing rows in place must agree with comparing the records, also for rows of
                // different chunks. Rows 0 and 3 of the odd records share an id but differ as
                // rows.
                ASSERT_EQ(list.row(row) == list.row(other), rows[row] == rows[other]);
                ASSERT_EQ(list.row(row).hasSameOid(list.row(other)),
                          rows[row].oid == rows[other].oid);
            }
        }
    }
}

// The index grows in turns: the rows of the table it outgrew are found, and taken over, while
// rows keep coming in one at a time, in copies of it made halfway, and ids seen before keep
// naming their first row.
TEST(HistoryCommitIndex, FindsEveryRowWhileItGrows) {
    // The multiplier is odd, so different numbers stay different modulo 2^64 and no two ids
    // collide. Number 1 gives 9e3779b97f4a7c15 and 24 times a, 40 characters in all.
    const auto idOf = [](std::size_t number) {
        std::ostringstream text;
        text << std::hex << std::setfill('0') << std::setw(16) << number * 0x9E3779B97F4A7C15ULL;
        return text.str() + std::string(24, 'a');
    };
    constexpr std::size_t count = 5000;
    std::vector<CommitSummary> commits;
    std::vector<std::size_t> numbers;
    std::vector<std::size_t> firstRow;
    for (std::size_t row = 0; row < count; ++row) {
        // Every seventh row repeats the id of a row above it.
        const bool repeats = row % 7 == 6;
        // Repeats can chain: row 6 takes number 3 from row 3, and row 13 takes it from row 6.
        // Copying firstRow along with it keeps both pointing to row 3.
        numbers.push_back(repeats ? numbers[row / 2] : row);
        firstRow.push_back(repeats ? firstRow[row / 2] : row);
        commits.push_back(record(idOf(numbers[row]), idOf(numbers[row]).substr(0, 7), {}));
    }
    const auto expectFindsAll = [&](const HistoryCommitIndex& index,
                                    const HistoryCommitList& list) {
        // The size counts the rows taken in, not the distinct ids, so repeated ids do not lower
        // it.
        ASSERT_EQ(index.size(), list.size());
        for (std::size_t row = 0; row < list.size(); ++row) {
            ASSERT_EQ(index.find(list, commits[row].oid), firstRow[row]) << row;
        }
        // The rows use numbers below count only, so this id is well formed but absent.
        EXPECT_EQ(index.find(list, idOf(count)), std::nullopt);
    };

    std::mt19937 random(82);
    HistoryCommitList list;
    HistoryCommitIndex index;
    std::vector<std::pair<HistoryCommitIndex, HistoryCommitList>> copies;
    for (std::size_t row = 0; row < count; ++row) {
        list.append(std::span(commits).subspan(row, 1));
        index.extend(list);
        ASSERT_EQ(index.find(list, commits[row].oid), firstRow[row]) << row;
        // Besides the newest row, a random earlier one is looked up at every size, so a row lost
        // during a move shows close to where it happened.
        const std::size_t above = random() % (row + 1);
        ASSERT_EQ(index.find(list, commits[above].oid), firstRow[above]) << above;
        // Just past a growth, while the slots of the table outgrown are still being moved.
        if (std::has_single_bit(row) && row >= 64) {
            // Taken at rows 64, 128 and so on up to 4096, seven pairs; the list goes along because
            // lookups need it.
            copies.emplace_back(index, list);
        }
    }
    expectFindsAll(index, list);
    ASSERT_FALSE(copies.empty());
    for (auto& [copy, rows] : copies) {
        SCOPED_TRACE(rows.size());
        // The copy must still answer for its own rows although the original has grown since. It
        // then takes in all the missing rows with one call and must match the original.
        expectFindsAll(copy, rows);
        copy.extend(list);
        expectFindsAll(copy, list);
    }
}

}  // namespace
}  // namespace corvane::client
