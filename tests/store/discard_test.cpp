#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/working_tree_testing.h"
#include "support/lines.h"

namespace corvane::store {
namespace {

using testing::WorkingTreeFixture;

PathBytes bytesOf(std::string_view path) {
    return PathBytes(path.begin(), path.end());
}

class WorkingTreeDiscard : public ::testing::Test, protected WorkingTreeFixture {
  protected:
    bool patchDiscardIn(DiscardPreviewPhase phase) {
        return test::waitFor([&] {
            return store->patchDiscardConfirmation() &&
                   store->patchDiscardConfirmation()->phase == phase;
        });
    }
    bool fileDiscardIn(DiscardPreviewPhase phase) {
        return test::waitFor([&] {
            return store->fileDiscardConfirmation() &&
                   store->fileDiscardConfirmation()->phase == phase;
        });
    }
    bool ignoreIn(IgnorePreviewPhase phase) {
        return test::waitFor([&] {
            return store->ignoreConfirmation() && store->ignoreConfirmation()->phase == phase;
        });
    }
    void launch() {
        store->prepareForLaunch();
        ASSERT_TRUE(test::waitFor([&] {
            return store->detectedGitRuntimeState().state() == client::GitRuntimeState::Case::ready;
        }));
    }
};

// Hunk and line discard in two steps: the preview is prepared, confirming writes only the chosen
// change, and the staged content stays.
TEST_F(WorkingTreeDiscard, HunkAndLinesAreDiscardedAfterThePreview) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.write("a.txt", test::numbered({{3, "three staged"}}));
    repo.git({"add", "a.txt"});
    repo.write("a.txt", test::numbered({{3, "three staged"}, {10, "ten"}, {18, "eighteen"}}));
    open();
    select("a.txt");
    ASSERT_EQ(store->diffDocument().hunks.size(), 2u);

    store->requestDiscardSelectedHunk();
    ASSERT_TRUE(patchDiscardIn(DiscardPreviewPhase::ready));
    const PatchDiscardConfirmation& ready = *store->patchDiscardConfirmation();
    EXPECT_EQ(ready.hunkPosition, 1);
    EXPECT_EQ(ready.hunkCount, 2);
    EXPECT_EQ(ready.prepared->preview.removedAdditions, 1u);
    EXPECT_EQ(ready.prepared->preview.restoredDeletions, 1u);
    EXPECT_TRUE(store->canConfirmPatchDiscard());
    store->confirmPatchDiscard();
    ASSERT_TRUE(test::waitFor([&] { return !store->patchDiscardConfirmation() && idle(); }));
    EXPECT_EQ(repo.read("a.txt"), test::numbered({{3, "three staged"}, {18, "eighteen"}}));
    EXPECT_EQ(indexContent("a.txt"), test::numbered({{3, "three staged"}}));
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusDiscardedPatch());
    ASSERT_TRUE(store->selectedItem());
    EXPECT_EQ(store->selectedItem()->change->displayPath, "a.txt");
    ASSERT_EQ(store->diffDocument().hunks.size(), 1u);

    // Only the added line of the remaining change: the deleted "line 18" stays deleted.
    store->updateDiffLineSelection(changedLines(0, [](std::size_t p) { return p == 1; }));
    store->requestDiscardSelectedLines();
    ASSERT_TRUE(patchDiscardIn(DiscardPreviewPhase::ready));
    store->confirmPatchDiscard();
    ASSERT_TRUE(test::waitFor([&] { return !store->patchDiscardConfirmation() && idle(); }));
    std::string expected = test::numbered({{3, "three staged"}});
    expected.erase(expected.find("line 18\n"), 8);
    EXPECT_EQ(repo.read("a.txt"), expected);
    EXPECT_TRUE(store->selectedDiffLineIndices().empty());
}

