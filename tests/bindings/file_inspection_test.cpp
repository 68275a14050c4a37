/*
 * These tests run the bindings' per-file history, blame and commit reading against real git
 * repositories and compare the results with git's own output. RenamedFile builds the shared
 * history, opens a repository session on it, and each inspection session made from that keeps its
 * own reading position and cancel state. Observers are handed in as shared pointers, record or
 * throw from their callbacks, and are then checked for having been released. The later tests go
 * below the C++ classes to the exported functions, first with a callback table of their own and
 * then with none registered, so table registration is process-wide state they must restore or
 * avoid.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "corvane_ffi.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

// Every report in order, as "<oid> <flag>".
struct Recorder : FileHistoryObserver {
    void onCommit(CommitSummary commit, bool flag) override {
        // Joining the id and the flag into one string lets a single vector comparison check ids,
        // flags and order together.
        reports.push_back(commit.oid + (flag ? " true" : " false"));
    }
    std::vector<std::string> reports;
};

// Refuses its first report, as an application whose observer broke.
struct Refusing : FileHistoryObserver {
    void onCommit(CommitSummary, bool) override {
        // The count goes up before the throw, so a refused report is counted too and a value of 1
        // shows that no further report followed it.
        ++calls;
        throw BindingInternalError(BindingInternalError::corePanic, "observer broke");
    }
    int calls = 0;
};

// Throws from its first report whatever the test hands it.
struct Throwing : FileHistoryObserver {
    explicit Throwing(std::function<void()> action) : thrower(std::move(action)) {}
    void onCommit(CommitSummary, bool) override {
        ++calls;
        thrower();
    }
    // Held as a function because the thrown value may be of any type, including one that is no
    // std::exception.
    std::function<void()> thrower;
    int calls = 0;
};

// Four commits of the file, two under its old name, and commits of other files in between.
struct RenamedFile {
    // Followed from new.txt, the history is prepend, rename, grow, add, newest first. The
    // three-way split matters: the two oldest commits know the file only as old.txt, the rename
    // changes no content, and the last commit touches other.txt, so HEAD itself is not among the
    // four.
    RenamedFile() {
        repo.commit_file("old.txt", "1\n2\n3\n4\n5\n6\n7\n8\n", "add");
        repo.commit_file("other.txt", "x\n", "other");
        repo.commit_file("old.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "grow");
        repo.git({"mv", "old.txt", "new.txt"});
        repo.commit_all("rename");
        repo.commit_file("new.txt", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n", "prepend");
        repo.commit_file("other.txt", "y\n", "other again");
        session = RepositorySession::open(repo.path().string(), std::nullopt);
    }
    std::vector<std::string> follow() const {
        // Git's own walk is the reference for the tests; index 0 is the newest commit, "prepend",
        // and index 3 the oldest, "add".
        return test::lines_of(repo.git({"log", "--follow", "--format=%H", "--", "new.txt"}));
    }

    test::TempRepo repo;
    std::shared_ptr<RepositorySession> session;
};

// With four commits and a page size of 3, the loop reads a page of three and a page of one. The
// inspection session holds the position between the calls, so a fresh observer per page must not
// restart the walk.
TEST(FileInspection, ObservedPagesReportEachCommitTwiceInGitOrder) {
    RenamedFile fixture;
    std::vector<std::string> expected = fixture.follow();
    ASSERT_EQ(expected.size(), 4u);
    auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
    std::vector<std::string> reports;
    std::vector<std::string> paged;
    for (bool more = true; more;) {
        auto recorder = std::make_shared<Recorder>();
        // The test keeps one reference itself, so a count above 1 after the call would mean that
        // the observer is still held elsewhere.
        HistoryPage page = inspection->historyPageObserved(3, recorder);
        // The core handed the observer back once the call ended.
        EXPECT_EQ(recorder.use_count(), 1);
        for (const CommitSummary& commit : page.commits) {
            paged.push_back(commit.oid);
        }
        reports.insert(reports.end(), recorder->reports.begin(), recorder->reports.end());
        more = page.hasMore;
    }
    EXPECT_EQ(paged, expected);
    std::vector<std::string> order;
    // Both reports of a commit come before the first of the next one, so two commits A and B give
    // "A false", "A true", "B false", "B true".
    for (const std::string& oid : expected) {
        order.push_back(oid + " false");
        order.push_back(oid + " true");
    }
    EXPECT_EQ(reports, order);
    // The end was reached: a further page is empty and reports nothing.
    auto recorder = std::make_shared<Recorder>();
    HistoryPage after = inspection->historyPageObserved(3, recorder);
    EXPECT_TRUE(after.commits.empty());
    EXPECT_FALSE(after.hasMore);
    EXPECT_TRUE(recorder->reports.empty());
}

TEST(FileInspection, ARefusedReportFailsTheCallAndKeepsThePosition) {
    RenamedFile fixture;
    auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
    auto refusing = std::make_shared<Refusing>();
    try {
        inspection->historyPageObserved(2, refusing);
        FAIL() << "the refused report was ignored";
    } catch (const BindingInternalError& error) {
        EXPECT_EQ(error.kind(), BindingInternalError::corePanic);
        EXPECT_EQ(error.errorDescription(), "Callback interface failure: observer broke");
    }
    // Two commits were asked for, yet one report arrived: the first failure ends the read instead
    // of being collected while the rest goes on.
    EXPECT_EQ(refusing->calls, 1);
    EXPECT_EQ(refusing.use_count(), 1);
    // The lock was let go and the position did not move.
    HistoryPage page = inspection->historyPage(2);
    ASSERT_EQ(page.commits.size(), 2u);
    EXPECT_EQ(page.commits[0].oid, fixture.follow().at(0));
}

// Whatever an observer throws comes back as the call's failure, carrying the exception's text.
TEST(FileInspection, AnythingAnObserverThrowsFailsTheCallWithItsText) {
    struct Row {
        const char* name;
        std::function<void()> thrower;
        std::string message;
    };
    // The second row throws an int, which has no what() to take a text from, so a fixed sentence
    // stands in for it after the same prefix.
    const std::vector<Row> rows = {
        {"standard exception", [] { throw std::runtime_error("disk on fire"); },
         "Callback interface failure: disk on fire"},
        {"no exception type", [] { throw 7; },
         "Callback interface failure: The callback threw an exception that carries no text"},
    };
    RenamedFile fixture;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new inspection per row starts at the newest commit, which keeps the position check at
        // the end of the loop independent of the row before.
        auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
        auto throwing = std::make_shared<Throwing>(row.thrower);
        try {
            inspection->historyPageObserved(2, throwing);
            ADD_FAILURE() << "the failed report was ignored";
        } catch (const BindingInternalError& error) {
            EXPECT_EQ(error.kind(), BindingInternalError::corePanic);
            EXPECT_EQ(error.errorDescription(), row.message);
        }
        EXPECT_EQ(throwing->calls, 1);
        EXPECT_EQ(throwing.use_count(), 1);
        EXPECT_EQ(inspection->historyPage(1).commits.at(0).oid, fixture.follow().at(0));
    }
}

// The size is refused before any commit is reported, but the observer was already passed in by
// then, so its reference has to be given back on this early failure as well.
TEST(FileInspection, AnInvalidPageSizeReportsNothingAndReleasesTheObserver) {
    RenamedFile fixture;
    auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
    auto recorder = std::make_shared<Recorder>();
    try {
        inspection->historyPageObserved(0, recorder);
        FAIL() << "page size 0 was taken";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::invalidHistory);
        EXPECT_EQ(error.message, "page size must be between 1 and 500");
    }
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_EQ(recorder.use_count(), 1);
}

TEST(FileInspection, BlameMatchesGitBlame) {
    RenamedFile fixture;
    auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
    BlameDocument blame = inspection->blame();
    std::vector<std::string> oids;
    for (const BlameLine& line : blame.lines) {
        oids.push_back(line.oid);
    }
    // With -l each line starts with the full 40-digit id. --root keeps git from marking lines of
    // the root commit as boundary lines with a leading caret, which would shift the id and spoil
    // the cut to 40 characters.
    std::vector<std::string> expected;
    for (const std::string& line : test::lines_of(
             fixture.repo.git({"blame", "--root", "-l", "-s", "HEAD", "--", "new.txt"}))) {
        expected.push_back(line.substr(0, 40));
    }
    EXPECT_EQ(oids, expected);
    // The last line, "9", came in with the "grow" commit, when the file was still old.txt, so its
    // origin must name the old path.
    EXPECT_EQ(blame.lines.back().originalPath, bytes("old.txt"));

    // Written without a commit, so the third line exists only in the working tree and must be
    // reported as uncommitted.
    fixture.repo.write("new.txt", "0\n1\nlocal\n");
    BlameDocument local = inspection->blameWithLocalChanges();
    EXPECT_TRUE(local.isWorkingTree);
    bool uncommitted = false;
    for (const BlameLine& line : local.lines) {
        uncommitted = uncommitted || (line.uncommitted && line.content.starts_with("local"));
    }
    EXPECT_TRUE(uncommitted);
}

// What a streamed blame tells, put together as the application does.
struct BlameBuilder : BlameObserver {
    void onDocument(BlameDocument told) override {
        // A later document replaces the earlier one together with the ranges already put into it,
        // so those ranges have to be told again after it.
        document = std::move(told);
        ++documents;
    }
    void onRanges(std::vector<BlameRange> ranges) override {
        // Ranges carry no place to go without a document, so one must have been told first.
        ASSERT_TRUE(document.has_value());
        for (const BlameRange& range : ranges) {
            for (std::uint64_t offset = 0; offset < range.lineCount; ++offset) {
                // Line numbers start at 1 and indexes at 0. A range whose first line is 3 with a
                // count of 2 fills lines[2] and lines[3], and the second of them gets both its
                // current and its original line number raised by 1.
                BlameLine& line = document->lines.at(range.first.lineNumber - 1 + offset);
                // A range describes its lines by the first one alone, so each line's own content
                // is saved before the copy overwrites it; otherwise the whole range would show the
                // first line's text.
                const std::string content = line.content;
                line = range.first;
                line.lineNumber += offset;
                line.originalLine += offset;
                line.content = content;
            }
        }
    }
    std::optional<BlameDocument> document;
    int documents = 0;
};

TEST(FileInspection, AStreamedBlameAddsUpToTheWholeOne) {
    RenamedFile fixture;
    auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
    auto builder = std::make_shared<BlameBuilder>();
    inspection->blameObserved(builder);
    ASSERT_TRUE(builder->document.has_value());
    EXPECT_EQ(builder->documents, 1);
    // The comparison covers whole documents, so content, numbering and origin of the lines rebuilt
    // from ranges must all agree with the blame read in one go.
    EXPECT_EQ(*builder->document, inspection->blame());
    EXPECT_EQ(builder.use_count(), 1);

    // Deleted lines are put back into the document, which is told again; the same by a
    // session opened for that blame.
    fixture.repo.write("new.txt", "0\n1\nlocal\n");
    BlameDocument whole = inspection->blameWithLocalChanges();
    // The first session was opened before the file changed on disk and the second after it; both
    // must give the same blame of the present working tree.
    for (const auto& blamed :
         {inspection, fixture.session->fileHistoryForBlame(bytes("new.txt"))}) {
        auto local = std::make_shared<BlameBuilder>();
        blamed->blameWithLocalChangesObserved(local);
        ASSERT_TRUE(local->document.has_value());
        EXPECT_EQ(local->documents, 2);
        ASSERT_EQ(local->document->lines.size(), whole.lines.size());
        for (std::size_t index = 0; index < whole.lines.size(); ++index) {
            // A copy, so that only the time is evened out for the comparison and the remaining
            // fields are still compared as they were told.
            BlameLine told = local->document->lines[index];
            // Git dates the lines not committed yet when it blames them.
            if (told.uncommitted) {
                told.authorTime = whole.lines[index].authorTime;
            }
            EXPECT_EQ(told, whole.lines[index]) << index;
        }
    }
}

TEST(FileInspection, CommitDiffAndMetadataFollowTheRename) {
    RenamedFile fixture;
    std::vector<std::string> commits = fixture.follow();
    auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
    inspection->historyPage(10);
    // The commit that grew the file under its old name.
    DiffDocument grown = inspection->commitDiff(commits.at(2), 1 << 20);
    EXPECT_NE(grown.text.find("+9"), std::string::npos) << grown.text;
    auto query = inspection->query();
    EXPECT_EQ(query->commitDiff(commits.at(2), 1 << 20), grown);
    CommitDetail detail = query->commitMetadata(commits.at(0));
    EXPECT_EQ(detail.oid, commits.at(0));
    // The "prepend" commit has one parent, so the single output line is the whole list; a merge
    // would put several ids on one line and not compare like this.
    EXPECT_EQ(detail.parents,
              test::lines_of(fixture.repo.git({"show", "-s", "--format=%P", commits.at(0)})));
    EXPECT_EQ(detail.message.substr(0, 7), "prepend");
}

TEST(FileInspection, CancelsAreIndependent) {
    RenamedFile fixture;
    const std::string head = fixture.repo.head();
    auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
    auto first = inspection->query();
    auto second = inspection->query();
    // Cancelling one query must leave its sibling and the session that made both usable, which the
    // two reads after the failed one show.
    first->cancel();
    try {
        first->commitMetadata(head);
        FAIL() << "the cancelled query read";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::commandCancelled);
    }
    EXPECT_EQ(second->commitMetadata(head).oid, head);
    EXPECT_EQ(inspection->historyPage(1).commits.size(), 1u);

    // Cancelling the session refuses further pages and new queries, while a query taken from it
    // earlier goes on reading.
    inspection->cancel();
    for (auto read : {std::function<void()>([&] { inspection->historyPage(1); }),
                      std::function<void()>([&] { inspection->query(); })}) {
        try {
            read();
            FAIL() << "the cancelled session read";
        } catch (const GitError& error) {
            EXPECT_EQ(error.code, GitErrorCode::commandCancelled);
        }
    }
    EXPECT_EQ(second->commitMetadata(head).oid, head);
}

TEST(FileInspection, KeepsItsCommitAndOutlivesTheRepositorySession) {
    RenamedFile fixture;
    const std::string head = fixture.repo.head();
    auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
    // At this moment HEAD~1 is the "prepend" commit. The name is resolved on opening: once another
    // commit is added below, the same commit is HEAD~2, and the session must still name it.
    auto pinned = fixture.session->fileHistory(bytes("new.txt"), std::string("HEAD~1"), false);
    fixture.session.reset();
    fixture.repo.commit_file("new.txt", "moved on\n", "later");
    EXPECT_EQ(inspection->committedRevision(), head);
    EXPECT_EQ(pinned->committedRevision(), fixture.repo.rev_parse("HEAD~2"));
    // Still four commits: the one added after the session was opened changes new.txt too, but lies
    // beyond the pinned revision.
    EXPECT_EQ(inspection->historyPage(10).commits.size(), 4u);
}

// A callback table written by hand, to answer the core with call statuses that the bindings'
// own table never sends (a declared error, an unknown code).
struct HandTable {
    // The slots are plain function pointers without an object, so what they answer and what they
    // record lives in static members that each row has to reset.
    static inline std::int8_t code = 0;
    static inline std::string text;
    static inline int reports = 0;
    static inline std::vector<std::uint64_t> freed;

    static void free_slot(std::uint64_t handle) { freed.push_back(handle); }
    // Returning the same number means that an extra clone with its release would show up as a
    // second entry in freed.
    static std::uint64_t clone_slot(std::uint64_t handle) { return handle; }
    static void on_commit_slot(std::uint64_t, CoreBuffer commit, std::int8_t, void*,
                               CoreCallStatus* status) {
        ++reports;
        // The slot owns the commit buffer it is given and frees it here, with a status of its own
        // so that the outcome does not mix with the answer written to the core's status.
        CoreCallStatus ignored{0, CoreBuffer{0, 0, nullptr}};
        corvane_ffi_core_buffer_free(commit, &ignored);
        status->code = code;
        status->error_buf = corvane_ffi_core_buffer_from_bytes(
            BorrowedBytes{static_cast<std::int32_t>(text.size()),
                          reinterpret_cast<const std::uint8_t*>(text.data())},
            &ignored);
    }
};

// Puts the bindings' own table back, whatever the test did in between.
struct BindingsTableBack {
    // A destructor does this because a failed ASSERT returns from the test body early and would
    // otherwise leave the hand-written table registered for later tests.
    ~BindingsTableBack() { registerCallbackTables(); }
};

TEST(FileInspection, EachFailingStatusOfACallbackEndsTheReadWithItsMessage) {
    struct Row {
        const char* name;
        std::int8_t code;
        std::string text;
        std::string message;
    };
    // Code 1 gives a fixed message whatever its payload, code 2 passes its text on or falls back
    // to a default when it is empty, and 9 is handled like 2. The explicit length of 4 keeps the
    // payload's zero bytes, at which a plain literal would end.
    const std::vector<Row> rows = {
        {"declared error", 1, std::string("\0\0\0\1", 4),
         "Callback interface method returned unexpected error"},
        {"unexpected failure", 2, "observer broke", "Callback interface failure: observer broke"},
        {"unexpected failure without text", 2, "",
         "Callback interface failure: The application failed the callback"},
        {"unknown code", 9, "odd", "Callback interface failure: odd"},
    };
    RenamedFile fixture;
    // Registration passes the table's address, and static storage keeps that address valid after
    // the test has returned.
    static const FileHistoryObserverCallbackTable table = {
        &HandTable::free_slot, &HandTable::clone_slot, &HandTable::on_commit_slot};
    BindingsTableBack table_back;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto inspection = fixture.session->fileHistory(bytes("new.txt"), std::nullopt, false);
        HandTable::code = row.code;
        HandTable::text = row.text;
        HandTable::reports = 0;
        HandTable::freed.clear();
        corvane_ffi_fn_init_callback_vtable_filehistoryobserver(&table);
        CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
        // Called directly, so the handle 41 is one that only the hand-written table knows. The
        // receiver is a cloned handle, which leaves the inspection its own for the page read at
        // the end of the row.
        CoreBuffer page = corvane_ffi_fn_method_fileinspectionsession_history_page_observed(
            inspection->cloneHandle(), 2, 41, &status);
        // The bindings' table goes back before the first check, so nothing after the call runs
        // against the hand-written one.
        registerCallbackTables();
        EXPECT_EQ(page.len, 0u);
        ASSERT_EQ(status.code, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(status.error_buf.data),
                              static_cast<std::size_t>(status.error_buf.len)),
                  row.message);
        // Released only after the comparison above has copied the message out of the buffer.
        releaseCoreBuffer(status.error_buf);
        EXPECT_EQ(HandTable::reports, 1);
        EXPECT_EQ(HandTable::freed, std::vector<std::uint64_t>{41});
        // The read let go of its lock and kept its position.
        EXPECT_EQ(inspection->historyPage(1).commits.at(0).oid, fixture.follow().at(0));
    }
}

// Calls the exported functions the way an application that skipped its interface check would:
// the observer's release then has no table to go through.
void release_an_observer_without_a_table(const std::string& repository) {
    CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
    std::vector<std::uint8_t> path(repository.begin(), repository.end());
    CoreBuffer path_buffer = corvane_ffi_core_buffer_from_bytes(
        BorrowedBytes{static_cast<std::int32_t>(path.size()), path.data()}, &status);
    // A single zero byte encodes an absent optional value; it is used for the git path here and
    // for the revision below.
    std::vector<std::uint8_t> absent = {0};
    CoreBuffer no_git =
        corvane_ffi_core_buffer_from_bytes(BorrowedBytes{1, absent.data()}, &status);
    std::uint64_t session =
        corvane_ffi_fn_constructor_repositorysession_open(path_buffer, no_git, &status);
    // A byte string travels as a four-byte length, highest byte first, and then its bytes: 0, 0,
    // 0, 7 and the seven characters of new.txt. The repository path above goes without such a
    // prefix.
    std::vector<std::uint8_t> file = {0, 0, 0, 7, 'n', 'e', 'w', '.', 't', 'x', 't'};
    CoreBuffer file_buffer = corvane_ffi_core_buffer_from_bytes(
        BorrowedBytes{static_cast<std::int32_t>(file.size()), file.data()}, &status);
    CoreBuffer no_revision =
        corvane_ffi_core_buffer_from_bytes(BorrowedBytes{1, absent.data()}, &status);
    std::uint64_t inspection = corvane_ffi_fn_method_repositorysession_file_history(
        session, file_buffer, no_revision, 0, &status);
    // Returning lets the process live on, so a failed setup shows as a death test that did not die
    // rather than as a misleading stop.
    if (status.code != 0 || inspection == 0) {
        return;
    }
    corvane_ffi_fn_method_fileinspectionsession_history_page_observed(inspection, 1, 7, &status);
}

TEST(FileInspectionDeathTest, AnObserverReleasedWithoutARegisteredTableStops) {
    // In this style the child starts the test program anew. A child merely forked from here would
    // inherit any callback table that earlier tests had registered, and the stop would not happen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this body again: it must not make the bindings' first call.
    test::TempRepo repo;
    // A file history cannot be opened without a commit, so the repository needs one before the
    // child gets to the observer.
    repo.commit_file("new.txt", "1\n", "add");
    const std::string path = repo.path().string();
    EXPECT_DEATH(release_an_observer_without_a_table(path),
                 "FileHistoryObserver was released before its callback table was registered");
}

}  // namespace
}  // namespace corvane::bindings
