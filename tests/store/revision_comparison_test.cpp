#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "store/repository_store.h"
#include "store/revision_comparison_store.h"
#include "store/store_testing.h"
#include "support/temp_repo.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using ComparisonMode = RevisionComparisonStore::Mode;

std::string pathText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> contentBytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

class RevisionComparisonStoreTest : public ::testing::Test {
  protected:
    testing::StoreFixture fixture;
    test::TempRepo repo;
    std::unique_ptr<RepositoryStore> store;

    void open() {
        store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
    }

    std::shared_ptr<RevisionComparisonStore> make(const QString& base, const QString& target,
                                                  RevisionComparisonStore::Opener opener = {}) {
        return std::make_shared<RevisionComparisonStore>(store->gitClient(), base, target,
                                                         std::move(opener));
    }

    static bool listSettled(const RevisionComparisonStore& comparison) {
        return !comparison.isLoading() && !comparison.isLoadingContent();
    }

    // Compares and waits for the list and the first file's content.
    static void compareAndSettle(RevisionComparisonStore& comparison) {
        // A read that ends before the task first waits finishes within the call, so the
        // comparison need not be loading on return.
        comparison.compare();
        ASSERT_TRUE(test::waitFor([&] { return listSettled(comparison); }));
    }

    static void selectAndSettle(RevisionComparisonStore& comparison, std::uint32_t index) {
        comparison.selectFile(index);
        ASSERT_TRUE(test::waitFor([&] { return listSettled(comparison); }));
        ASSERT_EQ(comparison.selectedIndex(), index);
    }
};

// Random histories of edits, additions, deletions, renames and mode changes; for random pairs of
// revisions, named by id, by HEAD~n or by branch, the comparison lists exactly what git's raw
// listing lists and the diffs of all its files, one after the other, are git's diff of the pair.
TEST_F(RevisionComparisonStoreTest, FilesAndDiffsEqualGitsOwnForRandomHistories) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TempRepo history;
        std::mt19937 random(seed);
        const auto pick = [&](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        const auto text = [&] {
            std::string content;
            const std::size_t lines = 1 + pick(12);
            for (std::size_t line = 0; line < lines; ++line) {
                content +=
                    "line " + std::to_string(pick(6)) + " of " + std::to_string(pick(1000)) + "\n";
            }
            return content;
        };
        std::map<std::string, std::string> files;
        int nextName = 0;
        const auto addFile = [&] {
            const std::string name = (pick(3) == 0 ? "dir/" : "") + std::string("f") +
                                     std::to_string(nextName++) +
                                     (pick(2) == 0 ? " x.txt" : ".txt");
            files[name] = text();
            history.write(name, files[name]);
        };
        for (int count = 0; count < 4; ++count) {
            addFile();
        }
        std::vector<std::string> commits{history.commit_all("start")};
        for (int step = 0; step < 6; ++step) {
            const int edits = 1 + static_cast<int>(pick(3));
            for (int edit = 0; edit < edits && !files.empty(); ++edit) {
                auto chosen =
                    std::next(files.begin(), static_cast<std::ptrdiff_t>(pick(files.size())));
                const std::string name = chosen->first;
                switch (pick(5)) {
                    case 0:
                        addFile();
                        break;
                    case 1:
                        if (files.size() > 1) {
                            history.remove(name);
                            files.erase(name);
                        }
                        break;
                    case 2: {
                        // Long enough and kept nearly whole, so that git sees a rename.
                        const std::string moved = "moved" + std::to_string(nextName++) + ".txt";
                        std::string content = chosen->second +
                                              "shared tail one\nshared tail two\n"
                                              "shared tail three\nshared tail four\n";
                        history.write(name, content);
                        history.commit_all("grow " + name);
                        history.git({"mv", name, moved});
                        files.erase(name);
                        files[moved] = content + "moved\n";
                        history.write(moved, files[moved]);
                        break;
                    }
                    case 3: {
                        constexpr auto executable = std::filesystem::perms::owner_exec |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec;
                        std::filesystem::permissions(history / name, executable,
                                                     pick(2)
                                                         ? std::filesystem::perm_options::add
                                                         : std::filesystem::perm_options::remove);
                        break;
                    }
                    default:
                        chosen->second = text();
                        history.write(name, chosen->second);
                        break;
                }
            }
            history.git({"add", "-A"});
            history.git({"commit", "-q", "--allow-empty", "-m", "step " + std::to_string(step)});
            commits.push_back(history.head());
        }
        history.create_branch("side", commits[commits.size() / 2]);

        store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, history.path()));
        for (int pair = 0; pair < 4; ++pair) {
            const std::string base = commits[pick(commits.size())];
            const std::size_t back = pick(commits.size());
            const std::string targetText =
                pair == 0 ? "side" : (pair == 1 ? "HEAD~" + std::to_string(back) : commits[back]);
            const std::string target = history.rev_parse(targetText);
            SCOPED_TRACE(base + " -> " + targetText);
            auto comparison =
                make(QString::fromStdString(base), QString::fromStdString(targetText));
            compareAndSettle(*comparison);
            ASSERT_FALSE(comparison->error()) << comparison->error()->toStdString();
            EXPECT_EQ(comparison->baseOID(), base);
            EXPECT_EQ(comparison->targetOID(), target);

            std::string listing;
            for (const auto& file : comparison->files()) {
                listing += ":" + file.oldMode + " " + file.newMode + " " + file.oldOid + " " +
                           file.newOid + " " + file.status + '\0';
                listing += pathText(file.oldPath.empty() ? file.newPath : file.oldPath) + '\0';
                if (file.status.starts_with('R')) {
                    listing += pathText(file.newPath) + '\0';
                }
            }
            EXPECT_EQ(listing, history.git({"diff", "--raw", "-z", "--no-abbrev", "--find-renames",
                                            base, target, "--"}));
            std::string diffs;
            for (std::uint32_t index = 0; index < comparison->files().size(); ++index) {
                if (index > 0) {
                    selectAndSettle(*comparison, index);
                }
                ASSERT_TRUE(comparison->document());
                EXPECT_FALSE(comparison->document()->isTruncated);
                diffs += comparison->document()->text;
            }
            EXPECT_EQ(diffs, history.git({"diff", "--find-renames", base, target}));
            if (comparison->files().empty()) {
                EXPECT_FALSE(comparison->selectedIndex());
                EXPECT_FALSE(comparison->document());
            }
        }
        store->shutdown();
        store.reset();
    }
}

