/*
 * Runs the client's read operations against temporary repositories: cached details and diffs,
 * patches, stashes, searches, tree and comparison readers, streams of file history and blame, and
 * preview files on disk. Requests are awaited one after another, so each check sees a finished
 * result. The stream tests instead leave a stream unread until its buffer is full, to check that
 * the walk waits and can be cancelled. The preview tests look at the names, permissions and
 * lifetime of the exported files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "client/preview_source.h"
#include "client/readers.h"
#include "client_fixture.h"

namespace corvane::client {
namespace {

using namespace testing;

// Counts the git commands logged so far, for comparing before and after a read. Opening the
// session must not add an entry itself, or the equal counts expected below would not hold.
std::size_t gitRuns(GitClient& client) {
    return client.openSession()->commandLog().size();
}

TEST(GitClientReads, CachedCommitDetailsAndDiffsRunNoGit) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "one\ntwo\n", "base");
    const std::string head = repo.commit_file("a.txt", "one\n  two\nthree\n", "second");
    auto client = openClient(repo);

    const bindings::CommitDetail detail = test::await(client->commitDetail(head));
    // rfind with position 0 tests for a prefix, so whatever follows the subject in the message
    // does not matter.
    EXPECT_EQ(detail.message.rfind("second", 0), 0u);
    // Taken after the first read, which may run git; from here on the same request must leave the
    // count as it is.
    const std::size_t runs = gitRuns(*client);
    EXPECT_EQ(test::await(client->commitDetail(head)), detail);
    EXPECT_EQ(gitRuns(*client), runs);

    const bindings::DiffDocument diff =
        test::await(client->commitFileDiff(head, bytes("a.txt"), 1 << 20, {3, false}));
    EXPECT_EQ(diff.hunks.size(), 1u);
    const std::size_t afterDiff = gitRuns(*client);
    EXPECT_EQ(test::await(client->commitFileDiff(head, bytes("a.txt"), 1 << 20, {3, false})), diff);
    EXPECT_EQ(gitRuns(*client), afterDiff);
    // Another whitespace choice is another request.
    test::await(client->commitFileDiff(head, bytes("a.txt"), 1 << 20, {3, true}));
    EXPECT_GT(gitRuns(*client), afterDiff);
    // One commit detail and two diffs, one for each whitespace choice. The repeated requests added
    // nothing.
    EXPECT_EQ(client->cache().usage().entryCount, 3);

    // Closing empties the cache and leaves the budget, but does not reset the clock. The refused
    // read in between must not move it either: only the one detail read after reopening adds 1.
    const std::uint64_t clock = client->cache().clock();
    client->closeRepository();
    EXPECT_EQ(client->cache().usage(),
              (RepositoryCacheUsage{0, 0, RepositoryCache::defaultBudgetBytes}));
    EXPECT_THROW(test::await(client->commitDetail(head)), GitClientStateError);
    test::await(client->openRepository(qpath(repo.path())));
    test::await(client->commitDetail(head));
    EXPECT_EQ(client->cache().clock(), clock + 1);
}

TEST(GitClientReads, DiffsPatchesHistoryStashesAndSearch) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("a.txt", "a\nmore\n");
    repo.write("new.txt", "new\n");
    auto client = openClient(repo);
    // Taken after both writes, as the rows asked for below are looked up in this snapshot.
    const bindings::StatusSnapshot snapshot = test::await(client->refresh()).snapshot;

    const bindings::DiffDocument untracked = test::await(
        client->diff(rows(snapshot, {"new.txt"}, ChangeArea::unstaged).at(0), 1 << 20, {3, false}));
    // An untracked file has no earlier version to compare with, so its content shows as added
    // lines.
    EXPECT_NE(untracked.text.find("+new"), std::string::npos);
    const bindings::DiffDocument tracked = test::await(
        client->diff(rows(snapshot, {"a.txt"}, ChangeArea::unstaged).at(0), 1 << 20, {3, false}));
    EXPECT_NE(tracked.text.find("+more"), std::string::npos);

    bindings::PatchGenerationOptions generation;
    generation.paths = {bytes("a.txt")};
    const std::vector<std::uint8_t> patch = test::await(client->generatePatch(generation));
    ASSERT_FALSE(patch.empty());
    // Discards the change the patch was made from. With the line still in the file the patch would
    // not apply.
    repo.git({"checkout", "--", "a.txt"});
    bindings::PatchApplyOptions apply;
    const bindings::PatchCheckReport report = test::await(client->checkPatch(patch, apply));
    EXPECT_TRUE(report.canApply);
    const AfterMutation<RepositoryRefreshResult> applied =
        test::await(client->applyPatch(patch, apply));
    ASSERT_TRUE(applied.isComplete());
    // The discarded line is back, which shows that the patch reached the working tree.
    EXPECT_EQ(repo.read("a.txt"), "a\nmore\n");

    const HistoryCommitPage page = test::await(client->historyPage(10, true, {}));
    // Applying the patch made no commit, so the base commit is still the only one.
    ASSERT_EQ(page.commits.size(), 1u);
    EXPECT_FALSE(page.hasMore);

    // The entry comes from the refresh that the operation itself returns, so no separate read is
    // needed. It is the only stash, hence position 0.
    const bindings::StashEntry stash =
        test::await(client->createStash({bindings::StashCreateMode::all, false, "kept"}))
            .refreshed->stashes.at(0);
    const bindings::StashDetail detail = test::await(client->stashDetail(stash, 1 << 20));
    EXPECT_FALSE(detail.files.empty());

    const bindings::RepositoryFileSearchResult found = test::await(client->fileQuery("a.t"));
    EXPECT_TRUE(std::any_of(found.files.begin(), found.files.end(),
                            [](const auto& match) { return match.displayPath == "a.txt"; }));
    // The token is cancelled before the call, so the outcome does not depend on timing.
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(test::await(client->fileQuery("a.t", cancelled)), TaskCancelled);
}

TEST(GitClientReads, ReadersPageThroughTreesComparisonsAndLineHistory) {
    test::TempRepo repo;
    const std::string base = repo.commit_file("dir/a.txt", "1\n2\n3\n", "base");
    const std::string head = repo.commit_file("dir/a.txt", "1\ntwo\n3\n", "second");
    auto client = openClient(repo);

    const std::shared_ptr<CommitTreeReader> tree = test::await(client->commitTree(head));
    EXPECT_EQ(tree->oid, head);
    EXPECT_EQ(tree->parents, std::vector<std::string>{base});
    std::shared_ptr<bindings::CommitTreeQuery> query = tree->tree->query();
    const bindings::CommitTreePage root = readCommitTreeDirectoryPage(*query, {}, 0);
    // The empty path asks for the root, whose only entry is the folder dir; the file below it is
    // not listed.
    ASSERT_EQ(root.entries.size(), 1u);
    // Only the middle one of three lines differs from the parent, which makes a single hunk.
    EXPECT_EQ(readCommitTreeParentDiff(*query, bytes("dir/a.txt"), 0, 1 << 20).hunks.size(), 1u);

    const std::shared_ptr<RevisionComparisonReader> comparison =
        test::await(client->revisionReadingQuery(base, head));
    EXPECT_EQ(comparison->baseOID, base);
    ASSERT_EQ(comparison->files.size(), 1u);
    // Files are addressed by their position in the comparison's list, which has just been checked
    // to hold one entry.
    const bindings::DiffDocument diff = test::await(comparison->diff(0, 1 << 20));
    EXPECT_FALSE(diff.text.empty());
    const bindings::BinaryDiff blobs = test::await(comparison->blobs(0, 1 << 20));
    // One side is enough here; the check does not say which of the two must be filled.
    EXPECT_TRUE(blobs.newData.has_value() || blobs.oldData.has_value());

    const std::shared_ptr<LineHistoryReader> lines =
        test::await(client->lineHistory(head, bytes("dir/a.txt"), 2, 2));
    EXPECT_EQ(lines->oid, head);
    // The reader keeps its session: it answers after the tab closed the repository.
    client->closeRepository();
    const bindings::LineHistoryPage page = test::await(lines->page(0));
    EXPECT_FALSE(page.entries.empty());
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(test::await(lines->page(0, cancelled)), TaskCancelled);
}

// Many commits to one file, written by fast-import in one go.
void writeHistory(const test::TempRepo& repo, int commits) {
    // Commits on the same branch within one import follow each other without a "from" line. The
    // data lengths are in bytes with the newline: for commit 1, 9 for the message and 10 for the
    // content. Each version of the file differs, so every commit belongs to its history, and the
    // dates rise by a second each.
    std::string stream;
    for (int i = 1; i <= commits; ++i) {
        const std::string content = "version " + std::to_string(i) + "\n";
        const std::string message = "change " + std::to_string(i) + "\n";
        stream += "commit refs/heads/main\ncommitter T <t@e> " + std::to_string(1700000000 + i) +
                  " +0000\ndata " + std::to_string(message.size()) + "\n" + message +
                  "M 100644 inline f.txt\ndata " + std::to_string(content.size()) + "\n" + content +
                  "\n";
    }
    repo.git({"fast-import", "--quiet"}, stream);
    repo.git({"reset", "--quiet", "--hard", "main"});
}

// What a stream delivered up to its end. completedLast stays true unless an event follows the
// completed one, be it a commit or a second completion.
struct Drained {
    // The core reports a commit once when found and again when its paths are ready.
    std::set<std::string> commits;
    std::optional<bindings::HistoryPage> completed;
    bool completedLast = true;
};

// Reads until next() gives nothing, which is the regular end; a failure of the stream passes
// through to the test as an exception.
Drained drain(FileHistoryStream& stream) {
    Drained drained;
    while (auto event = test::await(stream.next())) {
        // Checked before the event is looked at, so the completed event does not count as
        // following itself.
        if (drained.completed) {
            drained.completedLast = false;
        }
        if (auto* done = std::get_if<FileHistoryCompleted>(&*event)) {
            drained.completed = done->page;
        } else {
            drained.commits.insert(std::get<FileHistoryCommit>(*event).commit.oid);
        }
    }
    return drained;
}

TEST(FileHistoryStream, DeliversCommitsThenExactlyOneCompletedEvenWhenTheConsumerLags) {
    test::TempRepo repo;
    writeHistory(repo, 260);
    auto client = openClient(repo);
    const auto session = test::await(client->fileHistory(bytes("f.txt"), std::nullopt, false));

    // Both streams run on one session, and the second goes on after the 20 commits of the first.
    // That leaves it 240 of the 260.
    std::shared_ptr<FileHistoryStream> stream = FileHistoryStream::start(session, 20);
    Drained drained = drain(*stream);
    EXPECT_EQ(drained.commits.size(), 20u);
    ASSERT_TRUE(drained.completed.has_value());
    EXPECT_EQ(drained.completed->commits.size(), 20u);
    EXPECT_TRUE(drained.completedLast);

    // The rest in a page larger than the buffer, and a consumer that reads nothing until the
    // buffer is full: the walk waits for it, and then every commit arrives, twice, in git's order.
    stream = FileHistoryStream::start(session, 300);
    // The walk has to have more to report than the buffer holds. With a larger buffer limit the
    // history would have to grow too, or this wait would never succeed.
    ASSERT_TRUE(
        test::waitFor([&] { return stream->bufferedEvents() == FileHistoryStream::bufferLimit; }));
    // A full buffer must pause the walk, not end it.
    EXPECT_FALSE(stream->hasEnded());
    std::vector<std::string> order;
    std::size_t reports = 0;
    std::optional<bindings::HistoryPage> completed;
    while (auto event = test::await(stream->next())) {
        EXPECT_FALSE(completed.has_value()) << "an event after the completed one";
        if (auto* done = std::get_if<FileHistoryCompleted>(&*event)) {
            completed = done->page;
        } else {
            const std::string& oid = std::get<FileHistoryCommit>(*event).commit.oid;
            ++reports;
            // Keeps the place of each commit's first report. A set would drop the repeats as well,
            // but lose the order compared below.
            if (std::find(order.begin(), order.end(), oid) == order.end()) {
                order.push_back(oid);
            }
        }
    }
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->commits.size(), 240u);
    // 240 commits, reported twice each.
    EXPECT_EQ(reports, 480u);
    std::vector<std::string> expected;
    // Git's own order serves as the reference, without the 20 commits the first stream took.
    std::istringstream log(repo.git({"rev-list", "--skip=20", "HEAD", "--", "f.txt"}));
    for (std::string line; std::getline(log, line);) {
        expected.push_back(line);
    }
    EXPECT_EQ(order, expected);
}

TEST(FileHistoryStream, CancelReleasesAWalkWaitingOnAFullBuffer) {
    test::TempRepo repo;
    writeHistory(repo, 260);
    auto client = openClient(repo);
    const auto session = test::await(client->fileHistory(bytes("f.txt"), std::nullopt, false));

    std::shared_ptr<FileHistoryStream> stream = FileHistoryStream::start(session, 300);
    ASSERT_TRUE(
        test::waitFor([&] { return stream->bufferedEvents() == FileHistoryStream::bufferLimit; }));
    // Nobody reads from the stream here, so no room appears in the buffer and only the
    // cancellation can let the walk go.
    stream->cancel();
    ASSERT_TRUE(test::waitFor([&] { return stream->hasEnded(); }));
    // What was buffered still arrives; the stream then ends with the cancellation.
    std::size_t delivered = 0;
    // The loop can end only by the exception; a regular end would fail the check. The counter is
    // declared outside because it is read afterwards.
    EXPECT_ANY_THROW({
        while (auto event = test::await(stream->next())) {
            // A cancelled walk must not report completion, so commits are all that may come.
            EXPECT_TRUE(std::holds_alternative<FileHistoryCommit>(*event));
            ++delivered;
        }
    });
    // Exactly the buffered events: nothing is lost, and nothing the walk held back is added later.
    EXPECT_EQ(delivered, FileHistoryStream::bufferLimit);
}

TEST(FileInspectionLoaders, LoadBlameMetadataAndDiffsCancellably) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "one\n", "first");
    const std::string head = repo.commit_file("f.txt", "one\ntwo\n", "second");
    auto client = openClient(repo);
    const auto session = test::await(client->fileHistory(bytes("f.txt"), std::nullopt, false));

    // The blame's lines come first, then the ranges git blamed in them.
    const std::shared_ptr<BlameStream> blame = BlameStream::start(session, false);
    std::optional<bindings::BlameDocument> document;
    std::uint64_t blamedLines = 0;
    while (auto event = test::await(blame->next())) {
        if (auto* told = std::get_if<bindings::BlameDocument>(&*event)) {
            document = *told;
            continue;
        }
        // Ranges refer to lines of the document, so one that arrives before it is an error.
        ASSERT_TRUE(document);
        for (const bindings::BlameRange& range : std::get<1>(*event)) {
            EXPECT_EQ(range.first.oid,
                      range.first.lineNumber == 1 ? repo.rev_parse("HEAD~1") : head);
            blamedLines += range.lineCount;
        }
    }
    ASSERT_TRUE(document);
    ASSERT_EQ(document->lines.size(), 2u);
    EXPECT_EQ(document->lines[1].content, "two");
    // The document brings the text without saying who wrote it; that comes with the ranges.
    EXPECT_TRUE(document->lines[1].oid.empty());
    // The line counts of the ranges add up to both lines, so none is left without a commit.
    EXPECT_EQ(blamedLines, 2u);
    const bindings::CommitDetail detail =
        test::await(runFileInspectionQueryCancellable(session, head));
    EXPECT_EQ(detail.oid, head);
    const bindings::DiffDocument diff =
        test::await(runFileInspectionDiffCancellable(session, head, 1 << 20));
    EXPECT_NE(diff.text.find("+two"), std::string::npos);

    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(test::await(runFileInspectionQueryCancellable(session, head, cancelled)),
                 TaskCancelled);
}

TEST(GitFilePreviewSource, NamesFilesSafely) {
    // The last part of the path is kept if it can serve as a file name. An empty part, a dot name
    // or one with a NUL falls back to "preview". The length of 3 keeps the NUL inside the string
    // instead of ending it there.
    const std::vector<std::pair<QString, QString>> cases{
        {"dir/picture.png", "picture.png"},
        {"", "preview"},
        {"dir/", "preview"},
        {".", "preview"},
        {"a/..", "preview"},
        {QString::fromUtf8("a\0b", 3), "preview"},
    };
    for (const auto& [display, name] : cases) {
        EXPECT_EQ(GitFilePreviewSource::fileNameFor(display), name) << display.toStdString();
    }
}

// Every file that the core and the application leave in the private folder (the index copy of
// the status reads, preview copies of a committed and of a working file, also of an executable
// one) is the user's alone and not executable; every folder there is the user's alone.
TEST(GitFilePreviewSource, PrivateFilesAreTheUsersAlone) {
    test::TempDir tmp;
    // A null array means the variable was not set, which the end of the test has to tell apart
    // from an empty value.
    const QByteArray previous = qgetenv("TMPDIR");
    // Set before the client is opened, so that the private folder is made inside this test's own
    // directory.
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.path().string()));
    // With a GIT_CONFIG variable set, status reads the index itself instead of a private copy.
    const QByteArray noSystem = qgetenv("GIT_CONFIG_NOSYSTEM");
    qunsetenv("GIT_CONFIG_NOSYSTEM");
    test::TempRepo repo;
    repo.write("run.sh", "#!/bin/sh\n");
    // The source is executable, so a copy that took over its mode would fail the check for files
    // below.
    std::filesystem::permissions(repo / "run.sh", std::filesystem::perms::owner_all);
    repo.write("a.txt", "a\n");
    const std::string head = repo.commit_all("base");
    for (const char* name : {"a.txt", "run.sh"}) {
        // Moving the times by two seconds makes them differ from those recorded in the index,
        // while the contents stay the same. Status therefore cannot go by the times alone and must
        // still report no change.
        std::filesystem::last_write_time(
            repo / name, std::filesystem::last_write_time(repo / name) + std::chrono::seconds(2));
    }
    auto client = openClient(repo);
    for (int read = 0; read < 2; ++read) {
        EXPECT_TRUE(test::await(client->refresh()).snapshot.files.empty());
    }
    std::vector<std::shared_ptr<PreviewFileLease>> leases;
    // First the version in the commit, then the file in the working tree.
    for (const bool working : {false, true}) {
        const std::shared_ptr<GitFilePreviewSource> source = test::await(
            client->filePreviewSource({bytes("run.sh"), "run.sh", head, working, false}));
        ASSERT_TRUE(test::await(source->metadata()).has_value());
        // The leases are kept because a preview is deleted with its lease, which would leave the
        // walk below without these files.
        leases.push_back(test::await(source->materialize()));
    }

    const std::filesystem::path folder = tmp / ("corvane-" + std::to_string(::getuid()));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        // symlink_status looks at the entry itself and does not follow a link to judge its target.
        const auto permissions = std::filesystem::symlink_status(entry.path()).permissions();
        if (entry.is_directory()) {
            // The comparison is exact: a folder must have 0700 and a file 0600, so a missing owner
            // bit fails as well as an extra one.
            EXPECT_EQ(permissions, std::filesystem::perms::owner_all);
        } else {
            EXPECT_EQ(permissions,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            ++files;
        }
    }
    // The index copy and the two preview copies at least.
    EXPECT_GE(files, 3u);
    // The previews and the client go first, while TMPDIR still names the folder they worked in.
    leases.clear();
    client.reset();
    // A variable that was not set is removed again, since an empty value would not be the same to
    // later readers.
    if (previous.isNull()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", previous);
    }
    if (!noSystem.isNull()) {
        qputenv("GIT_CONFIG_NOSYSTEM", noSystem);
    }
}

TEST(GitFilePreviewSource, WritesEachPreviewIntoItsOwnPrivateFolder) {
    test::TempRepo repo;
    const std::string head = repo.commit_file("dir/picture.bin", "content\n", "base");
    auto client = openClient(repo);

    const std::shared_ptr<GitFilePreviewSource> missing =
        test::await(client->filePreviewSource({bytes("gone.bin"), "gone.bin", head, false, true}));
    // A path the commit does not contain still gives a source; the absence shows as missing
    // metadata, not as an exception.
    EXPECT_FALSE(test::await(missing->metadata()).has_value());

    const std::shared_ptr<GitFilePreviewSource> source = test::await(client->filePreviewSource(
        {bytes("dir/picture.bin"), "dir/picture.bin", head, false, false}));
    const std::optional<bindings::FilePreviewMetadata> metadata = test::await(source->metadata());
    ASSERT_TRUE(metadata.has_value());
    // Seven letters and the newline.
    EXPECT_EQ(metadata->size, 8u);

    // Two exports of one source must not share a folder, or releasing one would take the other's
    // file away.
    std::shared_ptr<PreviewFileLease> first = test::await(source->materialize());
    const std::shared_ptr<PreviewFileLease> second = test::await(source->materialize());
    // Both folders must be present before they are dereferenced below.
    ASSERT_TRUE(first->directory() && second->directory());
    EXPECT_NE(*first->directory(), *second->directory());
    EXPECT_TRUE(first->filePath().endsWith("/picture.bin"));
    QFile file(first->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "content\n");
    // Neither the group nor others may read the folder; the remaining permissions are not looked
    // at.
    EXPECT_EQ(QFileInfo(*first->directory()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    // Copied before the release, as the path is needed after the lease is gone.
    const QString firstFolder = *first->directory();
    first.reset();
    // Letting go of the lease deletes its folder and leaves the second export alone.
    EXPECT_FALSE(QDir(firstFolder).exists());
    EXPECT_TRUE(QFile::exists(second->filePath()));

    // A cancelled export leaves no folder behind.
    const QStringList before = QDir(QString::fromStdString(privateTemporaryFolder()))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(test::await(source->materialize(cancelled)), TaskCancelled);
    // The listing still holds the folder of the second export, so it is compared with the one from
    // before and not with an empty one.
    EXPECT_EQ(QDir(QString::fromStdString(privateTemporaryFolder()))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              before);
}

}  // namespace
}  // namespace corvane::client
