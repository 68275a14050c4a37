/*
 * Runs the model behind a file's history, blame and line history against a real temporary Git
 * repository and compares much of what it shows with the output of the git command. A test opens
 * the repository, asks the store for an inspection and then starts the first load itself with
 * reload, since an inspection begins without a session. Loading is asynchronous, so results are
 * read only after the loading flags have fallen. Opening another inspection from the same store
 * cancels the one before it, so the order of inspect calls matters where a test holds two.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "store_testing.h"
#include "text/localized_text.h"
#include "views/inspection/file_inspection_store.h"
#include "views/inspection/line_history_store.h"
#include "windows/view_model_requests.h"

namespace corvane::store {
namespace {

using bindings::BlameLine;
using testing::openAndSettle;
using testing::StoreFixture;
using views::FileInspectionStore;
using Mode = views::FileInspectionStore::Mode;
using Property = views::FileInspectionStore::Property;

// Splits on newlines and drops the pieces of zero length, so "a\n\nb\n" gives {"a", "b"} and empty
// text gives an empty vector. Callers rely on this to call front() on a line without checking it,
// and to compare the number of lines with the number of entries git listed.
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            result.push_back(line);
        }
    }
    return result;
}

// A file created as old.txt, changed, renamed to a.txt and changed again, with a change of the
// working tree on top; and a folder beside it.
struct InspectionSetup {
    // The order of these members matters: store is built from fixture, so fixture must be
    // initialised first, and destruction in reverse order ends the store before the repository and
    // the fixture.
    StoreFixture fixture;
    test::TempRepo repo;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();

    // Makes five commits: create, extend, rename, append and folder. Four of them touch the file,
    // and HEAD is the folder commit, so HEAD~1 is the append and HEAD~2 the rename. The last write
    // is not committed, which gives the working file a fifth line that no commit contains. The
    // tests depend on these counts and positions.
    InspectionSetup() {
        windows::answerViewModelRequests(*store);
        repo.commit_file("old.txt", "one\ntwo\n", "create");
        repo.commit_file("old.txt", "one\ntwo\nthree\n", "extend");
        // The rename is committed without a change of content, so the old and the new file are
        // identical and git's rename detection is sure to pair them.
        repo.git({"mv", "old.txt", "a.txt"});
        repo.commit_all("rename");
        repo.commit_file("a.txt", "one\ntwo\nthree\nfour\n", "append");
        repo.commit_file("dir/x.txt", "x\n", "folder");
        repo.write("a.txt", "one\ntwo\nthree\nfour\nlocal\n");
    }
    // Opens an inspection through the store and returns the one now shown, without loading
    // anything. A revision of nullopt means that no commit was named; directory tells the store
    // that the path is a folder.
    std::shared_ptr<FileInspectionStore> inspect(RepositoryFileAction action, const char* path,
                                                 std::optional<QString> revision = std::nullopt,
                                                 bool directory = false) {
        const std::string text(path);
        store->openFileInspection(action, {PathBytes(text.begin(), text.end()),
                                           QString::fromStdString(text), revision, directory});
        return views::shownFileInspection(*store);
    }
    // Waits for the list or blame, the detail and the diff to be idle together, because a loaded
    // history selects its newest commit and so starts the other two. A load that failed is idle as
    // well, so callers still check error() or the content after this returns true.
    static bool loaded(const FileInspectionStore& inspection) {
        return test::waitFor([&] {
            return !inspection.isLoading() && !inspection.isLoadingDetail() &&
                   !inspection.isLoadingDiff();
        });
    }
};

// Keeps the order of the list, so comparing the result with git log checks the order of the
// commits as well as which ones are there.
std::vector<std::string> inspectedOids(const FileInspectionStore& inspection) {
    std::vector<std::string> oids;
    for (const bindings::CommitSummary& commit : inspection.commits()) {
        oids.push_back(commit.oid);
    }
    return oids;
}

TEST(FileInspectionModel, HistoryFollowsTheRenameAndShowsEachCommitsDetailAndDiff) {
    InspectionSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    const std::shared_ptr<FileInspectionStore> inspection =
        setup.inspect(RepositoryFileAction::fileHistory, "a.txt");
    ASSERT_NE(inspection, nullptr);
    EXPECT_FALSE(inspection->hasSession()) << "nothing loads before the first reload";
    inspection->reload(false);
    // The flag rises inside reload, before any event is processed. loaded() depends on that: if
    // the flag rose later, a wait begun right after reload would find an idle store and return at
    // once.
    EXPECT_TRUE(inspection->isLoading());
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    ASSERT_FALSE(inspection->error().has_value()) << inspection->error()->toStdString();

    // With --follow, git continues past the rename to the commits made under old.txt. Without it
    // the list would end at the rename and hold two commits instead of four.
    const std::vector<std::string> expected =
        nonEmptyLines(setup.repo.git({"log", "--follow", "--format=%H", "--", "a.txt"}));
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(inspectedOids(*inspection), expected);
    // Commits that arrive together are shown together.
    EXPECT_GE(inspection->contentRevision(), 1);
    EXPECT_LE(inspection->contentRevision(), 4) << "at most once per listed commit";
    EXPECT_FALSE(inspection->hasMore());
    EXPECT_TRUE(inspection->showsWorkingTree());

    // The newest commit is selected at once, with its detail and its diff.
    EXPECT_EQ(inspection->selectedOID(), expected.front());
    ASSERT_TRUE(inspection->detail().has_value());
    EXPECT_EQ(inspection->detail()->oid, expected.front());
    // Only the first six characters are compared, so a newline or more text after the subject does
    // not matter.
    EXPECT_EQ(inspection->detail()->message.substr(0, 6), "append");
    ASSERT_TRUE(inspection->diffDocument().has_value());
    EXPECT_NE(inspection->diffDocument()->text.find("+four"), std::string::npos);

    // The first commit, under the file's earlier name.
    inspection->selectCommit(expected.back());
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    ASSERT_TRUE(inspection->diffDocument().has_value());
    // The creating commit knows the file only as old.txt, so a diff limited to a.txt would be
    // empty there. The name has to be the one the file had in the selected commit. That commit has
    // no parent, so both of its lines count as added.
    EXPECT_NE(inspection->diffDocument()->text.find("old.txt"), std::string::npos);
    EXPECT_NE(inspection->diffDocument()->text.find("+two"), std::string::npos);
    EXPECT_FALSE(inspection->isWaitingForPaths());

    // Choosing the shown commit again, or reloading a complete history, does nothing.
    QSignalSpy changes(inspection.get(), &FileInspectionStore::changed);
    inspection->selectCommit(expected.back());
    inspection->reload(false);
    inspection->increaseDiffLimit();
    // No events are processed after the spy is made, so this covers what the three calls emit
    // directly. The limit staying at one step shows that a diff which is already complete is not
    // asked for again.
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(inspection->diffLimit(), FileInspectionStore::diffLimitStep);

    // Nothing selected: no detail, no diff, nothing loading.
    inspection->selectCommit(std::nullopt);
    EXPECT_FALSE(inspection->detail().has_value());
    EXPECT_FALSE(inspection->diffDocument().has_value());
    EXPECT_FALSE(inspection->isLoadingDetail());
}

TEST(FileInspectionModel, BlameMatchesGitWithAndWithoutTheWorkingTreesChanges) {
    InspectionSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    const std::shared_ptr<FileInspectionStore> inspection =
        setup.inspect(RepositoryFileAction::blame, "a.txt");
    ASSERT_EQ(inspection->mode(), Mode::blame);
    inspection->reload(false);
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    ASSERT_TRUE(inspection->blame().has_value()) << inspection->error().value_or("").toStdString();
    // This refers to the lines inside the inspection's blame, so it must not be used once the
    // blame is loaded again further down.
    const std::vector<BlameLine>& local = inspection->blame()->lines;
    // Four committed lines and the uncommitted "local".
    ASSERT_EQ(local.size(), 5u);
    EXPECT_TRUE(local.back().uncommitted);
    EXPECT_EQ(local.back().content.substr(0, 5), "local");
    EXPECT_TRUE(inspection->blame()->isWorkingTree);
    EXPECT_TRUE(inspection->showsWorkingTree());
    // Lines of the working tree make no range.
    inspection->selectLines({local[0], local[1]});
    // The two lines chosen, "one" and "two", are committed themselves. They are refused because
    // the blame as a whole is that of the working tree, whose line numbers need not match those of
    // a commit.
    EXPECT_FALSE(inspection->selectedLineRange().has_value());

    // Without local changes the working file is blamed as git blames it: what differs from HEAD
    // carries no commit.
    inspection->setIncludesLocalChanges(false);
    // The argument true asks for a new load although a blame is already shown.
    inspection->reload(true);
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    ASSERT_TRUE(inspection->blame().has_value());
    // The options keep the full hash in the first 40 columns: -l prints it unshortened, -s leaves
    // out author and date, and --root stops git from marking lines of the root commit with a
    // caret, which would take the first column of "one" and "two".
    const std::vector<std::string> expected =
        nonEmptyLines(setup.repo.git({"blame", "--root", "-l", "-s", "--", "a.txt"}));
    ASSERT_EQ(inspection->blame()->lines.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        const BlameLine& line = inspection->blame()->lines[index];
        // Git writes a hash of 40 zeros for a line that is not committed yet. The oid is compared
        // only for the other lines, so the test does not fix what the model holds as the oid of an
        // uncommitted line.
        const std::string oid = expected[index].substr(0, 40);
        EXPECT_EQ(line.uncommitted, oid == std::string(40, '0'));
        if (!line.uncommitted) {
            EXPECT_EQ(line.oid, oid);
        }
        // Line numbers count from one, so the line at index 0 has number 1.
        EXPECT_EQ(line.lineNumber, index + 1);
    }
    EXPECT_TRUE(inspection->blame()->lines.back().uncommitted);

    // In blame mode a selected commit gets its detail but never a diff.
    inspection->selectCommit(inspection->blame()->lines.front().oid);
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    EXPECT_TRUE(inspection->detail().has_value());
    EXPECT_FALSE(inspection->diffDocument().has_value());
}

// A blame asked for at a commit shows that commit's blame: the working tree's change on top of
// HEAD is not laid over an older file.
TEST(FileInspectionModel, BlameAtARevisionStartsWithoutLocalChangesAndMatchesGit) {
    InspectionSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    // HEAD~2 is the rename commit: the file is already called a.txt there but has only three
    // lines, so neither "four" nor "local" may appear.
    const std::string older = setup.repo.rev_parse("HEAD~2");
    const std::shared_ptr<FileInspectionStore> inspection =
        setup.inspect(RepositoryFileAction::blame, "a.txt", QString::fromStdString(older));
    EXPECT_FALSE(inspection->includesLocalChanges());
    inspection->reload(false);
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    ASSERT_TRUE(inspection->blame().has_value()) << inspection->error().value_or("").toStdString();
    EXPECT_FALSE(inspection->blame()->isWorkingTree);
    std::vector<std::string> expected;
    for (const std::string& line :
         nonEmptyLines(setup.repo.git({"blame", "--line-porcelain", older, "--", "a.txt"}))) {
        // The porcelain output repeats a header for each line of the file: a hash of 40 hex
        // digits, a space, then line numbers. Finding the first character that is no hex digit at
        // index 40 picks out exactly those headers. "author" fails at index 1, and a line of
        // content at index 0, as it starts with a tab. The size test keeps line[40] within bounds.
        if (line.size() > 41 && line[40] == ' ' &&
            line.find_first_not_of("0123456789abcdef") == 40) {
            expected.push_back(line.substr(0, 40));
        }
    }
    ASSERT_EQ(inspection->blame()->lines.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(inspection->blame()->lines[index].uncommitted);
        EXPECT_EQ(inspection->blame()->lines[index].oid, expected[index]);
    }
    // Without a revision the working tree's changes are there from the start.
    EXPECT_TRUE(setup.inspect(RepositoryFileAction::blame, "a.txt")->includesLocalChanges());
}

// Feeds made-up lines to selectLines to check which selections give a range. A real blame is
// loaded first because the range also depends on the blame being one of a commit; with the working
// tree's blame even good lines would give none.
TEST(FileInspectionModel, OnlyCommittedContiguousLinesOfACommittedBlameMakeARange) {
    InspectionSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    const std::shared_ptr<FileInspectionStore> inspection =
        setup.inspect(RepositoryFileAction::blame, "a.txt", QStringLiteral("HEAD"));
    // The file as that commit has it, without the working tree's change.
    inspection->setIncludesLocalChanges(false);
    inspection->reload(false);
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    ASSERT_TRUE(inspection->blame().has_value());
    ASSERT_FALSE(inspection->blame()->isWorkingTree);
    EXPECT_FALSE(inspection->showsWorkingTree());

    // Sets only the three fields that the cases vary; the rest of the line keeps its default
    // values.
    auto line = [](std::uint64_t number, bool uncommitted = false, bool deleted = false) {
        BlameLine made;
        made.lineNumber = number;
        made.uncommitted = uncommitted;
        made.locallyDeleted = deleted;
        return made;
    };
    using Range = FileInspectionStore::LineRange;
    struct Case {
        const char* name;
        std::vector<BlameLine> lines;
        std::optional<Range> range;
    };
    // A range needs exactly as many lines as it spans. From 5 to 7 is three, so {7, 5, 6} fits in
    // any order while {5, 7} is one short; {5, 5, 6} has three lines for a span of two. Numbers
    // start at one, which rules out zero, and 4294967296 is one more than 32 unsigned bits can
    // hold, so cutting it down would turn it into 0.
    const std::vector<Case> cases = {
        {"three in a row", {line(5), line(6), line(7)}, Range(5, 7)},
        {"in any order", {line(7), line(5), line(6)}, Range(5, 7)},
        {"a gap", {line(5), line(7)}, std::nullopt},
        {"a repeated line", {line(5), line(5), line(6)}, std::nullopt},
        {"an uncommitted line", {line(5), line(6, true)}, std::nullopt},
        {"a locally deleted line", {line(5), line(6, false, true)}, std::nullopt},
        {"no lines", {}, std::nullopt},
        {"line zero", {line(0), line(1)}, std::nullopt},
        {"past 32 bits", {line(4294967296ull)}, std::nullopt},
        {"a single line", {line(3)}, Range(3, 3)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each selection replaces the one before, so a case that expects no range also shows that
        // an earlier range does not linger: "a gap" comes after cases that gave 5 to 7.
        inspection->selectLines(row.lines);
        EXPECT_EQ(inspection->selectedLineRange(), row.range);
    }
}

// The history of a selected range opens only from a committed blame, replaces an open one, pages
// in what git log -L lists, and stops for good once closed.
TEST(FileInspectionModel, LineHistoryOpensFromACommittedRangeAndStopsWhenClosed) {
    InspectionSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    const std::shared_ptr<FileInspectionStore> history =
        setup.inspect(RepositoryFileAction::fileHistory, "a.txt", QStringLiteral("HEAD"));
    history->openLineHistory();
    EXPECT_EQ(history->lineHistory(), nullptr) << "history mode has no lines";

    const std::shared_ptr<FileInspectionStore> inspection =
        setup.inspect(RepositoryFileAction::blame, "a.txt", QStringLiteral("HEAD"));
    // Local changes need not be switched off here, since an inspection opened at a revision starts
    // without them.
    inspection->reload(false);
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    ASSERT_TRUE(inspection->blame().has_value());
    inspection->openLineHistory();
    EXPECT_EQ(inspection->lineHistory(), nullptr) << "no range selected";
    const std::vector<BlameLine> shown = inspection->blame()->lines;
    inspection->selectLines({shown[1], shown[2]});
    ASSERT_EQ(inspection->selectedLineRange(), FileInspectionStore::LineRange(2, 3));

    // Declared before the listening object, so it outlives the connection: destroying that object
    // disconnects the lambda, which writes to this flag by reference. The inspection lives longer
    // than both and goes on emitting when it is cancelled.
    bool announced = false;
    QObject listening;
    QObject::connect(inspection.get(), &FileInspectionStore::changed, &listening,
                     [&](Property property) { announced |= property == Property::lineHistory; });
    inspection->openLineHistory();
    // The test keeps its own pointer, so it can still question this history after the inspection
    // has replaced it.
    const std::shared_ptr<views::LineHistoryStore> first = inspection->lineHistory();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(announced);
    EXPECT_EQ(first->start(), 2u);
    EXPECT_EQ(first->end(), 3u);
    first->load(false);
    ASSERT_TRUE(test::waitFor([&] { return !first->loading(); }));
    ASSERT_FALSE(first->error().has_value()) << first->error()->toStdString();
    std::vector<std::string> listed;
    for (const bindings::LineHistoryEntry& entry : first->entries()) {
        listed.push_back(entry.commit.oid);
    }
    // git log -L prints a patch after each commit. The byte \x01 put before the hash by the format
    // marks the lines to keep, as patch lines start with other characters; substr(1) then removes
    // the mark.
    std::vector<std::string> expected;
    for (const std::string& line :
         nonEmptyLines(setup.repo.git({"log", "--format=%x01%H", "-L", "2,3:a.txt", "HEAD"}))) {
        if (line.front() == '\x01') {
            expected.push_back(line.substr(1));
        }
    }
    EXPECT_EQ(listed, expected);
    // The inspection was opened with the name HEAD, and the history reports the commit which that
    // name stands for.
    EXPECT_EQ(first->oid(), setup.repo.rev_parse("HEAD"));
    EXPECT_EQ(first->selectedOID(), expected.front());
    EXPECT_FALSE(first->hasMore());
    const std::int64_t revision = first->contentRevision();
    first->load(false);
    EXPECT_FALSE(first->loading()) << "everything is loaded";
    EXPECT_EQ(first->contentRevision(), revision);

    // A second range replaces the first, which stops; cancelling the inspection closes it too.
    inspection->openLineHistory();
    const std::shared_ptr<views::LineHistoryStore> second = inspection->lineHistory();
    // The selected range is still 2 to 3, yet opening again makes a new history instead of
    // returning the one already open.
    ASSERT_NE(second, first);
    EXPECT_TRUE(first->isClosed());
    // Even a load with the argument true, which elsewhere starts afresh, does not bring a closed
    // history back.
    first->load(true);
    EXPECT_FALSE(first->loading()) << "a closed history loads nothing";
    second->load(false);
    ASSERT_TRUE(second->loading());
    // Cancelling takes effect at once: the message is set and the flag has fallen before any event
    // is processed.
    second->cancelLoading();
    EXPECT_EQ(second->error(), text::LocalizedText::historyLoadingCancelled());
    EXPECT_FALSE(second->loading());
    inspection->cancel();
    EXPECT_EQ(inspection->lineHistory(), nullptr);
    EXPECT_TRUE(second->isClosed());
    inspection->openLineHistory();
    EXPECT_EQ(inspection->lineHistory(), nullptr) << "nothing after a cancel";
    // A late result would be delivered through the event loop, so the loop must run before its
    // absence means anything. Each turn ends when no events are left or after about 5 ms.
    for (int turn = 0; turn < 100; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(second->entries().empty()) << "the cancelled page never arrives";
}

TEST(FileInspectionModel, CancelKeepsWhatWasShownAndTheNextLoadStartsAfresh) {
    InspectionSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    const std::shared_ptr<FileInspectionStore> inspection =
        setup.inspect(RepositoryFileAction::fileHistory, "a.txt");
    inspection->reload(false);
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    const std::vector<std::string> listed = inspectedOids(*inspection);
    ASSERT_EQ(listed.size(), 4u);

    inspection->cancel();
    EXPECT_TRUE(inspection->isCancelled());
    EXPECT_FALSE(inspection->hasSession());
    EXPECT_EQ(inspectedOids(*inspection), listed) << "what was loaded stays shown";

    // Cancelling kept the list but ended the session, so even reload(false) starts over. The next
    // checks come before any wait: the old list is gone as soon as the new load begins, not when
    // its results arrive.
    const std::int64_t epoch = inspection->epoch();
    inspection->reload(false);
    EXPECT_EQ(inspection->epoch(), epoch + 1) << "a new session starts from an empty list";
    EXPECT_TRUE(inspection->commits().empty());
    EXPECT_FALSE(inspection->isCancelled());
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    EXPECT_EQ(inspectedOids(*inspection), listed);

    // Cancelled while loading: nothing of that load arrives afterwards.
    inspection->reload(true);
    // Makes sure that the cancel below meets a running load; otherwise the rest of the test would
    // prove nothing.
    ASSERT_TRUE(inspection->isLoading());
    inspection->cancel();
    EXPECT_FALSE(inspection->isLoading());
    // Made after the cancel, so the signals that cancel itself emits are not counted.
    QSignalSpy changes(inspection.get(), &FileInspectionStore::changed);
    for (int turn = 0; turn < 200; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(changes.isEmpty());
    // The reload had already emptied the list, and cancelling does not bring the earlier commits
    // back. Cancel keeps what is shown at that moment, which here is nothing.
    EXPECT_TRUE(inspection->commits().empty());
}

TEST(FileInspectionModel, SwitchingModesWhileIdleKeepsEachModesContent) {
    InspectionSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    const std::shared_ptr<FileInspectionStore> inspection =
        setup.inspect(RepositoryFileAction::fileHistory, "a.txt");
    inspection->reload(false);
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    const std::vector<std::string> listed = inspectedOids(*inspection);

    QSignalSpy changes(inspection.get(), &FileInspectionStore::changed);
    inspection->setMode(Mode::history);
    EXPECT_TRUE(changes.isEmpty()) << "the same mode changes nothing";

    // The list runs append, rename, extend, create, so index 2 is the extend commit. Choosing one
    // that is not the newest lets the return to history below show that the selection starts again
    // at the front.
    inspection->selectCommit(listed[2]);
    // Switching to a mode that has no content yet starts its load, so no reload is needed here.
    // The selection is cleared at once, while the commits stay in place for the way back.
    inspection->setMode(Mode::blame);
    EXPECT_FALSE(inspection->selectedOID().has_value());
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    ASSERT_TRUE(inspection->blame().has_value());
    EXPECT_EQ(inspectedOids(*inspection), listed);

    const std::int64_t revision = inspection->contentRevision();
    inspection->setMode(Mode::history);
    EXPECT_FALSE(inspection->isLoading()) << "the whole history is there already";
    EXPECT_EQ(inspection->selectedOID(), listed.front());
    ASSERT_TRUE(InspectionSetup::loaded(*inspection));
    // Showing the kept list again does not count as new content; only the detail and the diff of
    // the selected commit are loaded.
    EXPECT_EQ(inspection->contentRevision(), revision);
    EXPECT_TRUE(inspection->diffDocument().has_value());

    // A folder is only ever shown through its history.
    const std::shared_ptr<FileInspectionStore> folder =
        setup.inspect(RepositoryFileAction::blame, "dir", std::nullopt, true);
    // One inspection is shown at a time, so opening the folder's cancelled the file's, even though
    // the test still holds a pointer to it.
    EXPECT_TRUE(inspection->isCancelled());
    EXPECT_EQ(folder->mode(), Mode::history);
    folder->setMode(Mode::blame);
    EXPECT_EQ(folder->mode(), Mode::history);
    folder->reload(false);
    ASSERT_TRUE(InspectionSetup::loaded(*folder));
    // The reference command has no --follow, because git follows renames only for a single file
    // and not for a folder.
    EXPECT_EQ(inspectedOids(*folder),
              nonEmptyLines(setup.repo.git({"log", "--format=%H", "--", "dir"})));
}

TEST(FileInspectionModel, WithoutAnOpenRepositoryTheLoadFailsWithAMessage) {
    InspectionSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    const std::shared_ptr<FileInspectionStore> inspection =
        setup.inspect(RepositoryFileAction::fileHistory, "a.txt");
    // The repository is closed between opening the inspection and its first load, so the load has
    // to fail and report it rather than leave the inspection loading.
    setup.store->gitClient().closeRepository();
    inspection->reload(false);
    // Waiting for the list alone is enough: without commits nothing gets selected, so no detail or
    // diff follows.
    ASSERT_TRUE(test::waitFor([&] { return !inspection->isLoading(); }));
    ASSERT_TRUE(inspection->error().has_value());
    EXPECT_FALSE(inspection->error()->isEmpty());
    EXPECT_TRUE(inspection->commits().empty());
}

}  // namespace
}  // namespace corvane::store
