/*
 * Runs the prepare and commit steps of a file discard on a real git repository and compares the
 * outcome with a prediction. The fixture makes one repository per test case, and each trial resets
 * it, applies random edits, and records every path as it stands in HEAD, the index and the working
 * tree. It then discards a random selection, updates the recorded states to what they should have
 * become and reads the files and the index again. Each choice comes from one seeded generator, so
 * adding, removing or reordering a draw changes what an existing seed tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "changes/file_discard.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

// Seeded random trials of the two-phase file discard: tracked files get random unstaged,
// staged, deleted and mode changes, untracked files appear, and a random choice of the
// changed files is discarded with or without staged changes. Every file must then hold what a
// model of HEAD, the index and the working tree says: targets restored from the index (or
// from HEAD) or deleted, everything else untouched.
namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;
using file_discard::FileDiscardTarget;

constexpr int tracked_files = 5;
constexpr int untracked_files = 2;
constexpr std::uint64_t trials_per_case = 4;

// What one path is in one place; nothing when it does not exist there.
struct Version {
    // No value means that the file is absent, which is different from an empty string: random
    // texts can be empty, and an empty file still exists.
    std::optional<std::string> bytes;
    bool executable = false;
    // Compares the mode along with the bytes, so a file that merely became executable counts as
    // changed.
    bool operator==(const Version&) const = default;
};

// Holds the states found before the discard; the trial later overwrites index and work with the
// expected ones.
struct PathModel {
    std::string path;
    Version head;
    Version index;
    Version work;
};

class FileDiscardModel : public testing::TestWithParam<std::uint64_t> {
  protected:
    void SetUp() override {
        for (int file = 0; file < tracked_files; ++file) {
            repo.write(tracked_path(file), "base " + std::to_string(file) + "\n");
        }
        repo.commit_all("base");
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_default_runner(repo.path());
        // A fatal failure in SetUp keeps googletest from running the test body, so trials can rely
        // on the session being set.
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        session = *opened;
    }

    static std::string tracked_path(int file) { return "t" + std::to_string(file) + ".txt"; }

    // Gives up to three lines from five possible ones, with mixed line endings and sometimes an
    // unfinished last line. No result can equal a committed text, since those begin with base.
    std::string random_text(std::mt19937_64& random) {
        std::string text;
        const int lines = static_cast<int>(random() % 4);
        for (int line = 0; line < lines; ++line) {
            text += "line " + std::to_string(random() % 5);
            text += random() % 4 == 0 ? "\r\n" : "\n";
        }
        if (random() % 3 == 0) {
            text += "no final newline";
        }
        return text;
    }

    // Looks at the path itself without following a link. The error code keeps a missing file from
    // throwing, and such a file gives an empty Version.
    Version read_work(const std::string& path) const {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(repo / path, error);
        if (!std::filesystem::exists(status)) {
            return {};
        }
        return {repo.read(path), (status.permissions() & std::filesystem::perms::owner_exec) !=
                                     std::filesystem::perms::none};
    }

    // The listing is empty for a path outside the index and otherwise starts with the mode, 100755
    // for an executable file and 100644 for a plain one. The colon form then reads the staged
    // content.
    Version read_index(const std::string& path) const {
        const std::string entry = repo.git({"ls-files", "--stage", "--", path});
        if (entry.empty()) {
            return {};
        }
        return {repo.git({"show", ":" + path}), entry.starts_with("100755")};
    }

    void set_executable(const std::string& path, bool executable) const {
        // Changes the owner's execute bit alone, which is the one git derives its mode from.
        std::filesystem::permissions(repo / path, std::filesystem::perms::owner_exec,
                                     executable ? std::filesystem::perm_options::add
                                                : std::filesystem::perm_options::remove);
    }

    void trial(std::uint64_t seed);

    TempRepo repo;
    std::shared_ptr<Repository> session;
};

void FileDiscardModel::trial(std::uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The standard fixes this generator's output, and plain remainders are used instead of
    // distributions, whose results may differ between libraries.
    std::mt19937_64 random(seed);
    // Undoes the previous trial in the index and the tracked files; the clean after it removes the
    // untracked ones, ignored files included.
    repo.git({"reset", "--hard", "--quiet"});
    repo.git({"clean", "-fdxq"});
    for (int file = 0; file < tracked_files; ++file) {
        const std::string path = tracked_path(file);
        switch (random() % 6) {
            case 0:
                break;
            case 1:
                repo.write(path, random_text(random));
                break;
            case 2:
                repo.write(path, random_text(random));
                repo.git({"add", "--", path});
                break;
            // Staged and then edited again, so HEAD, index and working tree can all differ.
            case 3:
                repo.write(path, random_text(random));
                repo.git({"add", "--", path});
                repo.write(path, random_text(random));
                break;
            case 4:
                // Deletes the file from the working tree but not from the index, so restoring it
                // is the expected result.
                repo.remove(path);
                break;
            default:
                set_executable(path, true);
                break;
        }
    }
    for (int file = 0; file < untracked_files; ++file) {
        if (random() % 2 == 0) {
            repo.write("new/u" + std::to_string(file) + ".txt", random_text(random));
        }
    }
    const bool include_staged = random() % 2 == 0;
    std::vector<PathModel> model;
    std::vector<FileDiscardTarget> eligible;
    for (int file = 0; file < tracked_files + untracked_files; ++file) {
        const bool untracked = file >= tracked_files;
        const std::string path = untracked ? "new/u" + std::to_string(file - tracked_files) + ".txt"
                                           : tracked_path(file);
        // The states are read back instead of derived from the edits above, because two random
        // texts may happen to be equal and leave no change.
        PathModel entry{path, {}, read_index(path), read_work(path)};
        if (!untracked) {
            // The base files were committed without an execute bit, hence the fixed false.
            entry.head = {repo.git({"show", "HEAD:" + path}), false};
        }
        const bool unstaged = entry.work != entry.index;
        const bool staged = entry.index != entry.head;
        // An untracked file qualifies by existing. A tracked one whose edit is fully staged has
        // equal work and index, so it qualifies only when staged changes are included.
        if (untracked ? entry.work.bytes.has_value() : unstaged || (include_staged && staged)) {
            eligible.push_back({path, untracked, std::nullopt});
        }
        model.push_back(std::move(entry));
    }
    // The draws can leave every file unchanged, and then there is nothing to discard.
    if (eligible.empty()) {
        return;
    }
    std::vector<FileDiscardTarget> targets;
    for (const FileDiscardTarget& candidate : eligible) {
        if (random() % 2 == 0) {
            targets.push_back(candidate);
        }
    }
    // Each candidate is taken with even odds, so the selection may come out empty; one is then
    // picked to keep the trial meaningful.
    if (targets.empty()) {
        targets.push_back(eligible[random() % eligible.size()]);
    }
    // Drawn from the eligible files and not from the targets, so the previewed file may be one
    // that is not discarded.
    const std::string preview = eligible[random() % eligible.size()].path;
    Result<std::shared_ptr<file_discard::FileDiscardPlan>> plan = session->prepare_file_discard(
        targets, preview, include_staged, 1048576, session->discard_preparation());
    ASSERT_TRUE(plan.has_value()) << plan.error();
    Result<void> committed = session->commit_file_discard(**plan);
    ASSERT_TRUE(committed.has_value()) << committed.error();
    for (PathModel& entry : model) {
        const bool target =
            std::ranges::find(targets, entry.path, &FileDiscardTarget::path) != targets.end();
        // A path in neither HEAD nor the index has nothing to be restored from, so discarding it
        // deletes it.
        if (target && !entry.head.bytes && !entry.index.bytes) {
            entry.work = {};
        } else if (target && include_staged) {
            // With HEAD at base, index at A and work at B, including staged changes brings all
            // three to base. Without them the branch below sets work to A and leaves the index
            // alone.
            entry.index = entry.head;
            entry.work = entry.head;
        } else if (target) {
            entry.work = entry.index;
        }
        // Runs for paths that were not targets too, whose unchanged entries prove that the discard
        // left them alone.
        EXPECT_EQ(read_work(entry.path), entry.work) << entry.path;
        EXPECT_EQ(read_index(entry.path), entry.index) << entry.path;
    }
}

// Each case runs its own range of seeds in one repository.
TEST_P(FileDiscardModel, DiscardMatchesTheModel) {
    // Case 3, for example, runs seeds 12 to 15, so no two cases share a seed.
    const std::uint64_t first = GetParam() * trials_per_case;
    for (std::uint64_t seed = first; seed < first + trials_per_case; ++seed) {
        trial(seed);
        // A failed ASSERT returns from trial alone, so the loop has to stop by itself.
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The end of the range is exclusive: cases 0 to 50 with four trials each give 204 seeds, 0 to 203.
INSTANTIATE_TEST_SUITE_P(Seeds, FileDiscardModel, testing::Range<std::uint64_t>(0, 51));

}  // namespace
}  // namespace corvane::core::repository