// The texts go to git trimmed and stay as typed; an unknown or empty revision is git's error;
// Swap exchanges the texts and compares again.
TEST_F(RevisionComparisonStoreTest, TrimsTextsReportsBadRevisionsAndSwaps) {
    repo.commit_file("a.txt", "one\n", "first");
    const std::string first = repo.head();
    repo.commit_file("a.txt", "two\n", "second");
    open();
    auto comparison = make(u" HEAD~1\n"_qs, u"\tHEAD  "_qs);
    compareAndSettle(*comparison);
    EXPECT_FALSE(comparison->error());
    EXPECT_EQ(comparison->base(), u" HEAD~1\n"_qs);
    EXPECT_EQ(comparison->baseOID(), first);
    ASSERT_EQ(comparison->files().size(), 1u);
    ASSERT_TRUE(comparison->document());
    EXPECT_EQ(comparison->document()->text, repo.git({"diff", "HEAD~1", "HEAD"}));

    comparison->swapRevisions();
    EXPECT_EQ(comparison->base(), u"\tHEAD  "_qs);
    EXPECT_EQ(comparison->target(), u" HEAD~1\n"_qs);
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    ASSERT_TRUE(comparison->document());
    EXPECT_EQ(comparison->document()->text, repo.git({"diff", "HEAD", "HEAD~1"}));

    for (const QString& bad : {u"no-such-branch"_qs, u"   "_qs}) {
        comparison->setBase(bad);
        compareAndSettle(*comparison);
        ASSERT_TRUE(comparison->error()) << bad.toStdString();
        EXPECT_FALSE(comparison->error()->isEmpty());
        EXPECT_TRUE(comparison->files().empty());
        EXPECT_FALSE(comparison->baseOID());
        EXPECT_FALSE(comparison->document());
    }
}

