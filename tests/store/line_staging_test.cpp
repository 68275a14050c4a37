#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/working_tree_testing.h"
#include "support/lines.h"

namespace corvane::store {
namespace {

using testing::WorkingTreeFixture;
using Lines = std::vector<std::string>;

class LineStaging : public ::testing::Test, protected WorkingTreeFixture {
  protected:
    // Lines of the document's hunk as the file holds them, with their kind.
    struct ShownLine {
        bindings::DiffLineKind kind;
        std::uint32_t index;
        std::string bytes;
    };
    std::vector<ShownLine> shownLines(const bindings::DiffHunk& hunk) const {
        const QString text = QString::fromStdString(store->diffDocument().text);
        std::vector<ShownLine> lines;
        for (const bindings::DiffLine& line : hunk.lines) {
            if (line.kind == bindings::DiffLineKind::metadata) {
                continue;
            }
            const QString code = text.mid(static_cast<qsizetype>(line.utf16Offset) + 1,
                                          static_cast<qsizetype>(line.utf16Length) - 1);
            lines.push_back({line.kind, line.index, code.toStdString() + "\n"});
        }
        return lines;
    }
};

// The model of a partial stage or unstage, built from what the diff pane shows and nothing of
// the core: the index's lines where the hunk stands are replaced by the hunk's lines, with the
// chosen changes made and the others left as the index has them.
Lines expectedIndex(const Lines& index, const bindings::DiffHunk& hunk,
                    const std::vector<std::pair<bindings::DiffLineKind, std::string>>& lines,
                    const std::set<std::size_t>& chosen, bool unstage) {
    // Staging reads the index as the hunk's old side; unstaging as its new side.
    const std::uint64_t start = unstage ? hunk.newStart : hunk.oldStart;
    const std::uint64_t count = unstage ? hunk.newLineCount : hunk.oldLineCount;
    const std::size_t begin = count == 0 ? start : start - 1;
    const auto inIndex =
        unstage ? bindings::DiffLineKind::addition : bindings::DiffLineKind::deletion;
    Lines region;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [kind, bytes] = lines[i];
        const bool selected = chosen.contains(i);
        if (kind == bindings::DiffLineKind::context || (kind == inIndex && !selected) ||
            (kind != inIndex && selected)) {
            region.push_back(bytes);
        }
    }
    Lines result(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(begin));
    result.insert(result.end(), region.begin(), region.end());
    result.insert(result.end(), index.begin() + static_cast<std::ptrdiff_t>(begin + count),
                  index.end());
    return result;
}

std::string randomFile(std::mt19937_64& random, std::size_t& unique) {
    static constexpr const char* words[] = {"same", "same", "a", "b", "", "  indented", "x y"};
    std::string text;
    const std::size_t count = 3 + random() % 25;
    for (std::size_t i = 0; i < count; ++i) {
        text += random() % 6 == 0 ? "unique " + std::to_string(unique++) : words[random() % 7];
        text += "\n";
    }
    return text;
}

std::string mutate(const std::string& text, std::mt19937_64& random, std::size_t& unique) {
    Lines lines = test::lines_with_ends(text);
    const std::size_t edits = 1 + random() % 4;
    for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = random() % (lines.size() + 1);
        const std::size_t removed = std::min<std::size_t>(random() % 4, lines.size() - at);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                    lines.begin() + static_cast<std::ptrdiff_t>(at + removed));
        const std::size_t added = random() % 4;
        for (std::size_t a = 0; a < added; ++a) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                         "new " + std::to_string(unique++) + "\n");
        }
    }
    return test::join_lines(lines);
}