// A preview made stale by a refresh, a changed selection or a changed file is never written;
// its token is given back and the file keeps its bytes.
TEST_F(WorkingTreeDiscard, StalePreviewsWriteNothing) {
    repo.commit_file("a.txt", test::numbered(), "base");
    const std::string edited = test::numbered({{4, "four"}, {16, "sixteen"}});
    repo.write("a.txt", edited);
    open();
    select("a.txt");

    // The file changes between preview and confirmation.
    store->requestDiscardSelectedHunk();
    ASSERT_TRUE(patchDiscardIn(DiscardPreviewPhase::ready));
    const std::string changedOutside = test::numbered({{4, "four!"}, {16, "sixteen"}});
    repo.write("a.txt", changedOutside);
    refresh();
    EXPECT_FALSE(store->canConfirmPatchDiscard());
    store->confirmPatchDiscard();
    ASSERT_TRUE(store->patchDiscardConfirmation());
    EXPECT_EQ(store->patchDiscardConfirmation()->phase, DiscardPreviewPhase::stale);
    EXPECT_EQ(store->patchDiscardConfirmation()->error,
              text::LocalizedText::diffDiscardPreviewStale());
    EXPECT_FALSE(store->isMutating());
    EXPECT_EQ(repo.read("a.txt"), changedOutside);
    store->dismissPatchDiscardConfirmation();

    // The line selection changes after the request.
    store->updateDiffLineSelection(changedLines(1, [](std::size_t p) { return p == 0; }));
    store->requestDiscardSelectedLines();
    ASSERT_TRUE(patchDiscardIn(DiscardPreviewPhase::ready));
    store->updateDiffLineSelection(changedLines(1, [](std::size_t) { return true; }));
    EXPECT_FALSE(store->canConfirmPatchDiscard());
    store->confirmPatchDiscard();
    EXPECT_EQ(store->patchDiscardConfirmation()->phase, DiscardPreviewPhase::stale);
    EXPECT_EQ(repo.read("a.txt"), changedOutside);

    // A new context setting reloads the diff, which makes an open preview stale too.
    store->dismissPatchDiscardConfirmation();
    store->requestDiscardSelectedHunk();
    ASSERT_TRUE(patchDiscardIn(DiscardPreviewPhase::ready));
    store->setDiffContextLines(1);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(store->canConfirmPatchDiscard());
    store->dismissPatchDiscardConfirmation();
    EXPECT_FALSE(store->patchDiscardConfirmation());
    EXPECT_EQ(repo.read("a.txt"), changedOutside);
}

// The file changes on disk between preview and confirmation, and no refresh told the store: the
// core refuses the prepared edit, nothing is written, and the lists are read again.
TEST_F(WorkingTreeDiscard, OutsideChangesBeforeConfirmationAreRefusedByTheCore) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.commit_file("b.txt", "b\n", "second");
    repo.write("a.txt", test::numbered({{4, "four"}, {16, "sixteen"}}));
    repo.write("b.txt", "b changed\n");
    repo.write("u.log", "u\n");
    open();
    launch();
    select("a.txt");

    // Hunk discard: the refusal leaves the confirmation stale with the core's message.
    store->requestDiscardSelectedHunk();
    ASSERT_TRUE(patchDiscardIn(DiscardPreviewPhase::ready));
    const std::string outside = test::numbered({{4, "four!"}, {16, "sixteen"}});
    repo.write("a.txt", outside);
    ASSERT_TRUE(store->canConfirmPatchDiscard());
    store->confirmPatchDiscard();
    ASSERT_TRUE(test::waitFor([&] { return !store->isMutating(); }));
    ASSERT_TRUE(store->patchDiscardConfirmation());
    EXPECT_EQ(store->patchDiscardConfirmation()->phase, DiscardPreviewPhase::stale);
    ASSERT_TRUE(store->patchDiscardConfirmation()->error);
    EXPECT_NE(*store->patchDiscardConfirmation()->error,
              text::LocalizedText::diffDiscardPreviewStale());
    EXPECT_EQ(repo.read("a.txt"), outside);
    // The quiet refresh that follows shows the file as it is now.
    ASSERT_TRUE(test::waitFor(
        [&] { return idle() && store->diffDocument().text.find("+four!") != std::string::npos; }));
    store->dismissPatchDiscardConfirmation();

    // File discard: the plan is refused; the sheet says why and keeps no plan.
    store->presentFileDiscard();
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    store->setFileDiscardPathSelected(bytesOf("b.txt"), true);
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    repo.write("b.txt", "b changed again\n");
    ASSERT_TRUE(store->canConfirmFileDiscard());
    store->confirmFileDiscard();
    ASSERT_TRUE(test::waitFor([&] { return !store->isMutating(); }));
    ASSERT_TRUE(store->fileDiscardConfirmation());
    EXPECT_EQ(store->fileDiscardConfirmation()->phase, DiscardPreviewPhase::failed);
    EXPECT_FALSE(store->fileDiscardConfirmation()->prepared);
    EXPECT_TRUE(store->fileDiscardConfirmation()->error);
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusGitOperationFailed());
    EXPECT_EQ(repo.read("b.txt"), "b changed again\n");
    store->dismissFileDiscardConfirmation();

    // Ignore rules: .gitignore written by someone else meanwhile is not appended to blindly.
    store->presentIgnoreConfirmation({*item("u.log", ChangeArea::unstaged)},
                                     bindings::IgnoreRuleKind::exactPaths);
    ASSERT_TRUE(ignoreIn(IgnorePreviewPhase::ready));
    repo.write(".gitignore", "mine\n");
    ASSERT_TRUE(store->canConfirmIgnore());
    store->confirmIgnore();
    ASSERT_TRUE(test::waitFor([&] { return !store->isMutating(); }));
    ASSERT_TRUE(store->ignoreConfirmation());
    EXPECT_EQ(store->ignoreConfirmation()->phase, IgnorePreviewPhase::stale);
    EXPECT_EQ(repo.read(".gitignore"), "mine\n");
}

