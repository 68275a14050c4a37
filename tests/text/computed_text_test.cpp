/*
 * Holds the catalog to exact wording: tests list calls to the text accessors beside the string a
 * reader should see, and a shared helper compares the two columns. The accessors run while a table
 * is being built, so a row carries finished text and the helper needs to know nothing about
 * counts, names or enum values. Error codes and part of the distribution channel texts are
 * compared directly instead, because their results are optional or are checked against each other.
 * A change of wording in the catalog has to be made in the matching row too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_support/app_testing.h"
#include "bindings/app_generated.h"
#include "text/localized_text.h"
#include "text/text_format.h"

// The computed texts of the catalog with the English interface: every accessor that formats
// values into a text or picks its text by a value, one row each, with the edge cases people meet.
namespace corvane::text {
namespace {

using bindings::ConflictEditorAvailability;
using bindings::ConflictKind;
using bindings::HistoryPathMatch;
using bindings::HistorySearchField;
using bindings::InteractiveRebaseAction;
using bindings::OperationKind;
using bindings::SyncOperationKind;
using L = LocalizedText;

// One comparison. The expected side is a borrowed pointer, so whatever it points to must outlive
// the call that compares the rows. String literals do; text assembled at run time needs an owner,
// as in the singular and plural test below.
struct Row {
    // The accessor has already run when the row exists, so a failure is reported with a row number
    // and the two texts, not with the call that produced them.
    QString actual;
    // UTF-8 bytes, since expected texts hold characters such as "·" and "↑"; they are decoded
    // before the comparison.
    const char* expected;
};

// Checks every row, and that no text needed a value it was not given.
void expectRows(const std::vector<Row>& rows) {
    const std::uint64_t faults = formattingFaultCount();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // Row numbers start at 0 and follow the order in the caller's list, so a row inserted in
        // the middle shifts the numbers after it. EXPECT rather than ASSERT lets the remaining
        // rows be compared after one has failed.
        EXPECT_EQ(rows[index].actual, QString::fromUtf8(rows[index].expected)) << "row " << index;
    }
    EXPECT_EQ(formattingFaultCount(), faults);
}

// Used to show that a count is printed in full: the expected 9223372036854775807 has its 19 digits
// with no grouping separators and no rounding.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
// The most negative value has no positive counterpart in 64 bits, so code that negated a count
// before printing it would overflow on this one.
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
// 4294967295 is above the signed 32-bit maximum of 2147483647; a text that squeezed it into a
// signed 32-bit number would show -1.
constexpr std::uint32_t uint32Max = std::numeric_limits<std::uint32_t>::max();
// 18446744073709551615 does not fit a signed 64-bit number. The accessors given it answer
// differently: submoduleUnpublished prints it whole, while commandLogOutputSize is expected to
// show 9.22 EB, which is the signed 64-bit maximum in decimal units rather than 18.4 EB.
constexpr std::uint64_t uint64Max = std::numeric_limits<std::uint64_t>::max();

// Counts of 0 and 1 do not follow one rule across the accessors. Staging and unstaging files drop
// the number for both, so 1 gives "Stage Selected File" and 0 gives "Stage Selected Files".
// Discarding files drops it for 0 but keeps it for 1, as "Discard 1 Selected File". Other texts
// print the zero and use the plural, as in "Discard 0 Line Changes".
TEST(ComputedTexts, Counts) {
    // A negative count is treated as an ordinary plural, so -1 gives "Stage -1 Selected Files" and
    // is not folded into the zero form. A missing exit code prints as "-", which keeps it apart
    // from a real 0 or -1. Sizes use decimal units, so 1'500'000 bytes reads 1.5 MB. The subject
    // length is not capped at the number beside it: 80 gives "80/72".
    expectRows({
        {L::actionDiscardSelectedFiles(1), "Discard 1 Selected File"},
        {L::actionDiscardSelectedLines(3), "Discard 3 Selected Lines"},
        {L::actionStageSelectedFiles(1), "Stage Selected File"},
        {L::actionStageSelectedFiles(2), "Stage 2 Selected Files"},
        {L::actionStageSelectedFiles(0), "Stage Selected Files"},
        {L::actionUnstageSelectedFiles(0), "Unstage Selected Files"},
        {L::actionDiscardSelectedFiles(0), "Discard Selected Files"},
        {L::actionStageSelectedFiles(-1), "Stage -1 Selected Files"},
        {L::actionStageSelectedLines(1), "Stage 1 Selected Line"},
        {L::actionUnstageSelectedFiles(1), "Unstage Selected File"},
        {L::actionUnstageSelectedFiles(int64Max), "Unstage 9223372036854775807 Selected Files"},
        {L::actionUnstageSelectedLines(4), "Unstage 4 Selected Lines"},
        {L::changesFilteredCount(7, 10), "7 of 10"},
        {L::changesStagedCount(0), "0 staged"},
        {L::cloneDepth(1), "Depth: 1"},
        {L::commandLogCount(int64Min), "-9223372036854775808 commands"},
        {L::commandLogMetadata(QStringLiteral("fetch"), QStringLiteral("1.2 s"), std::nullopt),
         "fetch · 1.2 s · exit -"},
        {L::commandLogMetadata(QStringLiteral("push"), QStringLiteral("3 ms"), -1),
         "push · 3 ms · exit -1"},
        {L::commandLogMetadata(QStringLiteral("status"), QStringLiteral("0 s"), 0),
         "status · 0 s · exit 0"},
        {L::commandLogOutputSize(uint64Max, 0), "9.22 EB stdout · 0 bytes stderr"},
        {L::commandLogOutputSize(1, 1'500'000), "1 byte stdout · 1.5 MB stderr"},
        {L::commitSubjectLength(80), "Subject 80/72"},
        {L::conflictCount(2), "2 unresolved conflicts"},
        {L::diffContextLinesCount(3), "Context: 3"},
        {L::diffContextLinesCount(uint32Max), "Context: 4294967295"},
        {L::diffDiscardPreviewConfirmCount(1), "Discard 1 Line Change"},
        {L::diffDiscardPreviewConfirmCount(0), "Discard 0 Line Changes"},
        {L::diffDiscardPreviewConfirmCount(5), "Discard 5 Line Changes"},
        {L::diffDiscardPreviewSummary(2, int64Max),
         "Remove 2 added lines · Restore 9223372036854775807 deleted lines"},
        {L::diffHunkPosition(1, 4), "Hunk 1 of 4"},
        {L::diffSelectedLines(1), "1 line"},
        // A kind of file that is not there is not named.
        {L::discardMessage(3, 0),
         "3 tracked files will be restored. This cannot be undone by Corvane."},
        {L::discardMessage(1, 0),
         "1 tracked file will be restored. This cannot be undone by Corvane."},
        {L::discardMessage(0, 2),
         "2 untracked files can be permanently deleted. This cannot be undone by Corvane."},
        {L::discardMessage(0, 1),
         "1 untracked file can be permanently deleted. This cannot be undone by Corvane."},
        {L::discardTrackedAction(2), "Discard Changes in 2 Tracked Files"},
        {L::discardUntrackedAction(2), "Delete 2 Untracked Files"},
        {L::fileDiscardSelection(5, 2), "5 files selected · 2 untracked"},
        {L::historyChangedFiles(12), "12 changed files"},
        {L::historyExpandMerge(6), "Expand Merged Branch (6 hidden commits)"},
        {L::historyLoadedCommits(200), "200 commits loaded"},
        {L::operationStep(2, uint32Max), "Step 2 of 4294967295"},
        {L::patchAffectedFiles(1), "1 affected file"},
        {L::sidebarAheadBehind(3, 0), "3 ahead, 0 behind"},
        {L::submoduleUnpublished(uint64Max),
         "18446744073709551615 target commits are not reachable from known remote-tracking refs."},
    });
}

// Texts for work in progress end in "..." and those for finished work do not, so rows such as
// "Deleting 2 untracked files..." and "Deleted 2 untracked files" would reveal two accessors whose
// texts were exchanged. The line texts differ in one more word: "Staging 4 selected lines..." but
// "Staged 1 line".
TEST(ComputedTexts, StatusCounts) {
    // The first two accessors take two counts, and swapped arguments would still compile. The
    // unequal pairs 6, 0 and 3, 0 make a swap visible, where 1, 1 would hide it. A zero is printed
    // and not left out, as in "↑3 ↓0".
    expectRows({
        {L::statusChangeSummary(6, 0), "6 unstaged, 0 staged"},
        {L::statusCompactAheadBehind(3, 0), "↑3 ↓0"},
        {L::statusDeletedUntracked(2), "Deleted 2 untracked files"},
        {L::statusDeletingUntracked(2), "Deleting 2 untracked files..."},
        {L::statusDiscardedTracked(1), "Discarded changes in 1 tracked file"},
        {L::statusDiscardingTracked(1), "Discarding changes in 1 tracked file..."},
        {L::statusLoadedReflog(500), "Loaded 500 reflog entries"},
        {L::statusLoadedSubmodules(0), "Loaded 0 submodules"},
        {L::statusLoadedWorktrees(3), "Loaded 3 worktrees"},
        {L::statusStagedFiles(3), "Staged 3 files"},
        {L::statusStagedLines(1), "Staged 1 line"},
        {L::statusStagingFiles(int64Max), "Staging 9223372036854775807 files..."},
        {L::statusStagingLines(4), "Staging 4 selected lines..."},
        {L::statusUnstagedFiles(2), "Unstaged 2 files"},
        {L::statusUnstagedLines(2), "Unstaged 2 lines"},
        {L::statusUnstagingFiles(2), "Unstaging 2 files..."},
        {L::statusUnstagingLines(2), "Unstaging 2 selected lines..."},
    });
}

// Every English text that counts things says 1 in the singular and 2 in the plural.
TEST(ComputedTexts, EveryCountSaysOneInTheSingular) {
    using Count = QString (*)(std::int64_t);
    // The first member is a plain function pointer, so a row can name an accessor directly as long
    // as it returns a QString and takes one std::int64_t. Accessors with two counts, and
    // submoduleUnpublished with its unsigned range, do not fit and get rows of their own further
    // down.
    struct CountRow {
        Count text;
        // The text for 1, which need not contain the digit: the stage and unstage file actions say
        // "Selected File" without it.
        const char* one;
        // The text for 2, which shows its number in each row, including the accessors that drop it
        // for 1.
        const char* two;
    };
    // The list is kept by hand, so an accessor added to the catalog goes unchecked here until it
    // has a row. changesStagedCount has no noun to bend, and its two forms differ in the digit
    // alone.
    const CountRow rows[] = {
        {L::actionDiscardSelectedFiles, "Discard 1 Selected File", "Discard 2 Selected Files"},
        {L::actionDiscardSelectedLines, "Discard 1 Selected Line", "Discard 2 Selected Lines"},
        {L::actionStageSelectedFiles, "Stage Selected File", "Stage 2 Selected Files"},
        {L::actionStageSelectedLines, "Stage 1 Selected Line", "Stage 2 Selected Lines"},
        {L::actionUnstageSelectedFiles, "Unstage Selected File", "Unstage 2 Selected Files"},
        {L::actionUnstageSelectedLines, "Unstage 1 Selected Line", "Unstage 2 Selected Lines"},
        {L::changesStagedCount, "1 staged", "2 staged"},
        {L::commandLogCount, "1 command", "2 commands"},
        {L::conflictCount, "1 unresolved conflict", "2 unresolved conflicts"},
        {L::diffDiscardPreviewConfirmCount, "Discard 1 Line Change", "Discard 2 Line Changes"},
        {L::diffSelectedLines, "1 line", "2 lines"},
        {L::discardTrackedAction, "Discard Changes in 1 Tracked File",
         "Discard Changes in 2 Tracked Files"},
        {L::discardUntrackedAction, "Delete 1 Untracked File", "Delete 2 Untracked Files"},
        {L::historyChangedFiles, "1 changed file", "2 changed files"},
        {L::historyExpandMerge, "Expand Merged Branch (1 hidden commit)",
         "Expand Merged Branch (2 hidden commits)"},
        {L::historyLoadedCommits, "1 commit loaded", "2 commits loaded"},
        {L::patchAffectedFiles, "1 affected file", "2 affected files"},
        {L::statusDeletedUntracked, "Deleted 1 untracked file", "Deleted 2 untracked files"},
        {L::statusDeletingUntracked, "Deleting 1 untracked file...",
         "Deleting 2 untracked files..."},
        {L::statusDiscardedTracked, "Discarded changes in 1 tracked file",
         "Discarded changes in 2 tracked files"},
        {L::statusDiscardingTracked, "Discarding changes in 1 tracked file...",
         "Discarding changes in 2 tracked files..."},
        {L::statusLoadedReflog, "Loaded 1 reflog entry", "Loaded 2 reflog entries"},
        {L::statusLoadedSubmodules, "Loaded 1 submodule", "Loaded 2 submodules"},
        {L::statusLoadedWorktrees, "Loaded 1 worktree", "Loaded 2 worktrees"},
        {L::statusStagedFiles, "Staged 1 file", "Staged 2 files"},
        {L::statusStagedLines, "Staged 1 line", "Staged 2 lines"},
        {L::statusStagingFiles, "Staging 1 file...", "Staging 2 files..."},
        {L::statusStagingLines, "Staging 1 selected line...", "Staging 2 selected lines..."},
        {L::statusUnstagedFiles, "Unstaged 1 file", "Unstaged 2 files"},
        {L::statusUnstagedLines, "Unstaged 1 line", "Unstaged 2 lines"},
        {L::statusUnstagingFiles, "Unstaging 1 file...", "Unstaging 2 files..."},
        {L::statusUnstagingLines, "Unstaging 1 selected line...", "Unstaging 2 selected lines..."},
    };
    // Gathers the comparisons of the whole test for a single expectRows call, so a reported row
    // number runs through one long list. Entry n of the table above, counted from 0, makes rows 2n
    // and 2n + 1: row 5 is entry 2, actionStageSelectedFiles, called with 2.
    std::vector<Row> expected;
    for (const CountRow& row : rows) {
        expected.push_back({row.text(1), row.one});
        expected.push_back({row.text(2), row.two});
    }
    // Texts with two counts, each in its own number.
    const char* const tail = " These actions cannot be undone by Corvane.";
    // The mixed pairs carry the weight. A message that chose one grammatical form for both halves
    // would pass {1, 1} and {2, 2}, but {1, 2} needs "1 tracked file" beside "2 untracked files",
    // and {2, 1} needs the reverse.
    const std::pair<std::pair<std::int64_t, std::int64_t>, std::string> messages[] = {
        {{1, 1}, "1 tracked file will be restored. 1 untracked file can be permanently deleted."},
        {{1, 2}, "1 tracked file will be restored. 2 untracked files can be permanently deleted."},
        {{2, 1}, "2 tracked files will be restored. 1 untracked file can be permanently deleted."},
        {{2, 2}, "2 tracked files will be restored. 2 untracked files can be permanently deleted."},
    };
    // Owns the joined messages, because a Row stores a bare pointer. It has to stay alive until
    // expectRows has read them at the end of the test.
    std::vector<std::string> keep;
    for (const auto& [counts, text] : messages) {
        // With both kinds of file present the ending is plural, "These actions cannot be undone";
        // with one kind the message ends in "This cannot be undone", as the rows in the Counts
        // test show.
        keep.push_back(text + tail);
    }
    // A separate loop, so that keep has reached its final size before the first c_str() is taken.
    // A push_back that reallocates moves the strings, and pointers taken earlier could then
    // dangle. The index joins messages and keep, so the two must stay in the same order.
    for (std::size_t index = 0; index < std::size(messages); ++index) {
        expected.push_back(
            {L::discardMessage(messages[index].first.first, messages[index].first.second),
             keep[index].c_str()});
    }
    // The four pairs also tell the arguments apart: (1, 2) must put 1 beside the added lines and
    // (2, 1) must put 2 there, so an exchange of the two counts fails both.
    expected.push_back(
        {L::diffDiscardPreviewSummary(1, 1), "Remove 1 added line · Restore 1 deleted line"});
    expected.push_back(
        {L::diffDiscardPreviewSummary(1, 2), "Remove 1 added line · Restore 2 deleted lines"});
    expected.push_back(
        {L::diffDiscardPreviewSummary(2, 1), "Remove 2 added lines · Restore 1 deleted line"});
    expected.push_back(
        {L::diffDiscardPreviewSummary(2, 2), "Remove 2 added lines · Restore 2 deleted lines"});
    // The first count alone bends a noun here. "untracked" has no plural form, so the second count
    // can stay at 1 in both rows.
    expected.push_back({L::fileDiscardSelection(1, 1), "1 file selected · 1 untracked"});
    expected.push_back({L::fileDiscardSelection(2, 1), "2 files selected · 1 untracked"});
    // The verb has to follow the count together with the noun: "1 target commit is" against "2
    // target commits are".
    expected.push_back({L::submoduleUnpublished(1),
                        "1 target commit is not reachable from known remote-tracking refs."});
    expected.push_back({L::submoduleUnpublished(2),
                        "2 target commits are not reachable from known remote-tracking refs."});
    expectRows(expected);
}

// Comparing the full wording catches two exchanged cases that would both look plausible, such as
// addedByUs and addedByThem. The enumerators are written out one by one, so a new one has no check
// here until it gets a row.
TEST(ComputedTexts, ValueNames) {
    // Names are not derived from the enumerators: am reads "git am", and cherryPick gains a
    // hyphen. Long reasons are split into adjacent literals that the compiler joins, so the space
    // at the end of a part belongs to the expected text. The 4 MiB limit is spelled out in its
    // row, and a different number in the catalog text fails it.
    expectRows({
        {L::operationName(OperationKind::merge), "Merge"},
        {L::operationName(OperationKind::rebase), "Rebase"},
        {L::operationName(OperationKind::cherryPick), "Cherry-pick"},
        {L::operationName(OperationKind::revert), "Revert"},
        {L::operationName(OperationKind::bisect), "Bisect"},
        {L::operationName(OperationKind::am), "git am"},
        {L::conflictKindName(ConflictKind::bothDeleted), "Both Deleted"},
        {L::conflictKindName(ConflictKind::addedByUs), "Added by Us"},
        {L::conflictKindName(ConflictKind::deletedByUs), "Deleted by Us"},
        {L::conflictKindName(ConflictKind::addedByThem), "Added by Them"},
        {L::conflictKindName(ConflictKind::deletedByThem), "Deleted by Them"},
        {L::conflictKindName(ConflictKind::bothAdded), "Both Added"},
        {L::conflictKindName(ConflictKind::bothModified), "Both Modified"},
        {L::conflictEditorReason(ConflictEditorAvailability::available), ""},
        {L::conflictEditorReason(ConflictEditorAvailability::unsupportedConflictKind),
         "This delete/modify conflict is safer to resolve with the existing whole-file actions "
         "or an external merge tool."},
        {L::conflictEditorReason(ConflictEditorAvailability::unsupportedFileType),
         "The built-in editor supports regular text files only. Use the existing whole-file "
         "actions or an external merge tool."},
        {L::conflictEditorReason(ConflictEditorAvailability::missingWorkingFile),
         "The working result is missing. Choose a whole-file resolution or restore the file "
         "before marking it resolved."},
        {L::conflictEditorReason(ConflictEditorAvailability::tooLarge),
         "This file exceeds the 4 MiB built-in editor limit. Use an external merge tool or a "
         "whole-file resolution."},
        {L::conflictEditorReason(ConflictEditorAvailability::binary),
         "Binary conflicts cannot be edited as text. Choose Ours or Theirs, or use an external "
         "merge tool."},
        {L::conflictEditorReason(ConflictEditorAvailability::invalidUtf8),
         "This file is not valid UTF-8. Use an external editor that supports its encoding or "
         "choose a whole-file resolution."},
        {L::rebaseActionName(InteractiveRebaseAction::pick), "Pick"},
        {L::rebaseActionName(InteractiveRebaseAction::reword), "Reword"},
        {L::rebaseActionName(InteractiveRebaseAction::squash), "Squash"},
        {L::rebaseActionName(InteractiveRebaseAction::fixup), "Fixup"},
        {L::rebaseActionName(InteractiveRebaseAction::drop), "Drop"},
        {L::historyCommitSearchPlaceholder(HistorySearchField::all),
         "Commit title, author or hash"},
        {L::historyCommitSearchPlaceholder(HistorySearchField::message), "Commit message"},
        {L::historyCommitSearchPlaceholder(HistorySearchField::author), "Author name or email"},
        {L::historyCommitSearchPlaceholder(HistorySearchField::hash), "Full or short commit hash"},
        {L::historyPathMatchName(HistoryPathMatch::exact), "Exact Path"},
        {L::historyPathMatchName(HistoryPathMatch::contains), "Path Contains"},
        {L::historyPathMatchName(HistoryPathMatch::filename), "Filename Contains"},
        {L::historyPathMatchName(HistoryPathMatch::glob), "Glob"},
        {L::historyPathMatchPlaceholder(HistoryPathMatch::exact),
         "Filter by file or folder path (e.g. src/)"},
        {L::historyPathMatchPlaceholder(HistoryPathMatch::contains),
         "Path contains (e.g. src/; tests/)"},
        {L::historyPathMatchPlaceholder(HistoryPathMatch::filename),
         "Filename contains (e.g. README; .swift)"},
        {L::historyPathMatchPlaceholder(HistoryPathMatch::glob), "Glob pattern (e.g. **/*.swift)"},
    });
    // The placeholder without a match kind has to agree with the one for an exact path. Since the
    // table above fixes the wording of the latter, changing either accessor alone is caught.
    EXPECT_EQ(L::historyPathMatchPlaceholder(HistoryPathMatch::exact),
              L::historyPathFilterPlaceholder());
}

