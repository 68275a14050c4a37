/*
 * Checks staging, unstaging and discarding against a small line-based model and against git's own
 * view of the index. For each seed a generator makes three related texts, which become the commit,
 * the index and the working file of one path. The session then supplies a diff, and one hunk of it
 * is both sent back to the session as an edit and parsed into the model. The model's result is
 * compared with the bytes git shows and those on disk. Trials of one case share a repository and
 * an open session, so each trial first rewrites the target path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "changes/diff.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

// Seeded random trials: HEAD, the index and the working file get random contents with
// repeated lines, CRLF and missing final line feeds; a random hunk of the staged or unstaged
// diff, whole or a random choice of its lines, is staged, unstaged or discarded, with 0 to 5
// context lines. The index and the working file must then hold what a line model of the hunk
// says, and nothing else in the index or the tree may have changed.
namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;
using Lines = std::vector<std::string>;

constexpr const char* target = "f.txt";

// All choices of a trial come from one engine in call order, so adding, removing or moving a draw
// changes what every later draw of that seed yields.
class Generator {
  public:
    explicit Generator(std::uint64_t seed) : m_random(seed) {}

    // Draws from 0 to bound - 1, both included. The bound must be at least 1: with 0 the
    // subtraction would wrap to the largest size_t.
    std::size_t below(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }
    // The draw lies in 0 to 99, so chance(30) holds for the thirty values 0 to 29.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    // Three of the eight words are "same", so texts hold many equal lines and a hunk's content
    // alone often fits several places. The counter keeps the "unique" lines distinct within one
    // generator.
    std::string line(bool crlf) {
        static constexpr const char* words[] = {"same", "same", "same",       "a",
                                                "b",    "",     "  indented", "x y"};
        std::string text =
            chance(15) ? "unique " + std::to_string(m_unique++) : words[below(std::size(words))];
        return text + (crlf ? "\r\n" : "\n");
    }

    // Makes 0 to 29 lines, so an empty file is possible. In a CRLF trial about one line in five
    // still ends in a bare line feed, which gives mixed endings.
    std::string file(bool crlf) {
        Lines lines;
        const std::size_t count = below(30);
        for (std::size_t i = 0; i < count; ++i) {
            lines.push_back(line(crlf && chance(80)));
        }
        return finish(lines);
    }

    // A few random replacements of up to three lines by up to three lines.
    std::string mutate(std::string_view text, bool crlf) {
        Lines lines = test::lines_with_ends(text);
        // An unfinished last line gets its ending back first; otherwise a line inserted after it
        // would run into it.
        if (!lines.empty() && !lines.back().ends_with('\n')) {
            lines.back() += crlf ? "\r\n" : "\n";
        }
        const std::size_t edits = 1 + below(4);
        for (std::size_t e = 0; e < edits; ++e) {
            // The position may equal the size, which means appending; the minimum below then cuts
            // the number of removed lines to zero. An edit may also remove and add nothing, so the
            // result can equal the input.
            const std::size_t at = below(lines.size() + 1);
            const std::size_t removed = std::min(below(4), lines.size() - at);
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                        lines.begin() + static_cast<std::ptrdiff_t>(at + removed));
            const std::size_t added = below(4);
            for (std::size_t a = 0; a < added; ++a) {
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line(crlf));
            }
        }
        return finish(lines);
    }

  private:
    // Sometimes without a final line feed.
    std::string finish(Lines& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line;
        }
        if (!text.empty() && chance(25)) {
            // Strips the whole run of trailing line ends, not just one: "a\n\n" becomes "a", and a
            // text of blank lines becomes empty.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                text.pop_back();
            }
        }
        return text;
    }

    std::mt19937_64 m_random;
    std::uint64_t m_unique = 0;
};

// One entry of a hunk body: kind is the patch's first column, so a space, '+', '-' or '\\' for the
// missing line feed marker.
struct BodyLine {
    char kind = ' ';
    // The line as the file holds it.
    std::string bytes;
};

// Starts count lines from 1, as in the hunk header. The index of an entry in body is the number by
// which a line selection names it.
struct ModelHunk {
    std::uint64_t old_start = 0;
    std::uint64_t old_count = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_count = 0;
    std::vector<BodyLine> body;
};

ModelHunk model_of(const diff::DiffHunk& hunk) {
    ModelHunk model{hunk.old_start, hunk.old_line_count, hunk.new_start, hunk.new_line_count, {}};
    const Lines lines = test::lines_with_ends(hunk.patch);
    std::size_t i = 0;
    // Skips the file header; the loop after it starts one further on, past the "@@" line itself,
    // so body entry 0 is the first line of the hunk.
    while (i < lines.size() && !lines[i].starts_with("@@ ")) {
        ++i;
    }
    for (++i; i < lines.size(); ++i) {
        // The marker ends the line before it; it keeps its place in the line numbering.
        if (lines[i].starts_with("\\")) {
            model.body.back().bytes.pop_back();
            model.body.push_back({'\\', {}});
            continue;
        }
        model.body.push_back({lines[i].front(), lines[i].substr(1)});
    }
    return model;
}

// What the edit makes of `side`: forward from the hunk's old side, in reverse from its new
// side. Selected changes are made, unselected ones are left as the side has them.
Lines apply_model(const Lines& side, const ModelHunk& hunk, const std::set<std::uint32_t>& chosen,
                  bool reverse) {
    const std::uint64_t start = reverse ? hunk.new_start : hunk.old_start;
    const std::uint64_t count = reverse ? hunk.new_count : hunk.old_count;
    // A header with count 0 names the line before the gap, so its start already is the zero-based
    // insertion point. For "-5,3" the region begins at index 4, for "-5,0" at index 5.
    const std::size_t begin = count == 0 ? start : start - 1;
    const char removes = reverse ? '+' : '-';
    Lines region;
    Lines read;
    for (std::uint32_t i = 0; i < hunk.body.size(); ++i) {
        const BodyLine& line = hunk.body[i];
        const bool selected = chosen.contains(i);
        if (line.kind == '\\') {
            continue;
        }
        // Context and removable lines make up the text the side holds now. For body " a", "-b",
        // "+c" with only entry 2 chosen, forward reads a, b and yields a, b, c; in reverse it
        // reads a, c and yields a.
        if (line.kind == ' ' || line.kind == removes) {
            read.push_back(line.bytes);
            if (line.kind == ' ' || !selected) {
                region.push_back(line.bytes);
            }
        } else if (selected) {
            region.push_back(line.bytes);
        }
    }
    EXPECT_EQ(read.size(), count);
    // Keeps the iterators below in range. A fatal assertion needs a function returning void, so
    // this records a failure and hands the side back unchanged.
    if (begin + count > side.size()) {
        ADD_FAILURE() << "the hunk reaches past the end of its side";
        return side;
    }
    Lines result(side.begin(), side.begin() + static_cast<std::ptrdiff_t>(begin));
    const Lines was(side.begin() + static_cast<std::ptrdiff_t>(begin),
                    side.begin() + static_cast<std::ptrdiff_t>(begin + count));
    // The model reads the hunk where its header says; the side must hold the hunk's text there.
    EXPECT_EQ(test::join_lines(was), test::join_lines(read));
    result.insert(result.end(), region.begin(), region.end());
    result.insert(result.end(), side.begin() + static_cast<std::ptrdiff_t>(begin + count),
                  side.end());
    return result;
}

// Drawn by casting a number below 3, so the enumerators must stay contiguous from 0 and match that
// bound.
enum class ModelAction { stage, unstage, discard };

class StagingModel : public testing::TestWithParam<std::uint64_t> {
  protected:
    // Everything but the target file: the other index entries and the other files' bytes.
    std::string surroundings() const {
        std::ostringstream text;
        for (const std::string& entry : test::lines_of(repo.git({"ls-files", "-s"}))) {
            // The tab separates the path from the other columns, so only the top-level target is
            // left out, not a path that merely ends in its name.
            if (!entry.ends_with(std::string("\t") + target)) {
                text << entry << "\n";
            }
        }
        for (const char* name : {"g.txt", "u.txt", "dir/h.txt"}) {
            text << name << ":" << repo.read(name) << "\n";
        }
        return text.str();
    }

    void trial(std::uint64_t seed);

    TempRepo repo;
    std::shared_ptr<Repository> session;
};

// Runs one complete edit. It needs the session opened and the neighbouring files written by the
// test body.
void StagingModel::trial(std::uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generator random(seed);
    const bool crlf = random.chance(30);
    const std::string head = random.file(crlf);
    // Half the time nothing is staged; an unstage then finds no hunks and the trial ends early.
    const std::string index = random.chance(50) ? head : random.mutate(head, crlf);
    const std::string worktree = random.mutate(index, crlf);
    const auto action = static_cast<ModelAction>(random.below(3));
    const diff::DiffOptions options{static_cast<std::uint32_t>(random.below(6)), false};
    // Unstaging takes its hunk from the staged diff, the other two actions from the unstaged one.
    const bool staged = action == ModelAction::unstage;

    // The order builds the three states: commit, then index, then a working file that is not
    // added. The commit may be empty because the new text can equal the last one.
    repo.write(target, head);
    repo.git({"add", target});
    repo.git({"commit", "--quiet", "--allow-empty", "-m", "trial " + std::to_string(seed)});
    repo.write(target, index);
    repo.git({"add", target});
    repo.write(target, worktree);

    Result<diff::DiffDocument> document =
        session->diff_with_options(target, staged, false, 104857600, options);
    ASSERT_TRUE(document.has_value()) << document.error();
    if (document->hunks.empty()) {
        return;
    }
    const diff::DiffHunk& hunk = document->hunks[random.below(document->hunks.size())];
    const ModelHunk model = model_of(hunk);
    const bool whole = random.chance(40);
    std::vector<std::uint32_t> selection;
    std::set<std::uint32_t> chosen;
    // A whole hunk always holds a change. A selection does only if it includes a '+' or '-' entry;
    // context lines and markers alone do not count.
    bool changes = whole;
    for (std::uint32_t i = 0; i < model.body.size(); ++i) {
        if (whole || random.chance(50)) {
            selection.push_back(i);
            chosen.insert(i);
            changes = changes || model.body[i].kind == '+' || model.body[i].kind == '-';
        }
    }
    const std::string around = surroundings();
    // A discard rewrites the file: it must keep a private file private.
    const auto private_file =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    const bool keep_private = random.chance(30);
    if (keep_private) {
        std::filesystem::permissions(repo / target, private_file);
    }

    const Result<void> done = [&] {
        if (action == ModelAction::discard) {
            return whole ? session->discard_hunk_with_options(target, false, hunk.patch, options)
                         : session->discard_lines_with_options(target, false, hunk.patch, selection,
                                                               options);
        }
        return whole ? session->apply_hunk_with_options(target, staged, false, hunk.patch, options)
                     : session->apply_lines_with_options(target, staged, false, hunk.patch,
                                                         selection, options);
    }();
    // Both expectations start as unchanged and an action replaces at most one, so the comparisons
    // below also prove that the other side stayed put.
    std::string expected_index = index;
    std::string expected_worktree = worktree;
    if (!changes) {
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), GitCoreError::EmptyPatch{});
    } else {
        ASSERT_TRUE(done.has_value()) << done.error() << "\n" << hunk.patch;
        if (action == ModelAction::discard) {
            expected_worktree =
                test::join_lines(apply_model(test::lines_with_ends(worktree), model, chosen, true));
        } else {
            // The index is the old side of the unstaged diff and the new side of the staged one,
            // so the staged flag doubles as the direction.
            expected_index =
                test::join_lines(apply_model(test::lines_with_ends(index), model, chosen, staged));
        }
    }
    const auto trace = [&] {
        return hunk.patch + "index was:\n" + index + "\nworking file was:\n" + worktree;
    };
    EXPECT_EQ(repo.git({"show", std::string(":") + target}), expected_index) << trace();
    EXPECT_EQ(repo.read(target), expected_worktree) << trace();
    EXPECT_EQ(surroundings(), around);
    if (keep_private) {
        EXPECT_EQ(
            std::filesystem::status(repo / target).permissions() & std::filesystem::perms::all,
            private_file);
    }
    // Puts ordinary permissions back, so that a private file in one trial does not carry over to
    // the next.
    std::filesystem::permissions(repo / target, private_file | std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
}

// Each case runs its own range of seeds in one repository.
TEST_P(StagingModel, EditsMatchTheLineModel) {
    // The neighbours cover a tracked file with an unstaged change, a clean file with CRLF and an
    // untracked file.
    repo.write("g.txt", "tracked\n");
    repo.write("dir/h.txt", "other\r\nlines\n");
    repo.commit_all("others");
    repo.write("g.txt", "tracked and changed\n");
    repo.write("u.txt", "untracked\n");
    Result<std::shared_ptr<Repository>> opened = Repository::open_with_default_runner(repo.path());
    ASSERT_TRUE(opened.has_value()) << opened.error();
    session = *opened;
    constexpr std::uint64_t trials_per_case = 10;
    // Parameter 2 runs seeds 20 to 29; the thirty parameters together cover 0 to 299.
    const std::uint64_t first = GetParam() * trials_per_case;
    for (std::uint64_t seed = first; seed < first + trials_per_case; ++seed) {
        trial(seed);
        // A fatal assertion only leaves trial(), so the loop must stop itself.
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, StagingModel, testing::Range<std::uint64_t>(0, 30));

}  // namespace
}  // namespace corvane::core::repository