// A git whose reverse application in the repository itself (not a scratch tree, not a check)
// is followed by another program's edit of the file before the core reads it back.
class EditAfterApply {
  public:
    EditAfterApply(const std::filesystem::path& root, const std::string& file) {
        const std::string canonical = std::filesystem::canonical(root).string();
        test::write_file(m_script,
                         "#!/bin/sh\n"
                         "apply=0; check=0\n"
                         "for a; do case \"$a\" in apply) apply=1;; --check) check=1;; esac; done\n"
                         "if [ $apply = 1 ] && [ $check = 0 ] && [ \"$(pwd -P)\" = '" +
                             canonical +
                             "' ]; then\n"
                             "  git \"$@\"; code=$?\n"
                             "  printf 'written by another program\\n' >> '" +
                             file +
                             "'\n"
                             "  exit $code\n"
                             "fi\n"
                             "exec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
    }
    std::string path() const { return m_script.string(); }

  private:
    test::TempDir m_tools{"corvane-editing-git"};
    std::filesystem::path m_script = m_tools / "git";
};

// The file changed after git applied the discard: the core says the write is unverified, the
// sheet stays with the warning, and the other program's line is kept.
TEST_F(WorkingTreeDiscard, AFileChangedAfterTheApplyIsReportedUnverified) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.write("a.txt", test::numbered({{4, "four"}, {16, "sixteen"}}));
    const EditAfterApply git(repo.path(), "a.txt");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    store = makeStore(options);
    ASSERT_TRUE(testing::openAndSettle(*store, repo.path()));
    select("a.txt");
    ASSERT_EQ(store->diffDocument().hunks.size(), 2u);

    store->requestDiscardSelectedHunk();
    ASSERT_TRUE(patchDiscardIn(DiscardPreviewPhase::ready));
    ASSERT_TRUE(store->canConfirmPatchDiscard());
    store->confirmPatchDiscard();
    ASSERT_TRUE(patchDiscardIn(DiscardPreviewPhase::writtenVerificationWarning));
    ASSERT_TRUE(test::waitFor([&] { return !store->isMutating(); }));
    const PatchDiscardConfirmation& warned = *store->patchDiscardConfirmation();
    EXPECT_TRUE(warned.verificationWarning);
    EXPECT_EQ(warned.error, text::LocalizedText::diffDiscardPreviewVerification());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusDiscardedPatch());
    EXPECT_EQ(repo.read("a.txt"),
              test::numbered({{16, "sixteen"}}) + "written by another program\n");
    // The lists show the file as it is now; closing the sheet gives nothing back to write.
    ASSERT_TRUE(waitIdle());
    EXPECT_NE(store->diffDocument().text.find("+written by another program"), std::string::npos);
    store->dismissPatchDiscardConfirmation();
    EXPECT_FALSE(store->patchDiscardConfirmation());
    EXPECT_EQ(repo.read("a.txt"),
              test::numbered({{16, "sixteen"}}) + "written by another program\n");
}