// Objects are read with a small probe first and again in full only when one side was cut; an
// added file has no old side; a link's object is its target.
TEST_F(RevisionComparisonStoreTest, ObjectsModeReadsBothSidesWhole) {
    repo.write("small.txt", "small before\n");
    repo.write("large.txt", std::string(5000, 'a') + "\n");
    const std::string base = repo.commit_all("base");
    repo.write("small.txt", "small after\n");
    repo.write("large.txt", std::string(6000, 'b') + "\n");
    repo.write("added.txt", "new\n");
    std::filesystem::create_symlink("small.txt", repo / "link");
    const std::string target = repo.commit_all("target");
    open();
    auto comparison = make(QString::fromStdString(base), QString::fromStdString(target));
    compareAndSettle(*comparison);
    ASSERT_EQ(comparison->files().size(), 4u);
    comparison->setMode(ComparisonMode::objects);
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    const auto blob = [&](const std::string& oid) {
        return contentBytesOf(repo.git({"cat-file", "blob", oid}));
    };
    for (std::uint32_t index = 0; index < comparison->files().size(); ++index) {
        selectAndSettle(*comparison, index);
        const auto& file = comparison->files()[index];
        SCOPED_TRACE(file.displayPath);
        ASSERT_TRUE(comparison->blobs());
        const auto& blobs = *comparison->blobs();
        EXPECT_FALSE(blobs.oldIsTruncated || blobs.newIsTruncated);
        if (file.oldMode == "000000") {
            EXPECT_FALSE(blobs.oldData);
        } else {
            EXPECT_EQ(blobs.oldData, blob(file.oldOid));
        }
        EXPECT_EQ(blobs.newData, blob(file.newOid));
        if (file.displayPath == "link") {
            EXPECT_EQ(blobs.newData, contentBytesOf("small.txt"));
        }
    }
    // Back to the diff: the file's diff loads, the limit stays.
    comparison->setMode(ComparisonMode::diff);
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    ASSERT_TRUE(comparison->document());
    EXPECT_EQ(
        comparison->document()->text,
        repo.git({"diff", base, target, "--", pathText(comparison->selectedFile()->newPath)}));
}

std::string pngOf(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "(unreadable)";
    }
    return file.readAll().toStdString();
}

// In objects mode a picture, claimed by its name or, without a telling name, by its bytes, is
// shown as before and after previews of the two resolved commits; a side without the file is
// missing; text and links keep their objects; leaving the mode lets the previews go.
TEST_F(RevisionComparisonStoreTest, ObjectsModePreviewsPicturesOfTheResolvedCommits) {
    const std::string red = pngOf({4, 3}, Qt::red);
    const std::string blue = pngOf({6, 5}, Qt::blue);
    repo.write("pic.png", red);
    repo.write("noext", red);
    repo.write("notes.txt", "first\n");
    const std::string base = repo.commit_all("base");
    repo.write("pic.png", blue);
    repo.write("noext", blue);
    repo.write("added.png", blue);
    repo.write("notes.txt", "second\n");
    std::filesystem::create_symlink("pic.png", repo / "link.png");
    const std::string target = repo.commit_all("target");
    // A later commit must not change what the comparison shows: it keeps to the resolved ids.
    repo.write("pic.png", red);
    repo.commit_all("later");
    open();
    auto comparison = make(u"HEAD~2"_qs, u"HEAD~1"_qs);
    compareAndSettle(*comparison);
    ASSERT_EQ(comparison->baseOID(), base);
    ASSERT_EQ(comparison->targetOID(), target);
    comparison->setMode(ComparisonMode::objects);
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    const auto settledPreview = [](const std::shared_ptr<previews::FilePreviewStore>& preview) {
        using Phase = previews::FilePreviewStore::Phase;
        return preview->phase() == Phase::ready || preview->phase() == Phase::missing ||
               preview->phase() == Phase::failed || preview->phase() == Phase::deferred;
    };
    std::vector<std::shared_ptr<previews::FilePreviewStore>> shown;
    for (std::uint32_t index = 0; index < comparison->files().size(); ++index) {
        selectAndSettle(*comparison, index);
        const auto& file = comparison->files()[index];
        SCOPED_TRACE(file.displayPath);
        if (file.displayPath == "notes.txt" || file.displayPath == "link.png") {
            EXPECT_FALSE(comparison->filePreview());
            ASSERT_TRUE(comparison->blobs());
            EXPECT_EQ(comparison->blobs()->newData,
                      contentBytesOf(file.displayPath == "link.png" ? "pic.png" : "second\n"));
            continue;
        }
        ASSERT_TRUE(comparison->filePreview());
        EXPECT_FALSE(comparison->blobs());
        const FilePreviewPair pair = *comparison->filePreview();
        shown.push_back(pair.before);
        shown.push_back(pair.after);
        ASSERT_TRUE(test::waitFor(
            [&] { return settledPreview(pair.before) && settledPreview(pair.after); }));
        // A file that only its bytes show to be a picture waits for the user to load it.
        const bool waits = pair.after->phase() == previews::FilePreviewStore::Phase::deferred;
        EXPECT_EQ(waits, file.displayPath == "noext");
        if (waits) {
            pair.before->loadContent();
            pair.after->loadContent();
            ASSERT_TRUE(test::waitFor([&] {
                return pair.before->phase() == previews::FilePreviewStore::Phase::ready &&
                       pair.after->phase() == previews::FilePreviewStore::Phase::ready;
            }));
        }
        EXPECT_EQ(pair.before->request().revision, base);
        EXPECT_EQ(pair.after->request().revision, target);
        ASSERT_EQ(pair.after->phase(), previews::FilePreviewStore::Phase::ready)
            << pair.after->error().value_or(QString()).toStdString();
        ASSERT_TRUE(pair.after->file());
        EXPECT_EQ(fileBytes(pair.after->file()->filePath()), blue);
        if (file.displayPath == "added.png") {
            EXPECT_EQ(pair.before->phase(), previews::FilePreviewStore::Phase::missing);
        } else {
            ASSERT_EQ(pair.before->phase(), previews::FilePreviewStore::Phase::ready);
            ASSERT_TRUE(pair.before->file());
            EXPECT_EQ(fileBytes(pair.before->file()->filePath()), red);
        }
    }
    EXPECT_EQ(shown.size(), 6u);
    // Every pair but the one shown was closed as the selection moved on.
    for (std::size_t at = 0; at + 2 < shown.size(); ++at) {
        EXPECT_TRUE(shown[at]->isClosed()) << at;
    }
    comparison->selectFile(0);
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    ASSERT_TRUE(comparison->filePreview());
    const FilePreviewPair last = *comparison->filePreview();
    comparison->setMode(ComparisonMode::diff);
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    EXPECT_FALSE(comparison->filePreview());
    EXPECT_TRUE(last.before->isClosed() && last.after->isClosed());
    ASSERT_TRUE(comparison->document());
}