// These accessors choose their text by kind, so the test lays out a full grid of kinds against
// states and an accessor that mixed up two kinds fails in its own column.
TEST(ComputedTexts, SyncOperationTexts) {
    // The text members share one type, so initializers given in the wrong order still compile.
    // They must follow the order of the members, which is also the order in which the loop below
    // checks them.
    struct SyncRow {
        SyncOperationKind kind;
        const char* title;
        const char* progress;
        const char* completed;
        const char* failed;
        const char* cancelled;
    };
    const std::vector<SyncRow> rows{
        {SyncOperationKind::fetch, "Fetch", "Fetching...", "Fetch completed", "Fetch failed",
         "Fetch cancelled"},
        {SyncOperationKind::pull, "Pull", "Pulling...", "Pull completed", "Pull failed",
         "Pull cancelled"},
        {SyncOperationKind::push, "Push", "Pushing...", "Push completed", "Push failed",
         "Push cancelled"},
    };
    for (const SyncRow& row : rows) {
        // Called once for each kind, so reported row numbers start again at 0 every time: row 3 is
        // the failure text of the kind being checked, and the expected word, for example "Pull
        // failed", tells which kind that was.
        expectRows({
            {L::syncOperationTitle(row.kind), row.title},
            {L::syncOperationProgress(row.kind), row.progress},
            {L::syncOperationCompleted(row.kind), row.completed},
            {L::syncOperationFailed(row.kind), row.failed},
            {L::syncOperationCancelled(row.kind), row.cancelled},
        });
    }
}