// Seeded trials: HEAD, the index and the working file of one file get random contents; a random
// hunk of its unstaged or staged diff, whole or a random choice of its changed lines, is staged or
// unstaged through the store with 0 to 5 context lines. The index must then hold what the model
// says, and the working file and the other file must be as they were.
TEST_F(LineStaging, RandomSelectionsMatchTheModel) {
    repo.commit_file("other.txt", "other\n", "other");
    repo.write("other.txt", "other changed\n");
    open();
    std::size_t unique = 0;
    int staged = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        const std::string head = randomFile(random, unique);
        const std::string index = random() % 2 ? head : mutate(head, random, unique);
        const std::string worktree = mutate(index, random, unique);
        const bool unstage = random() % 2 == 0 && index != head;
        repo.write("f.txt", head);
        repo.git({"add", "f.txt"});
        repo.git({"commit", "--quiet", "--allow-empty", "-m", "trial"});
        repo.write("f.txt", index);
        repo.git({"add", "f.txt"});
        repo.write("f.txt", worktree);
        store->setDiffContextLines(static_cast<std::uint32_t>(random() % 6));
        refresh();
        const ChangeArea area = unstage ? ChangeArea::staged : ChangeArea::unstaged;
        if (!item("f.txt", area)) {
            continue;
        }
        select("f.txt", area);
        const bindings::DiffDocument document = store->diffDocument();
        if (document.hunks.empty()) {
            continue;
        }
        const std::size_t hunkPosition = random() % document.hunks.size();
        const bindings::DiffHunk hunk = document.hunks[hunkPosition];
        const bool whole = random() % 3 == 0;
        std::vector<std::pair<bindings::DiffLineKind, std::string>> lines;
        std::set<std::size_t> chosen;
        std::vector<DiffSourceLine> sources;
        for (const ShownLine& line : shownLines(hunk)) {
            const bool changed = line.kind != bindings::DiffLineKind::context;
            if (changed && (whole || random() % 2 == 0)) {
                chosen.insert(lines.size());
                const bindings::DiffLine& raw = hunk.lines[line.index];
                sources.push_back({hunk.index, raw.index, raw.utf16Offset});
            }
            lines.emplace_back(line.kind, line.bytes);
        }
        if (chosen.empty()) {
            continue;
        }
        const Lines expected =
            expectedIndex(test::lines_with_ends(index), hunk, lines, chosen, unstage);
        if (whole) {
            while (store->selectedHunkIndex() < static_cast<std::int64_t>(hunkPosition)) {
                store->selectNextHunk();
            }
            ASSERT_TRUE(store->canStageDiffSelection());
            store->stageOrUnstageSelectedHunk();
        } else {
            store->updateDiffLineSelection(sources);
            ASSERT_TRUE(store->hasActionableLineSelection());
            store->stageOrUnstageSelectedLines();
        }
        ASSERT_TRUE(store->isMutating());
        ASSERT_TRUE(waitIdle());
        EXPECT_FALSE(store->presentedError()) << store->presentedError()->toStdString();
        EXPECT_EQ(indexContent("f.txt"), test::join_lines(expected)) << hunk.header;
        EXPECT_EQ(repo.read("f.txt"), worktree);
        EXPECT_EQ(indexContent("other.txt"), "other\n");
        EXPECT_EQ(repo.read("other.txt"), "other changed\n");
        // The runner clears the line selection and shows the fresh diff of the same change.
        EXPECT_TRUE(store->selectedDiffLineIndices().empty());
        ++staged;
    }
    EXPECT_GE(staged, 12);
}

// The texts of a partial unstage, and the changes whose lines cannot be written one by one.
TEST_F(LineStaging, TextsAndRefusals) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.write("a.txt", test::numbered({{5, "five"}}));
    repo.git({"add", "a.txt"});
    repo.write("new.txt", "new\n");
    repo.git({"add", "new.txt"});
    repo.write("untracked.txt", "u\n");
    open();

    select("a.txt", ChangeArea::staged);
    store->updateDiffLineSelection(changedLines(0, [](std::size_t p) { return p == 1; }));
    ASSERT_TRUE(store->hasActionableLineSelection());
    EXPECT_FALSE(store->canDiscardDiffSelection());
    store->requestDiscardSelectedLines();
    EXPECT_FALSE(store->patchDiscardConfirmation());
    store->stageOrUnstageSelectedLines();
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusUnstagingLines(1));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusUnstagedLines(1));
    // The added line left the index; the deletion of "line 5" stays staged.
    std::string expected = test::numbered();
    expected.erase(expected.find("line 5\n"), 7);
    EXPECT_EQ(indexContent("a.txt"), expected);

    // An added file and an untracked file have no lines to stage one by one.
    for (const auto& [path, area] : {std::pair("new.txt", ChangeArea::staged),
                                     std::pair("untracked.txt", ChangeArea::unstaged)}) {
        select(path, area);
        store->updateDiffLineSelection(changedLines(0, [](std::size_t) { return true; }));
        EXPECT_FALSE(store->canStageDiffSelection()) << path;
        store->stageOrUnstageSelectedLines();
        EXPECT_FALSE(store->isMutating());
    }
}

}  // namespace
}  // namespace corvane::store