// A diff past the limit comes cut; Load More raises the limit one step and reloads it whole;
// selecting another file starts from the first limit again.
TEST_F(RevisionComparisonStoreTest, LoadMoreRaisesTheLimitOfACutDiff) {
    repo.write("big.txt", "x\n");
    repo.write("small.txt", "a\n");
    const std::string base = repo.commit_all("base");
    std::string big;
    for (int line = 0; big.size() < RevisionComparisonStore::initialDiffLimit + 1'000'000; ++line) {
        big += "changed line number " + std::to_string(line) + " with some words to fill it\n";
    }
    repo.write("big.txt", big);
    repo.write("small.txt", "b\n");
    const std::string target = repo.commit_all("target");
    open();
    auto comparison = make(QString::fromStdString(base), QString::fromStdString(target));
    compareAndSettle(*comparison);
    ASSERT_EQ(comparison->selectedFile()->displayPath, "big.txt");
    ASSERT_TRUE(comparison->document());
    EXPECT_TRUE(comparison->document()->isTruncated);
    EXPECT_LE(comparison->document()->text.size(), RevisionComparisonStore::initialDiffLimit);

    comparison->loadMoreDiff();
    EXPECT_EQ(comparison->diffLimit(), 2 * RevisionComparisonStore::diffLimitStep);
    ASSERT_TRUE(comparison->isLoadingContent());
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    ASSERT_TRUE(comparison->document());
    EXPECT_FALSE(comparison->document()->isTruncated);
    EXPECT_EQ(comparison->document()->text, repo.git({"diff", base, target, "--", "big.txt"}));

    // Nothing more to load: the limit stays.
    comparison->loadMoreDiff();
    EXPECT_EQ(comparison->diffLimit(), 2 * RevisionComparisonStore::diffLimitStep);
    EXPECT_FALSE(comparison->isLoadingContent());

    selectAndSettle(*comparison, 1);
    EXPECT_EQ(comparison->diffLimit(), RevisionComparisonStore::initialDiffLimit);
}

// An opener held by the test: the comparison waits on the gate, then opens for real.
struct HeldOpener {
    std::vector<std::shared_ptr<QPromise<void>>> gates;

    RevisionComparisonStore::Opener opener(client::GitClient& client) {
        return [this, client = &client](std::string base, std::string target,
                                        client::CancellationToken token)
                   -> QCoro::Task<RevisionComparisonStore::Reading> {
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            gates.push_back(gate);
            QFuture<void> opened = gate->future();
            co_await opened;
            QCoro::Task<std::shared_ptr<client::RevisionComparisonReader>> reading =
                client->revisionReadingQuery(std::move(base), std::move(target), std::move(token));
            co_return co_await std::move(reading);
        };
    }
    void release(std::size_t index) { gates.at(index)->finish(); }
};

