#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "changes/diff.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;

// One change to the base file: `removed` lines after its first `kept` lines give way to `added`.
struct Edit {
    std::size_t kept = 0;
    std::size_t removed = 0;
    std::vector<std::string> added;
};

// The base file with the edits, given in file order, made by hand.
std::string edited(const std::vector<std::string>& base, const std::vector<Edit>& edits) {
    std::string text;
    std::size_t next = 0;
    for (const Edit& edit : edits) {
        for (; next < edit.kept; ++next) {
            text += base[next];
        }
        next += edit.removed;
        for (const std::string& line : edit.added) {
            text += line;
        }
    }
    for (; next < base.size(); ++next) {
        text += base[next];
    }
    return text;
}

enum class Action { stage, unstage, discard };

// A file whose first hunk adds ten lines, so that every later hunk has two different starts.
struct Scenario {
    std::vector<std::string> base;
    std::vector<Edit> edits;
    diff::DiffOptions options;
};

// Forty identical lines but for two that the third hunk deletes: the text of a later hunk also
// occurs near its wrong start, on the side that git apply reads.
Scenario identical_lines() {
    std::vector<std::string> base(40, "same\n");
    base[30] = "gone 1\n";
    base[31] = "gone 2\n";
    const Edit ten{5, 0, std::vector<std::string>(10, "first\n")};
    return {base, {ten, {20, 0, {"X\n", "Y\n"}}, {30, 2, {}}}, {3, false}};
}

// Unique lines and no context: a pure insertion after line 20 and a deletion of line 30.
Scenario unique_lines() {
    std::vector<std::string> base;
    for (int i = 1; i <= 40; ++i) {
        base.push_back("line " + std::to_string(i) + "\n");
    }
    const Edit ten{5, 0, std::vector<std::string>(10, "first\n")};
    return {base, {ten, {20, 0, {"inserted\n"}}, {29, 1, {}}}, {0, false}};
}

struct HunkRow {
    const char* name;
    Scenario scenario;
    Action action;
    std::size_t hunk;
    // Empty: the whole hunk.
    std::vector<std::uint32_t> lines;
    // The edits the index and the working file hold afterwards.
    std::vector<Edit> index;
    std::vector<Edit> worktree;
};

std::vector<HunkRow> hunk_rows() {
    const Scenario same = identical_lines();
    const Scenario unique = unique_lines();
    const Edit& ten = same.edits[0];
    const Edit& added = same.edits[1];
    // The second hunk's body: three context lines, +X, +Y, three context lines; the third's:
    // three context lines, -gone 1, -gone 2, three context lines.
    const Edit x_only{20, 0, {"X\n"}};
    const Edit gone_2{31, 1, {}};
    const Edit gone_1{30, 1, {}};
    const Edit& insertion = unique.edits[1];
    const Edit& deletion = unique.edits[2];
    return {
        {"StageLaterHunk", same, Action::stage, 1, {}, {added}, same.edits},
        {"StageLaterHunkLines", same, Action::stage, 1, {3}, {x_only}, same.edits},
        {"UnstageLaterHunk", same, Action::unstage, 2, {}, {ten, added}, same.edits},
        {"UnstageLaterHunkLines", same, Action::unstage, 2, {3}, {ten, added, gone_2}, same.edits},
        {"DiscardLaterHunk", same, Action::discard, 2, {}, {}, {ten, added}},
        {"DiscardLaterHunkLines", same, Action::discard, 2, {4}, {}, {ten, added, gone_1}},
        {"StageInsertion", unique, Action::stage, 1, {}, {insertion}, unique.edits},
        {"StageInsertionLines", unique, Action::stage, 1, {0}, {insertion}, unique.edits},
        {"StageDeletion", unique, Action::stage, 2, {}, {deletion}, unique.edits},
        {"StageDeletionLines", unique, Action::stage, 2, {0}, {deletion}, unique.edits},
        {"UnstageInsertion", unique, Action::unstage, 1, {}, {ten, deletion}, unique.edits},
        {"UnstageInsertionLines", unique, Action::unstage, 1, {0}, {ten, deletion}, unique.edits},
        {"UnstageDeletion", unique, Action::unstage, 2, {}, {ten, insertion}, unique.edits},
        {"UnstageDeletionLines", unique, Action::unstage, 2, {0}, {ten, insertion}, unique.edits},
        {"DiscardInsertion", unique, Action::discard, 1, {}, {}, {ten, deletion}},
        {"DiscardInsertionLines", unique, Action::discard, 1, {0}, {}, {ten, deletion}},
        {"DiscardDeletion", unique, Action::discard, 2, {}, {}, {ten, insertion}},
        {"DiscardDeletionLines", unique, Action::discard, 2, {0}, {}, {ten, insertion}},
    };
}

class HunkPosition : public testing::TestWithParam<HunkRow> {};

// Every edit of a later hunk lands on the lines the hunk shows, byte for byte.
TEST_P(HunkPosition, EditLandsOnTheHunksLines) {
    const HunkRow& row = GetParam();
    const Scenario& scenario = row.scenario;
    TempRepo repo;
    repo.commit_file("f.txt", edited(scenario.base, {}), "base");
    repo.write("f.txt", edited(scenario.base, scenario.edits));
    const bool staged = row.action == Action::unstage;
    if (staged) {
        repo.git({"add", "f.txt"});
    }
    Result<std::shared_ptr<Repository>> session = Repository::open_with_default_runner(repo.path());
    ASSERT_TRUE(session.has_value()) << session.error();
    Result<diff::DiffDocument> document =
        (*session)->diff_with_options("f.txt", staged, false, 104857600, scenario.options);
    ASSERT_TRUE(document.has_value()) << document.error();
    ASSERT_EQ(document->hunks.size(), scenario.edits.size());
    const diff::DiffHunk& hunk = document->hunks[row.hunk];
    ASSERT_NE(hunk.old_start, hunk.new_start);

    const bool whole = row.lines.empty();
    const Result<void> done = [&] {
        if (row.action == Action::discard) {
            return whole ? (*session)->discard_hunk_with_options("f.txt", false, hunk.patch,
                                                                 scenario.options)
                         : (*session)->discard_lines_with_options("f.txt", false, hunk.patch,
                                                                  row.lines, scenario.options);
        }
        return whole ? (*session)->apply_hunk_with_options("f.txt", staged, false, hunk.patch,
                                                           scenario.options)
                     : (*session)->apply_lines_with_options("f.txt", staged, false, hunk.patch,
                                                            row.lines, scenario.options);
    }();
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(repo.git({"show", ":f.txt"}), edited(scenario.base, row.index));
    EXPECT_EQ(repo.read("f.txt"), edited(scenario.base, row.worktree));
}

INSTANTIATE_TEST_SUITE_P(Edits, HunkPosition, testing::ValuesIn(hunk_rows()),
                         [](const testing::TestParamInfo<HunkRow>& row) { return row.param.name; });

}  // namespace
}  // namespace corvane::core::repository
