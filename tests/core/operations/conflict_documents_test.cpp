/*
 * Brings temporary repositories to a conflicted stop, loads a conflicted path as an editor
 * document, saves a resolution through the session and checks the working file and the index with
 * git. A document holds the base, ours and theirs texts of the index along with the working text.
 * A save must hand back the working text it was loaded with, which is how a change made in between
 * is noticed. The failure tests replace git by a script whose "add" misbehaves, and compare the
 * outcome with what was recorded before the save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "changes/conflict_document.h"
#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using conflict_document::ConflictDocument;
using conflict_document::ConflictEditorAvailability;
using conflict_document::ConflictLineEnding;
using test::open_session;
using test::TempRepo;

// Commits `base` for f.txt, then `ours` on main and `theirs` on topic.
void diverge(const TempRepo& repo, const std::string& base, const std::string& ours,
             const std::string& theirs) {
    repo.commit_file("f.txt", base, "base");
    // Created before the next commit, so that both branches grow from the base and change the same
    // file independently.
    repo.create_branch("topic");
    repo.commit_file("f.txt", ours, "ours");
    repo.checkout("topic");
    repo.commit_file("f.txt", theirs, "theirs");
    // Ending on main makes a later merge of topic put main's text in stage 2 and topic's in stage
    // 3.
    repo.checkout("main");
}

// What the working file and the index hold for the path.
struct Recorded {
    std::string file;
    // The lines of `git ls-files --stage`: mode, blob id, stage number and path. Comparing them
    // shows a changed blob, a changed mode and a resolved conflict alike.
    std::string stages;
    bool operator==(const Recorded&) const = default;
};

Recorded record(const TempRepo& repo, const char* path) {
    return {repo.read(path), repo.git({"ls-files", "--stage", "--", path})};
}

// Saves `edited` over the document just loaded and checks that the file and the staged blob hold
// exactly `expected`.
void save_and_check(Repository& session, const TempRepo& repo, OperationKind kind,
                    const std::string& path, const std::string& edited,
                    const std::string& expected) {
    // Loads afresh, so the text given back to the save is what the file holds at this moment.
    const auto document = session.conflict_document(kind, path);
    ASSERT_TRUE(document) << document.error();
    ASSERT_EQ(document->availability, ConflictEditorAvailability::available);
    ASSERT_TRUE(document->result);
    // The third argument is the text the editor started from; if the file no longer matches it,
    // the save is refused as stale.
    const auto state = session.save_conflict_result(kind, path, *document->result, edited);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->kind, kind);
    // Other paths may still be in conflict after the save, so only this one must be gone from the
    // list.
    for (const ConflictFile& file : state->conflicts) {
        EXPECT_NE(file.path, path);
    }
    EXPECT_EQ(repo.read(path), expected);
    // `ls-files -u` lists stages 1 to 3, so empty output means that the conflict is resolved in
    // the index.
    EXPECT_EQ(repo.git({"ls-files", "-u", "--", path}), "");
    // ":0:" names the ordinary staged entry, which shows the exact bytes git stored.
    EXPECT_EQ(repo.git({"show", ":0:" + path}), expected);
    EXPECT_EQ(repo.git({"diff", "--stat", "--", path}), "");
}

TEST(ConflictDocuments, MergeRebaseAndCherryPickStopsLoadAndSave) {
    struct Row {
        const char* name;
        OperationKind kind;
        std::function<void(const TempRepo&)> stop;
    };
    // Each `stop` has to fail: a command that went through would leave no conflict and no
    // operation in progress to load.
    const Row rows[] = {
        {"merge", OperationKind::merge,
         [](const TempRepo& repo) { EXPECT_FALSE(repo.merge("topic")); }},
        {"rebase", OperationKind::rebase,
         [](const TempRepo& repo) {
             // A rebase replays main's commit on top of topic, which swaps the sides compared with
             // a merge.
             EXPECT_NE(repo.git_result({"rebase", "topic"}).exit_code, 0);
         }},
        {"cherry-pick", OperationKind::cherry_pick,
         [](const TempRepo& repo) {
             EXPECT_NE(repo.git_result({"cherry-pick", "topic"}).exit_code, 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        diverge(repo, "1\n2\n3\n", "1\nours\n3\n", "1\ntheirs\n3\n");
        row.stop(repo);
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto document = session->conflict_document(row.kind, "f.txt");
        ASSERT_TRUE(document) << document.error();
        EXPECT_EQ(document->kind, ConflictKind::both_modified);
        // The expected texts come from the index and not from literals because of that swap: in
        // the rebase row stage 2 holds "1\ntheirs\n3\n", in the merge row "1\nours\n3\n".
        EXPECT_EQ(document->base, repo.git({"show", ":1:f.txt"}));
        EXPECT_EQ(document->ours, repo.git({"show", ":2:f.txt"}));
        EXPECT_EQ(document->theirs, repo.git({"show", ":3:f.txt"}));
        EXPECT_EQ(document->result, repo.read("f.txt"));
        // Picks a kind that differs from the row's own: rebase for the merge row, merge for the
        // other two. Asking for an operation that is not the one in progress must be refused.
        const OperationKind other =
            row.kind == OperationKind::merge ? OperationKind::rebase : OperationKind::merge;
        const auto wrong = session->conflict_document(other, "f.txt");
        ASSERT_FALSE(wrong);
        EXPECT_TRUE(wrong.error().is<GitCoreError::InvalidOperation>());
        // Has to come last, since the save removes the conflict that the checks above read.
        save_and_check(*session, repo, row.kind, "f.txt", "1\nresolved\n3\n", "1\nresolved\n3\n");
    }
}

TEST(ConflictDocuments, BothAddedHasNoBaseAndSaves) {
    TempRepo repo;
    // Gives the branches a common ancestor without f.txt, so that both sides add it.
    repo.commit_file("other.txt", "x\n", "base");
    repo.create_branch("topic");
    repo.commit_file("f.txt", "ours\n", "ours");
    repo.checkout("topic");
    repo.commit_file("f.txt", "theirs\n", "theirs");
    repo.checkout("main");
    ASSERT_FALSE(repo.merge("topic"));
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto document = session->conflict_document(OperationKind::merge, "f.txt");
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->kind, ConflictKind::both_added);
    // Without a stage 1 entry the base is absent, not empty; an empty base would mean that the
    // file existed with no content.
    EXPECT_EQ(document->base, std::nullopt);
    EXPECT_EQ(document->ours, "ours\n");
    EXPECT_EQ(document->theirs, "theirs\n");
    save_and_check(*session, repo, OperationKind::merge, "f.txt", "ours\ntheirs\n",
                   "ours\ntheirs\n");
}

// Conflicts in the forms git writes them: each loads as available, and the saved text lands
// byte for byte with the file's line endings.
TEST(ConflictDocuments, GitsConflictFormsSaveAsTheEditorWrote) {
    struct Row {
        const char* name;
        std::function<void(const TempRepo&)> prepare;
        std::string base, ours, theirs;
        // A line the conflicted working file must hold.
        std::string marker;
        ConflictLineEnding ending;
        std::string edited, expected;
    };
    // For rows that need no setting beyond git's defaults.
    const auto nothing = [](const TempRepo&) {};
    // In the CRLF row the editor hands over plain line feeds and "a\nmerged\nc\n" is stored as
    // "a\r\nmerged\r\nc\r\n". The row without a trailing newline must not gain one, and mixed
    // endings are stored just as edited, since there is no single ending to convert to.
    const Row rows[] = {
        {"diff3 base section",
         [](const TempRepo& repo) {
             repo.git({"config", "merge.conflictStyle", "diff3"});
         },
         "a\nb\nc\n", "a\nours\nc\n", "a\ntheirs\nc\n", "\n||||||| ", ConflictLineEnding::lf,
         "a\nb\nc\n", "a\nb\nc\n"},
        {"zdiff3",
         [](const TempRepo& repo) {
             repo.git({"config", "merge.conflictStyle", "zdiff3"});
         },
         "a\nb\nc\n", "a\nours\nc\n", "a\ntheirs\nc\n", "\n||||||| ", ConflictLineEnding::lf, "x\n",
         "x\n"},
        {"marker size 10",
         [](const TempRepo& repo) {
             // The texts of this row contain a line of seven equals signs, which looks like a
             // default separator. With markers of ten characters it is ordinary content and must
             // survive as such.
             repo.write(".git/info/attributes", "f.txt conflict-marker-size=10\n");
         },
         "a\n=======\nc\n", "a\n=======\nours\n", "a\n=======\ntheirs\n", "\n>>>>>>>>>> ",
         ConflictLineEnding::lf, "a\n=======\nboth\n", "a\n=======\nboth\n"},
        {"crlf text", nothing, "a\r\nb\r\nc\r\n", "a\r\nours\r\nc\r\n", "a\r\ntheirs\r\nc\r\n",
         "\r\n=======\r\n", ConflictLineEnding::crlf, "a\nmerged\nc\n", "a\r\nmerged\r\nc\r\n"},
        {"no trailing newline", nothing, "a\nb", "a\nours", "a\ntheirs", "\n=======\n",
         ConflictLineEnding::lf, "a\nmerged", "a\nmerged"},
        {"mixed endings stay as edited", nothing, "a\r\nb\nc\n", "a\r\nours\nc\n",
         "a\r\ntheirs\nc\n", "\n=======", ConflictLineEnding::mixed, "a\r\nm\nc\n", "a\r\nm\nc\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        // The style and the marker size are applied when git writes the conflict, so they must be
        // in place before the merge.
        row.prepare(repo);
        diverge(repo, row.base, row.ours, row.theirs);
        ASSERT_FALSE(repo.merge("topic"));
        // Proves that git really wrote the form the row is named after; otherwise the row would
        // pass on a default conflict.
        ASSERT_NE(repo.read("f.txt").find(row.marker), std::string::npos) << repo.read("f.txt");
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto document = session->conflict_document(OperationKind::merge, "f.txt");
        ASSERT_TRUE(document) << document.error();
        EXPECT_EQ(document->line_ending, row.ending);
        EXPECT_EQ(document->base, row.base);
        EXPECT_EQ(document->ours, row.ours);
        EXPECT_EQ(document->theirs, row.theirs);
        save_and_check(*session, repo, OperationKind::merge, "f.txt", row.edited, row.expected);
    }
}

// The working file the user left (markers edited or not) decides the line endings of the save.
TEST(ConflictDocuments, LineEndingTable) {
    struct Row {
        const char* name;
        std::string working;
        ConflictLineEnding ending;
        std::string edited, expected;
    };
    // A file with one uniform ending imposes it on the edited text: under "lf", "x\r\ny\n" becomes
    // "x\ny\n". With mixed endings or none there is nothing to impose, so the text is kept as
    // edited. In "\na" the line feed has no byte before it, so a look back for a carriage return
    // must stop at the start of the text.
    const Row rows[] = {
        {"lf", "a\nb\n", ConflictLineEnding::lf, "x\r\ny\n", "x\ny\n"},
        {"crlf", "a\r\nb\r\n", ConflictLineEnding::crlf, "x\ny\n", "x\r\ny\r\n"},
        {"mixed", "a\r\nb\n", ConflictLineEnding::mixed, "x\r\ny\n", "x\r\ny\n"},
        {"none", "a", ConflictLineEnding::none, "x\r\ny\n", "x\r\ny\n"},
        {"newline at offset 0", "\na", ConflictLineEnding::lf, "x\r\n", "x\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        diverge(repo, "base\n", "ours\n", "theirs\n");
        ASSERT_FALSE(repo.merge("topic"));
        // Overwrites the markers after the merge. The index still holds the conflict stages, so
        // the path stays conflicted although its text no longer looks like it.
        repo.write("f.txt", row.working);
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto document = session->conflict_document(OperationKind::merge, "f.txt");
        ASSERT_TRUE(document) << document.error();
        EXPECT_EQ(document->line_ending, row.ending);
        EXPECT_EQ(document->result, row.working);
        save_and_check(*session, repo, OperationKind::merge, "f.txt", row.edited, row.expected);
    }
}

TEST(ConflictDocuments, SaveRefusals) {
    TempRepo repo;
    // Committed before the branches part, so that topic can delete the file while main changes it.
    // The merge then stops on two conflicts of different kinds.
    repo.commit_file("d.txt", "d\n", "base d");
    diverge(repo, "base\n", "ours\n", "theirs\n");
    repo.checkout("topic");
    repo.git({"rm", "-q", "d.txt"});
    repo.git({"commit", "-q", "-m", "theirs deletes"});
    repo.checkout("main");
    repo.commit_file("d.txt", "d ours\n", "ours changes d");
    ASSERT_FALSE(repo.merge("topic"));
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const Recorded before = record(repo, "f.txt");
    const Recorded d_before = record(repo, "d.txt");

    // One byte of difference from what the editor opened.
    std::string seen = before.file;
    // The last byte is changed and the length kept, so a check of the size alone would not notice
    // the difference.
    seen.back() = 'x';
    const auto stale = session->save_conflict_result(OperationKind::merge, "f.txt", seen, "new\n");
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), GitCoreError::StaleConflictResult{});
    EXPECT_EQ(stale.error().message(),
              "The conflict result changed after the editor opened; reload and try again");
    EXPECT_EQ(record(repo, "f.txt"), before);

    // The text handed over matches the file, so the refusal comes from the kind of conflict, one
    // side having deleted the file, and not from staleness.
    const auto kind =
        session->save_conflict_result(OperationKind::merge, "d.txt", d_before.file, "new\n");
    ASSERT_FALSE(kind);
    EXPECT_EQ(kind.error(), GitCoreError::InvalidConflict{
                                "the selected conflict is not supported by the built-in editor"});
    EXPECT_EQ(record(repo, "d.txt"), d_before);

    const auto gone = session->save_conflict_result(OperationKind::merge, "nothing.txt", "", "x");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(),
              GitCoreError::InvalidOperation{
                  "the selected path is no longer conflicted; refresh and try again"});
    // A refused save must not create the file it was asked to write.
    EXPECT_FALSE(fs::exists(repo / "nothing.txt"));

    const auto wrong_kind =
        session->save_conflict_result(OperationKind::rebase, "f.txt", before.file, "new\n");
    ASSERT_FALSE(wrong_kind);
    EXPECT_TRUE(wrong_kind.error().is<GitCoreError::InvalidOperation>());

    // One byte above the limit. The error carries the limit itself, 4194304 bytes or 4 MiB, not
    // the size of the refused text.
    const auto large =
        session->save_conflict_result(OperationKind::merge, "f.txt", before.file,
                                      std::string(conflict_document::content_limit + 1, 'x'));
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error(), GitCoreError::ConflictFileTooLarge{4194304});

    repo.write(".git/index.lock", "");
    const auto locked =
        session->save_conflict_result(OperationKind::merge, "f.txt", before.file, "new\n");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), GitCoreError::IndexLocked{});
    // Left in place, the lock would be reported again below and hide the refusal of text that is
    // not UTF-8.
    fs::remove(repo / ".git/index.lock");
    EXPECT_EQ(record(repo, "f.txt"), before);

    // In UTF-8 the byte E9 opens a three-byte sequence, so E9 followed by a line feed is not valid
    // text. The save below passes the same bytes as the opened text, which rules out staleness as
    // the reason.
    repo.write("f.txt", "caf\xe9\n");
    const auto non_text =
        session->save_conflict_result(OperationKind::merge, "f.txt", "caf\xe9\n", "new\n");
    ASSERT_FALSE(non_text);
    EXPECT_EQ(non_text.error(),
              GitCoreError::InvalidConflict{
                  "the selected conflict is not supported by the built-in editor"});
    EXPECT_EQ(repo.read("f.txt"), "caf\xe9\n");
    EXPECT_NE(repo.git({"ls-files", "-u", "--", "f.txt"}), "");
    // None of the refused saves may leave a file with this prefix in the working folder, where it
    // would show up as untracked.
    for (const auto& entry : fs::directory_iterator(repo.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".corvane-conflict-"));
    }
}

fs::path real_git() {
    const std::string exec_path = test::git(fs::current_path(), {"--exec-path"});
    return fs::path(exec_path.substr(0, exec_path.find('\n'))) / "git";
}

// A git whose "add" runs `add` in the shell instead.
fs::path with_add(const test::TempDir& dir, const std::string& add) {
    // The arguments are padded with spaces so that ' add ' matches a whole word in whatever
    // position, the last included. Other commands go to the real git, whose exit status becomes
    // the script's. After `add` the script would go on to the real git as well, so a caller that
    // wants another outcome must end the shell in `add`.
    return test::write_script(dir, "git",
                              "case \" $* \" in\n"
                              "  *' add '*) " +
                                  add +
                                  " ;;\n"
                                  "esac\n"
                                  "exec '" +
                                  real_git().string() + "' \"$@\"\n");
}

// A git whose "add" fails after running `before_failing`.
fs::path failing_add(const test::TempDir& dir, const std::string& before_failing) {
    // The status 128 and the "fatal:" line imitate how git itself reports a fatal error.
    return with_add(dir, before_failing + "\n    echo 'fatal: staging refused' >&2; exit 128");
}

TEST(ConflictDocuments, FailedStagingRestoresThePreviousFileAndIndex) {
    TempRepo repo;
    diverge(repo, "base\n", "ours\n", "theirs\n");
    ASSERT_FALSE(repo.merge("topic"));
    // The extra permission bit makes a lost mode visible: a file simply written anew would come
    // back without it.
    fs::permissions(repo / "f.txt", fs::perms::owner_exec, fs::perm_options::add);
    const Recorded before = record(repo, "f.txt");
    const fs::perms mode = fs::status(repo / "f.txt").permissions();
    const test::TempDir bin;
    // ":" is the shell's no-op, so this add just fails and leaves the repository as it was.
    auto session =
        Repository::open_with_runner(repo.path(), test::runner_for(failing_add(bin, ":")));
    ASSERT_TRUE(session) << session.error();
    const auto saved =
        (*session)->save_conflict_result(OperationKind::merge, "f.txt", before.file, "new\n");
    ASSERT_FALSE(saved);
    ASSERT_TRUE(saved.error().is<GitCoreError::CommandFailed>()) << saved.error();
    EXPECT_NE(saved.error().message().find("staging refused"), std::string::npos);
    // By the time git is asked to stage, the new text may already be in the file, so a failed
    // staging has to put back the old text and leave the conflict stages in the index. The user
    // can then try again.
    EXPECT_EQ(record(repo, "f.txt"), before);
    EXPECT_EQ(fs::status(repo / "f.txt").permissions(), mode);
}

TEST(ConflictDocuments, FailedStagingAndRestoreReportBoth) {
    TempRepo repo;
    diverge(repo, "base\n", "ours\n", "theirs\n");
    ASSERT_FALSE(repo.merge("topic"));
    const std::string before = repo.read("f.txt");
    const test::TempDir bin;
    // Something replaces the file with a folder while git runs.
    auto session = Repository::open_with_runner(
        repo.path(), test::runner_for(failing_add(bin, "rm -f f.txt; mkdir f.txt;")));
    ASSERT_TRUE(session) << session.error();
    const auto saved =
        (*session)->save_conflict_result(OperationKind::merge, "f.txt", before, "new\n");
    ASSERT_FALSE(saved);
    // The kind of error tells the two outcomes apart: CommandFailed when the old file is back,
    // InvalidConflict when the restore failed too and the user has to look at the file.
    const auto* failure = saved.error().get_if<GitCoreError::InvalidConflict>();
    ASSERT_NE(failure, nullptr) << saved.error();
    EXPECT_TRUE(failure->detail.starts_with("staging failed (")) << failure->detail;
    EXPECT_NE(failure->detail.find("staging refused"), std::string::npos) << failure->detail;
    EXPECT_NE(failure->detail.find("); restoring the original result also failed (Conflict data "
                                   "is invalid: the conflict result is no longer a regular file)"),
              std::string::npos)
        << failure->detail;
    // The real add was not reached, so the path is still listed as conflicted.
    EXPECT_NE(repo.git({"ls-files", "-u", "--", "f.txt"}), "");
}

// Killed after it replaced the index, git has staged the new text, which therefore stays.
TEST(ConflictDocuments, StagingKilledAfterTheIndexWasWrittenKeepsTheNewFile) {
    TempRepo repo;
    diverge(repo, "base\n", "ours\n", "theirs\n");
    ASSERT_FALSE(repo.merge("topic"));
    const std::string before = repo.read("f.txt");
    const test::TempDir bin;
    // The script lets the real git finish the add and then kills its own shell, `$$`. The session
    // sees a command ended by a signal although the index is already written.
    auto session = Repository::open_with_runner(
        repo.path(),
        test::runner_for(with_add(bin, "'" + real_git().string() + "' \"$@\"; kill -9 $$")));
    ASSERT_TRUE(session) << session.error();
    const auto saved =
        (*session)->save_conflict_result(OperationKind::merge, "f.txt", before, "new\n");
    // Success has to be judged by the index here. Trusting the exit status would put the old text
    // back in the file while the new one is staged.
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->conflicts.empty());
    EXPECT_EQ(repo.read("f.txt"), "new\n");
    EXPECT_EQ(repo.git({"show", ":0:f.txt"}), "new\n");
}

// Conflict hunks with random sides, resolved per hunk as an editor would from the markers, and
// compared with the text built from the hunks themselves.
TEST(ConflictDocuments, RandomResolutionsMatchAModel) {
    // A fixed seed gives the same trials on each run, so a failing trial number can be reproduced.
    std::mt19937 random(1812);
    // The order matters, because a random number from 0 to 2 is cast to this type.
    enum class Choice { ours, theirs, both };
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const bool crlf = random() % 3 == 0;
        const std::string eol = crlf ? "\r\n" : "\n";
        // Numbered lines in the trial's ending: lines("ours0", 2) gives "ours0-0" and "ours0-1",
        // and a count of 0 gives an empty text. The prefixes make each line unique, so git cannot
        // match lines of different hunks.
        const auto lines = [&](const std::string& prefix, std::size_t count) {
            std::string text;
            for (std::size_t line = 0; line < count; ++line) {
                text += prefix + "-" + std::to_string(line) + eol;
            }
            return text;
        };
        std::string base, ours, theirs, expected;
        std::vector<Choice> choices;
        const std::size_t hunks = 1 + random() % 5;
        for (std::size_t hunk = 0; hunk < hunks; ++hunk) {
            // Common lines keep the hunks apart, so that git does not join them.
            const std::string common = lines("common" + std::to_string(hunk), 5);
            // At least one base line, so that both sides change something that was there.
            const std::string b = lines("base" + std::to_string(hunk), 1 + random() % 2);
            const std::size_t ours_count = random() % 4;
            // Adds one when ours is empty, so the sides are not both empty: with ours 0 and a draw
            // of 0, theirs gets 1 line. Two empty sides would be the same deletion on both
            // branches, which git merges without a conflict.
            const std::size_t theirs_count = (ours_count == 0 ? 1 : 0) + random() % 4;
            const std::string o = lines("ours" + std::to_string(hunk), ours_count);
            const std::string t = lines("theirs" + std::to_string(hunk), theirs_count);
            const Choice choice = static_cast<Choice>(random() % 3);
            choices.push_back(choice);
            base += common + b;
            ours += common + o;
            theirs += common + t;
            // The model of the result: choosing theirs drops ours, choosing ours drops theirs, and
            // both keeps ours first, the order in which the markers show them.
            expected +=
                common + (choice == Choice::theirs ? "" : o) + (choice == Choice::ours ? "" : t);
        }
        // Common lines after the last hunk, so that it is enclosed like the others and does not
        // touch the end of the file.
        const std::string tail = lines("tail", 3);
        base += tail;
        ours += tail;
        theirs += tail;
        expected += tail;

        TempRepo repo;
        diverge(repo, base, ours, theirs);
        ASSERT_FALSE(repo.merge("topic"));
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto document = session->conflict_document(OperationKind::merge, "f.txt");
        ASSERT_TRUE(document) << document.error();
        ASSERT_EQ(document->availability, ConflictEditorAvailability::available);
        EXPECT_EQ(document->base, base);
        EXPECT_EQ(document->ours, ours);
        EXPECT_EQ(document->theirs, theirs);
        EXPECT_EQ(document->line_ending, crlf ? ConflictLineEnding::crlf : ConflictLineEnding::lf);

        // The editor's side: keep the chosen sides of each block, with plain line feeds.
        std::string edited;
        std::size_t block = 0;
        // The side is also what makes a marker count: a separator is recognised only inside ours
        // and a closing marker only inside theirs.
        int side = 0;  // 0 outside a block, 1 ours, 2 theirs
        std::string_view rest = *document->result;
        while (!rest.empty()) {
            // A last line without a line feed is taken up to the end of the text.
            const std::size_t end = rest.find('\n');
            std::string_view line =
                rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
            // Must happen before the ending is stripped, while the line still has its full length;
            // otherwise the leftover ending would be read as an extra empty line.
            rest.remove_prefix(line.size());
            // Tested before the single line feed, which also matches "\r\n" and would leave the
            // carriage return in the line.
            if (line.ends_with("\r\n")) {
                line.remove_suffix(2);
            } else if (line.ends_with("\n")) {
                line.remove_suffix(1);
            }
            if (side == 0 && line.starts_with("<<<<<<< ")) {
                side = 1;
            } else if (side == 1 && line == "=======") {
                side = 2;
            } else if (side == 2 && line.starts_with(">>>>>>> ")) {
                side = 0;
                ++block;
            } else if (side == 0 || (side == 1 && choices.at(block) != Choice::theirs) ||
                       (side == 2 && choices.at(block) != Choice::ours)) {
                // Written with a plain line feed in CRLF trials too, so the comparison with
                // `expected` also checks that the save restores the file's own ending.
                edited += std::string(line) + "\n";
            }
        }
        // If git had joined or split hunks, the choices would have been applied to the wrong
        // blocks, and the comparison that follows would mean nothing.
        ASSERT_EQ(block, hunks) << *document->result;
        save_and_check(*session, repo, OperationKind::merge, "f.txt", edited, expected);
    }
}

}  // namespace
}  // namespace corvane::core::repository