// Cancel shows the cancelled text where a load was running and keeps what is shown; an answer
// overtaken by a newer compare or by a cancel changes nothing; a closed store starts nothing.
TEST_F(RevisionComparisonStoreTest, CancelAndNewerComparesDropStaleAnswers) {
    repo.commit_file("a.txt", "one\n", "first");
    repo.commit_file("b.txt", "two\n", "second");
    open();
    HeldOpener held;
    auto comparison = make(u"HEAD~1"_qs, u"HEAD"_qs, held.opener(store->gitClient()));

    comparison->compare();
    ASSERT_EQ(held.gates.size(), 1u);
    comparison->cancel();
    EXPECT_FALSE(comparison->isLoading());
    EXPECT_EQ(comparison->error(), text::LocalizedText::historyLoadingCancelled());
    held.release(0);
    // A compare that runs after the cancelled one shows when it is done; the cancelled answer,
    // released first, must not have landed.
    comparison->setBase(u"HEAD~1"_qs);
    comparison->setTarget(u"HEAD~1"_qs);
    comparison->compare();
    ASSERT_EQ(held.gates.size(), 2u);
    EXPECT_FALSE(comparison->error());
    comparison->setTarget(u"HEAD"_qs);
    comparison->compare();
    ASSERT_EQ(held.gates.size(), 3u);
    held.release(2);
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    ASSERT_EQ(comparison->files().size(), 1u);
    EXPECT_EQ(comparison->files().front().displayPath, "b.txt");
    // The second compare (HEAD~1 against itself) answers late and is dropped.
    held.release(1);
    const std::int64_t revision = comparison->filesRevision();
    ASSERT_TRUE(test::waitFor([&] { return comparison->document().has_value(); }));
    comparison->loadSelectedContent();
    ASSERT_TRUE(test::waitFor([&] { return listSettled(*comparison); }));
    EXPECT_EQ(comparison->files().size(), 1u);
    EXPECT_EQ(comparison->filesRevision(), revision);

    // Cancel during a content load keeps the list and says it was cancelled.
    comparison->setMode(ComparisonMode::objects);
    ASSERT_TRUE(comparison->isLoadingContent());
    comparison->cancel();
    EXPECT_EQ(comparison->contentError(), text::LocalizedText::historyLoadingCancelled());
    EXPECT_EQ(comparison->files().size(), 1u);
    EXPECT_FALSE(comparison->isLoadingContent());

    comparison->close();
    comparison->loadSelectedContent();
    comparison->compare();
    comparison->setMode(ComparisonMode::diff);
    EXPECT_FALSE(comparison->isLoading() || comparison->isLoadingContent());
    EXPECT_EQ(held.gates.size(), 3u);
}

// The tab opens a comparison from HEAD~1 to the selected commit, or to HEAD, replacing and
// closing the one shown; the comparison goes when the tab's repository state starts over.
TEST_F(RevisionComparisonStoreTest, TheTabOpensAndReplacesComparisons) {
    repo.commit_file("a.txt", "one\n", "first");
    const std::string first = repo.head();
    repo.commit_file("a.txt", "two\n", "second");
    store = fixture.makeStore();
    openRevisionComparison(*store);
    EXPECT_FALSE(store->revisionComparison());
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    openRevisionComparison(*store);
    auto opened = std::dynamic_pointer_cast<RevisionComparisonStore>(store->revisionComparison());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->base(), u"HEAD~1"_qs);
    EXPECT_EQ(opened->target(), u"HEAD"_qs);
    EXPECT_FALSE(opened->isLoading());

    store->assignSelectedCommitOID(QString::fromStdString(first));
    openRevisionComparison(*store);
    auto replaced = std::dynamic_pointer_cast<RevisionComparisonStore>(store->revisionComparison());
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->id(), opened->id());
    EXPECT_TRUE(opened->isClosed());
    EXPECT_EQ(replaced->target(), QString::fromStdString(first));
    compareAndSettle(*replaced);
    // HEAD~1 is the first commit, so nothing differs.
    EXPECT_FALSE(replaced->error());
    EXPECT_TRUE(replaced->files().empty());

    // Opening the repository again starts the tab's state over.
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    EXPECT_FALSE(store->revisionComparison());
    EXPECT_TRUE(replaced->isClosed());
}

}  // namespace
}  // namespace corvane::store