// Ignore rules: prepared for the selected untracked files, written to the root .gitignore on
// confirmation, refused when the repository changed in between.
TEST_F(WorkingTreeDiscard, IgnoreRulesAreWrittenOnlyWhenCurrent) {
    repo.commit_file("tracked.txt", "t\n", "base");
    repo.write("logs/a.log", "a\n");
    repo.write("logs/b.log", "b\n");
    repo.write("notes.tmp", "n\n");
    open();
    const std::vector<ChangeListItem> logs = {*item("logs/a.log", ChangeArea::unstaged),
                                              *item("logs/b.log", ChangeArea::unstaged)};

    // A tracked file, or nothing, opens nothing.
    repo.write("tracked.txt", "changed\n");
    refresh();
    store->presentIgnoreConfirmation({*item("tracked.txt", ChangeArea::unstaged)},
                                     bindings::IgnoreRuleKind::exactPaths);
    store->presentIgnoreConfirmation({}, bindings::IgnoreRuleKind::exactPaths);
    EXPECT_FALSE(store->ignoreConfirmation());

    store->presentIgnoreConfirmation(logs, bindings::IgnoreRuleKind::containingDirectories);
    ASSERT_TRUE(ignoreIn(IgnorePreviewPhase::ready));
    EXPECT_EQ(store->ignoreConfirmation()->prepared->preview.patterns,
              (std::vector<std::string>{"/logs/"}));

    // A refresh that found the repository changed between preview and confirmation: nothing is
    // written.
    repo.write("later.txt", "l\n");
    refresh();
    EXPECT_FALSE(store->canConfirmIgnore());
    store->confirmIgnore();
    EXPECT_FALSE(store->isMutating());
    EXPECT_FALSE(std::filesystem::exists(repo / ".gitignore"));

    // Choosing a kind prepares again; the extension rule is one pattern for both files.
    store->selectIgnoreRuleKind(bindings::IgnoreRuleKind::extensions);
    ASSERT_TRUE(ignoreIn(IgnorePreviewPhase::ready));
    EXPECT_EQ(store->ignoreConfirmation()->prepared->preview.patterns,
              (std::vector<std::string>{"*.log"}));
    ASSERT_TRUE(store->canConfirmIgnore());
    store->confirmIgnore();
    ASSERT_TRUE(test::waitFor([&] { return !store->ignoreConfirmation() && idle(); }));
    EXPECT_EQ(repo.read(".gitignore"), "*.log\n");
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::ignoreWritten());
    EXPECT_FALSE(item("logs/a.log", ChangeArea::unstaged));
    EXPECT_TRUE(item("notes.tmp", ChangeArea::unstaged));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");

    // A file hidden by the list's filter makes the preview stale.
    store->presentIgnoreConfirmation({*item("notes.tmp", ChangeArea::unstaged)},
                                     bindings::IgnoreRuleKind::exactPaths);
    ASSERT_TRUE(ignoreIn(IgnorePreviewPhase::ready));
    store->setHidesUntrackedFiles(true);
    EXPECT_FALSE(store->canConfirmIgnore());
    store->dismissIgnoreConfirmation();
    EXPECT_EQ(repo.read(".gitignore"), "*.log\n");
}