// Every code goes to both lookups whatever its prefix. This shows not only that a code finds its
// text but also that history codes get nothing from the fast-forward lookup, and the reverse.
TEST(ComputedTexts, ErrorCodesAreMatchedExactly) {
    struct CodeRow {
        const char* code;
        // std::nullopt demands that historyPathErrorMessage return no value, which is a different
        // result from an empty text.
        std::optional<const char*> history;
        // The same for fastForwardErrorMessage. No row sets both columns, because no code in the
        // table belongs to both lookups.
        std::optional<const char*> fastForward;
    };
    // The final rows probe the edges of the match: upper case, a space before or after the code, a
    // prefix without its last part, and a known prefix with an unlisted ending,
    // "fast_forward.completed". Neither lookup may give a text for them, so trimming, ignoring
    // case or matching by prefix in a lookup would fail here. Limits such as 16 KiB and 32
    // conditions are part of the wording, so a changed number needs a changed row.
    const std::vector<CodeRow> rows{
        {"history.path_error.empty", "Enter at least one path condition.", std::nullopt},
        {"history.path_error.input_limit", "Path filter exceeds 16 KiB. Shorten the input.",
         std::nullopt},
        {"history.path_error.term_limit", "Each path condition must be at most 4 KiB.",
         std::nullopt},
        {"history.path_error.count_limit", "Use at most 32 different path conditions.",
         std::nullopt},
        {"history.path_error.invalid_path",
         "Use repository-relative paths without parent-directory traversal or NUL characters.",
         std::nullopt},
        {"history.path_error.quotes", "Close the double quote in the path filter.", std::nullopt},
        {"history.path_error.filename",
         "Filename matching cannot contain /. Choose Path Contains to match directories.",
         std::nullopt},
        {"history.path_error.glob",
         "Use ** as a whole directory component, for example **/*.swift.", std::nullopt},
        {"history.path_error.follow_options",
         "Follow Renames requires one exact file path, case-sensitive, on one branch or "
         "reference.",
         std::nullopt},
        {"history.path_error.follow_file",
         "Follow Renames supports individual files. Turn it off for directories or submodules.",
         std::nullopt},
        {"history.path_error.conflicting",
         "Conflicting path filters. Clear the filters and try again.", std::nullopt},
        {"fast_forward.no_upstream", std::nullopt,
         "This branch has no configured upstream branch."},
        {"fast_forward.changed", std::nullopt,
         "The branch or its upstream changed. Refresh and try again."},
        {"fast_forward.not_ancestor", std::nullopt,
         "This branch has diverged from the source branch. Fast Forward is unavailable."},
        {"fast_forward.in_progress", std::nullopt,
         "Complete or abort the current Git operation before using Fast Forward."},
        {"fast_forward.invalid_upstream", std::nullopt,
         "The upstream tracking reference points to a local branch, tag or symbolic reference. "
         "Configure a separate remote-tracking reference before using Fast Forward."},
        {"HISTORY.PATH_ERROR.EMPTY", std::nullopt, std::nullopt},
        {" history.path_error.empty", std::nullopt, std::nullopt},
        {"history.path_error.empty ", std::nullopt, std::nullopt},
        {"history.path_error", std::nullopt, std::nullopt},
        {"fast_forward.completed", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    // Brings the expected literal to the optional QString form of the lookup results. Two
    // optionals are equal when both are empty or both hold equal values, so one EXPECT_EQ covers
    // the found and the not found case.
    auto text = [](const std::optional<const char*>& expected) {
        // The pointer is read only when the optional holds one. std::nullopt converts to the type
        // of the other branch, which gives the lambda a single return type.
        return expected ? std::optional(QString::fromUtf8(*expected)) : std::nullopt;
    };
    for (const CodeRow& row : rows) {
        const QString code = QString::fromUtf8(row.code);
        EXPECT_EQ(L::historyPathErrorMessage(code), text(row.history)) << row.code;
        EXPECT_EQ(L::fastForwardErrorMessage(code), text(row.fastForward)) << row.code;
    }
}

// The channel can be passed as an argument, so the wording of both channels can be tested in one
// build. The enumerators direct and appStore are used by their bare names below thanks to the
// using enum line.
TEST(ComputedTexts, TheDistributionChannelPicksItsTexts) {
    using enum DistributionChannel;
    // Titles and introductions are fixed word for word for both channels, while the updates text
    // is fixed for appStore alone. Other accessors that depend on the channel have no wording here
    // and are covered by the comparisons further down.
    expectRows({
        {L::helpSandboxTitle(direct), "Direct Git Integration"},
        {L::helpSandboxTitle(appStore), "Sandbox and Git"},
        {L::helpIntro(direct),
         "Corvane is a local Git client for Linux, installed from your system's packages."},
        {L::helpIntro(appStore),
         "Corvane is a local Git client for Linux. Updates are delivered through your system's "
         "packages."},
        {L::helpUpdatesBody(appStore),
         "Install updates through your system's packages. Corvane does not include an in-app "
         "update checker."},
    });
    // Linux builds are the direct channel.
    EXPECT_EQ(L::helpIntro(), L::helpIntro(direct));
    // Each accessor has its own form without an argument, so each needs its own line; one that
    // picked appStore would not show up in the others. The check can tell the channels apart only
    // where their texts differ, which the loop below requires for this text, the sandbox body and
    // the missing Git description.
    EXPECT_EQ(L::helpOpenBody(), L::helpOpenBody(direct));
    EXPECT_EQ(L::helpSandboxTitle(), L::helpSandboxTitle(direct));
    EXPECT_EQ(L::helpSandboxBody(), L::helpSandboxBody(direct));
    EXPECT_EQ(L::helpUpdatesBody(), L::helpUpdatesBody(direct));
    EXPECT_EQ(L::gitRuntimeUnavailableDescription(), L::gitRuntimeUnavailableDescription(direct));
    // No wording is fixed for these three, so the test asks for less: both channels have a text,
    // and the texts are not the same. An accessor that ignored its argument would return one text
    // twice and fail.
    for (const auto& [directText, storeText] :
         {std::pair{L::helpOpenBody(direct), L::helpOpenBody(appStore)},
          std::pair{L::helpSandboxBody(direct), L::helpSandboxBody(appStore)},
          std::pair{L::gitRuntimeUnavailableDescription(direct),
                    L::gitRuntimeUnavailableDescription(appStore)}}) {
        // The two emptiness checks are needed beside the comparison, since an accessor that
        // returned nothing for one channel would still give two different texts.
        EXPECT_FALSE(directText.isEmpty());
        EXPECT_FALSE(storeText.isEmpty());
        EXPECT_NE(directText, storeText);
    }
}

// Names go into the sentence as given, with no quotes around them and the slash in feature/x kept.
// The accessors do not look at what a name stands for, which is why the same value can serve as
// branch, tag, commit or stash.
TEST(ComputedTexts, StatusMessagesWithNames) {
    const QString name = QStringLiteral("feature/x");
    // Different from the first name, so that an accessor with two names reveals a mix-up: "Pushed
    // tag feature/x to origin" would come out with the names exchanged. Some results read oddly,
    // such as "Renamed feature/x to origin", but they test the positions just as well.
    const QString other = QStringLiteral("origin");
    // The rows near the end cover names that look like format text. If the values were filled in
    // one after another, the name "%2$@" would itself be replaced by the second value and give
    // "Renamed b to b"; the expected text keeps it as typed. An empty name leaves the space before
    // it in place, so the result is "Deleted branch " with a trailing space.
    expectRows({
        {L::statusStagingFile(name), "Staging feature/x..."},
        {L::statusStagedFile(name), "Staged feature/x"},
        {L::statusUnstagingFile(name), "Unstaging feature/x..."},
        {L::statusUnstagedFile(name), "Unstaged feature/x"},
        {L::statusStagedHunk(name), "Staged hunk in feature/x"},
        {L::statusUnstagedHunk(name), "Unstaged hunk in feature/x"},
        {L::statusResolvingConflict(name), "Resolving feature/x..."},
        {L::statusResolvedConflict(name), "Resolved feature/x"},
        {L::statusCreatedCommit(name), "Created commit feature/x"},
        {L::statusCherryPicking(name), "Cherry-picking feature/x..."},
        {L::statusCherryPicked(name), "Cherry-picked feature/x"},
        {L::statusRevertingCommit(name), "Reverting feature/x..."},
        {L::statusRevertedCommit(name), "Reverted feature/x"},
        {L::statusResettingTo(name), "Resetting to feature/x..."},
        {L::statusResetTo(name), "Reset to feature/x"},
        {L::statusCreatingBranch(name), "Creating branch feature/x..."},
        {L::statusCreatedBranch(name), "Created branch feature/x"},
        {L::statusRenamingBranch(name), "Renaming branch feature/x..."},
        {L::statusRenamedBranch(name, other), "Renamed feature/x to origin"},
        {L::statusDeletingBranch(name), "Deleting branch feature/x..."},
        {L::statusDeletedBranch(name), "Deleted branch feature/x"},
        {L::statusDeletingRemoteBranch(name), "Deleting remote branch feature/x..."},
        {L::statusDeletedBranchAndRemote(name, other),
         "Deleted branch feature/x and remote origin"},
        {L::statusSwitchingBranch(name), "Switching to feature/x..."},
        {L::statusSwitchedBranch(name), "Switched to feature/x"},
        {L::statusStashingAndSwitching(name), "Stashing changes and switching to feature/x..."},
        {L::statusStashedAndSwitched(name), "Stashed changes and switched to feature/x"},
        {L::statusAutoStashingSwitchingReapplying(name),
         "Stashing changes, switching to feature/x, and reapplying..."},
        {L::statusAutoStashSwitchedReapplied(name),
         "Switched to feature/x and reapplied stashed changes"},
        {L::statusMergingBranch(name), "Merging feature/x..."},
        {L::statusMergedBranch(name), "Merged feature/x"},
        {L::statusRebasingOnto(name), "Rebasing onto feature/x..."},
        {L::statusRebasedOnto(name), "Rebased onto feature/x"},
        {L::fastForwardCompleted(name), "feature/x fast-forwarded to the source branch"},
        {L::fastForwardAlreadyUpToDate(name),
         "feature/x already contains the source commits; no fast-forward needed"},
        {L::statusRemoteSelected(other), "Remote origin selected"},
        {L::statusCreatingRemote(other), "Adding remote origin..."},
        {L::statusCreatedRemote(other), "Added remote origin"},
        {L::statusUpdatingRemote(other), "Updating remote origin..."},
        {L::statusUpdatedRemote(other), "Updated remote origin"},
        {L::statusDeletingRemote(other), "Deleting remote origin..."},
        {L::statusDeletedRemote(other), "Deleted remote origin"},
        {L::statusTagSelected(name), "Tag feature/x selected"},
        {L::statusCreatingTag(name), "Creating tag feature/x..."},
        {L::statusCreatedTag(name), "Created tag feature/x"},
        {L::statusCheckingOutTag(name), "Checking out tag feature/x..."},
        {L::statusCheckedOutTag(name), "Checked out tag feature/x in detached HEAD"},
        {L::statusDeletingTag(name), "Deleting local tag feature/x..."},
        {L::statusDeletedTag(name), "Deleted local tag feature/x"},
        {L::statusDeletedTagAndRemote(name, other),
         "Deleted tag feature/x locally and from origin"},
        {L::statusPushingTag(name, other), "Pushing tag feature/x to origin..."},
        {L::statusPushedTag(name, other), "Pushed tag feature/x to origin"},
        {L::statusStashSelected(name), "feature/x selected"},
        {L::statusApplyingStash(name), "Applying feature/x..."},
        {L::statusAppliedStash(name), "Applied feature/x"},
        {L::statusPoppingStash(name), "Applying and deleting feature/x..."},
        {L::statusPoppedStash(name), "Applied and deleted feature/x"},
        {L::statusDroppingStash(name), "Dropping feature/x..."},
        {L::statusDroppedStash(name), "Dropped feature/x"},
        {L::statusCreatingBranchFromStash(name), "Creating branch feature/x from stash..."},
        {L::statusCreatedBranchFromStash(name), "Created branch feature/x from stash"},
        {L::statusPatchSaved(QStringLiteral("fix.patch")), "Patch saved as fix.patch"},
        {L::sshSandboxAccessError(QStringLiteral("Permission denied")),
         "Sandbox blocked SSH key access. Authorize your ~/.ssh folder in Settings (or click "
         "Authorize SSH Directory), or switch the remote to HTTPS. Details: Permission denied"},
        // Names are inserted as they are: a placeholder or percent sign in one is not formatted.
        {L::statusSwitchedBranch(QStringLiteral("%@ 100% %1$ld")), "Switched to %@ 100% %1$ld"},
        {L::statusRenamedBranch(QStringLiteral("%2$@"), QStringLiteral("b")), "Renamed %2$@ to b"},
        {L::statusDeletedBranch(QString()), "Deleted branch "},
    });
}

// The operation names inside these messages are the ones fixed in the ValueNames test, so renaming
// an operation changes rows in both tests.
TEST(ComputedTexts, OperationAndToolMessagesInsertTheirNames) {
    // The inserted name keeps its own capitals wherever it lands: "Skipping current Cherry-pick
    // step..." has a capital in mid-sentence, while "git am aborted" begins with a small letter.
    // The kind varies from row to row, and not every message is tried with every kind.
    expectRows({
        {L::operationRequiresAttention(OperationKind::merge), "Merge requires attention"},
        {L::statusContinuingOperation(OperationKind::rebase), "Continuing Rebase..."},
        {L::statusContinuedOperation(OperationKind::revert), "Revert completed"},
        {L::statusSkippingOperation(OperationKind::cherryPick),
         "Skipping current Cherry-pick step..."},
        {L::statusSkippedOperation(OperationKind::bisect), "Skipped current Bisect step"},
        {L::statusAbortingOperation(OperationKind::cherryPick), "Aborting Cherry-pick..."},
        {L::statusAbortedOperation(OperationKind::am), "git am aborted"},
        {L::statusLaunchingExternalTool(ExternalToolKind::editor), "Launching External Editor..."},
        {L::statusLaunchedExternalTool(ExternalToolKind::diff), "Launched External Diff Tool"},
        {L::statusLaunchedExternalTool(ExternalToolKind::merge), "Launched External Merge Tool"},
    });
}

// Whole sentences are compared, since these warnings tell the user what an action keeps and what
// it destroys. For branchDeleteWarning the two flags are given as true, false and then false,
// true; an exchange of the flags would turn "is merged and has no upstream" into "is not merged
// and has an upstream", and both rows would fail.
TEST(ComputedTexts, WarningsAndLabelsWithNames) {
    // 40 hexadecimal digits, the length of a SHA-1 object id in Git. The reflog warning shows the
    // first eight, 01234567.
    const QString id40 = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    // 40 + 24 = 64 digits, the length of a SHA-256 object id. It starts with the shorter id, so
    // both are expected to shorten to the same eight digits.
    const QString id64 = id40 + QStringLiteral("89abcdef0123456789abcdef");
    // Shortening an id must cope with fewer than eight characters: "abc" is shown whole, and an
    // empty id leaves "Move HEAD back to ?" with its space. The sizes for diffTruncated and
    // diffBinarySizes arrive as finished text, so "none" is as valid as "7 bytes". In
    // gitRuntimeUnavailableDetail the full stop after "Permission denied" comes with the argument;
    // the message adds none of its own.
    expectRows({
        {L::branchSwitchWarning(QStringLiteral("dev")),
         "The working tree has changes. A normal switch to dev keeps them when Git can do so "
         "safely. Force Switch permanently discards tracked staged and unstaged changes."},
        {L::branchMergeIntoCurrentWarning(QStringLiteral("dev")),
         "Merge dev into the current branch? Conflicts will stay open so you can resolve them in "
         "Corvane."},
        {L::branchRebaseOntoWarning(QStringLiteral("v1.0")),
         "Rebase the current branch onto v1.0? Conflicts will stay open so you can resolve them "
         "in Corvane."},
        {L::branchDeleteRemoteOption(QStringLiteral("origin/dev")),
         "Delete Remote Branch: origin/dev"},
        {L::branchNameExists(QStringLiteral("dev")),
         "Local branch dev already exists. Choose another name or switch to the existing branch."},
        {L::branchDeleteWarning(QStringLiteral("dev"), true, false),
         "dev is merged and has no upstream. Deleting an unmerged or unpublished branch may "
         "permanently lose commits."},
        {L::branchDeleteWarning(QStringLiteral("dev"), false, true),
         "dev is not merged and has an upstream. Deleting an unmerged or unpublished branch may "
         "permanently lose commits."},
        {L::tagDeleteWarning(QStringLiteral("v1")),
         "Delete tag v1? By default, only the local tag is deleted. Select the remote option to "
         "also delete it from the chosen remote."},
        {L::tagDeleteRemoteWarning(QStringLiteral("v1"), QStringLiteral("origin")),
         "Delete tag v1 from origin, then delete it locally. If it is already absent from every "
         "push destination, delete the local tag directly. Changed tags are protected; a remote "
         "failure keeps the local tag."},
        {L::tagCheckoutWarning(QStringLiteral("v1")),
         "Checking out v1 enters detached HEAD. The working tree has changes; a normal checkout "
         "keeps them only when Git can do so safely. Force Checkout permanently discards tracked "
         "staged and unstaged changes."},
        {L::remoteDeleteWarning(QStringLiteral("origin")),
         "Delete remote origin? Its remote-tracking branches and repository configuration will "
         "be removed."},
        {L::stashPopWarning(QStringLiteral("stash@{0}")),
         "Apply stash@{0} to the working tree and remove it from the stash list? If conflicts "
         "occur, the stash is kept."},
        {L::stashDropWarning(QStringLiteral("stash@{1}")),
         "Permanently delete stash@{1}? This cannot be undone by Corvane."},
        {L::worktreeRemoveWarning(QStringLiteral("/tmp/wt")),
         "Remove the worktree at /tmp/wt? Use Force Remove only when it contains uncommitted "
         "changes you intend to discard."},
        {L::libraryDeleteWorkspaceWarning(QStringLiteral("Work")),
         "Delete workspace Work? Its repositories will become ungrouped. Repository records and "
         "files on disk are kept."},
        {L::reflogActionWarning(ReflogAction::undo, id40),
         "Move HEAD back to 01234567? Corvane only enables this while the working tree is clean."},
        {L::reflogActionWarning(ReflogAction::redo, id64),
         "Move HEAD forward to 01234567? Corvane only enables this while the working tree is "
         "clean."},
        {L::reflogActionWarning(ReflogAction::undo, QStringLiteral("abc")),
         "Move HEAD back to abc? Corvane only enables this while the working tree is clean."},
        {L::reflogActionWarning(ReflogAction::undo, QString()),
         "Move HEAD back to ? Corvane only enables this while the working tree is clean."},
        {L::changeRenamedFrom(QStringLiteral("old.txt")), "Renamed from old.txt"},
        {L::commandPaletteOpenRepository(QStringLiteral("corvane")), "Open Repository: corvane"},
        {L::diffAccessibility(QStringLiteral("a.txt")), "Diff for a.txt"},
        {L::diffTruncated(QStringLiteral("10 MB")), "Showing the first 10 MB"},
        {L::diffBinarySizes(QStringLiteral("7 bytes"), QStringLiteral("none")),
         "Old size: 7 bytes · New size: none"},
        {L::commitAuthorIdentity(QStringLiteral("Ada"), QStringLiteral("ada@example.org")),
         "Ada <ada@example.org>"},
        {L::rebaseBase(QStringLiteral("abc1234"), QStringLiteral("Fix it")),
         "Rebase commits after abc1234 · Fix it"},
        {L::externalNotInstalled(QStringLiteral("Kate")), "Kate (Not Installed)"},
        {L::gitRuntimeUnavailableDetail(QStringLiteral("/usr/bin/git"),
                                        QStringLiteral("Permission denied.")),
         "Could not run Git at /usr/bin/git. Permission denied."},
        {L::gitRuntimeIncompatibleDescription(QStringLiteral("2.30.0"), QStringLiteral("2.39.0")),
         "Git 2.30.0 is installed. Corvane requires Git 2.39.0 or later."},
    });
}

}  // namespace
}  // namespace corvane::text