// File discard: the plan is prepared with a preview, untracked files need their own consent,
// and a plan prepared before a refresh that found the repository changed cannot be confirmed.
TEST_F(WorkingTreeDiscard, FileDiscardNeedsACurrentPlanAndConsent) {
    repo.commit_file("a.txt", "a\n", "base");
    repo.commit_file("s.txt", "s\n", "second");
    repo.write("a.txt", "a changed\n");
    repo.write("s.txt", "s staged\n");
    repo.git({"add", "s.txt"});
    repo.write("u.txt", "untracked\n");
    open();
    launch();
    ASSERT_TRUE(store->canDiscardFiles());
    store->presentFileDiscard();
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    // Only unstaged files are offered while staged changes are left alone.
    std::vector<std::string> offered;
    for (const bindings::FileChange& change :
         store->fileDiscardConfirmation()->discardableChanges()) {
        offered.push_back(change.displayPath);
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"a.txt", "u.txt"}));
    EXPECT_FALSE(store->canConfirmFileDiscard());

    const PathBytes a = bytesOf("a.txt");
    const PathBytes u = bytesOf("u.txt");
    store->setFileDiscardPathSelected(a, true);
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    EXPECT_TRUE(store->canConfirmFileDiscard());
    EXPECT_NE(store->fileDiscardConfirmation()->prepared->diff.text.find("+a changed"),
              std::string::npos);

    // A refresh after the preparation that found the repository changed: refused until prepared
    // again, nothing written.
    repo.write("later.txt", "l\n");
    refresh();
    EXPECT_FALSE(store->canConfirmFileDiscard());
    store->confirmFileDiscard();
    EXPECT_FALSE(store->isMutating());
    EXPECT_EQ(repo.read("a.txt"), "a changed\n");

    store->prepareFileDiscardPlan();
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    store->setFileDiscardPathSelected(u, true);
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    EXPECT_FALSE(store->canConfirmFileDiscard());
    FileDiscardConfirmation consent = *store->fileDiscardConfirmation();
    consent.confirmsUntrackedDeletion = true;
    store->assignFileDiscardConfirmation(consent);
    ASSERT_TRUE(store->canConfirmFileDiscard());
    store->confirmFileDiscard();
    ASSERT_TRUE(test::waitFor([&] { return !store->fileDiscardConfirmation() && idle(); }));
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::fileDiscardComplete());
    EXPECT_EQ(repo.read("a.txt"), "a\n");
    EXPECT_FALSE(std::filesystem::exists(repo / "u.txt"));
    EXPECT_EQ(repo.read("s.txt"), "s staged\n");
    EXPECT_EQ(indexContent("s.txt"), "s staged\n");
}

// A preview cut at its limit blocks the confirmation until it has been loaded whole.
TEST_F(WorkingTreeDiscard, FileDiscardPreviewMustBeWhole) {
    repo.commit_file("big.txt", "start\n", "base");
    std::string large;
    for (int line = 0; large.size() < 11 * 1024 * 1024; ++line) {
        large += "line " + std::to_string(line) + " of the large file\n";
    }
    repo.write("big.txt", large);
    open();
    launch();
    store->presentFileDiscard();
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    const PathBytes big = bytesOf("big.txt");
    store->setFileDiscardPathSelected(big, true);
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    EXPECT_TRUE(store->fileDiscardConfirmation()->prepared->diff.isTruncated);
    EXPECT_FALSE(store->canConfirmFileDiscard());
    store->loadMoreFileDiscardPreview();
    EXPECT_EQ(store->fileDiscardConfirmation()->maxBytes, 20u * 1024 * 1024);
    ASSERT_TRUE(fileDiscardIn(DiscardPreviewPhase::ready));
    EXPECT_FALSE(store->fileDiscardConfirmation()->prepared->diff.isTruncated);
    EXPECT_TRUE(store->canConfirmFileDiscard());
    store->dismissFileDiscardConfirmation();
    EXPECT_EQ(repo.read("big.txt"), large);
}

// The discard command: with the focus in the diff and lines selected it asks about those lines;
// with the focus in the list it asks about the selected files; a line question blocks it.
TEST_F(WorkingTreeDiscard, DiscardCommandFollowsTheFocus) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.write("a.txt", test::numbered({{4, "four"}}));
    open();
    select("a.txt");
    store->discardSelection();
    ASSERT_TRUE(store->discardConfirmation());
    EXPECT_EQ(store->discardConfirmation()->trackedItems.size(), 1u);
    store->assignDiscardConfirmation(std::nullopt);

    store->updateDiffLineSelection(changedLines(0, [](std::size_t p) { return p == 0; }));
    store->discardSelection();
    EXPECT_FALSE(store->discardConfirmation());
    ASSERT_TRUE(store->patchDiscardConfirmation());
    store->discardSelection();
    EXPECT_FALSE(store->discardConfirmation());
    store->dismissPatchDiscardConfirmation();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(repo.read("a.txt"), test::numbered({{4, "four"}}));
}

}  // namespace
}  // namespace corvane::store
