/*
 * Drives FilePreviewStore against real Git repositories and compares the copies it makes on disk
 * with the bytes Git and the working tree hold. A test fills a repository, opens it in a store
 * tab, builds a preview from a request, starts it and waits until it settles before looking at its
 * phase, header, error and file. The fixture holds the state they share: a private TMPDIR, the
 * repository and the tab, and the tab must be open before a preview is made from it. Copies are
 * counted in the private folder, which shows whether cancelling, closing and reloading release
 * them. The last part checks seeded random content in commit, index and working versions, and a
 * tab without a repository.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "previews/file_preview_store.h"
#include "store/store_testing.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "text/localized_text.h"

namespace corvane::previews {
namespace {

namespace fs = std::filesystem;
using Phase = FilePreviewStore::Phase;
using store::testing::StoreFixture;

// The seed fixes the bytes, so a failure repeats with the same content. Zero bytes can occur,
// which shows up any handling that stops at the first one.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

// The place to read from follows from two arguments: a revision such as "HEAD" names a commit, an
// empty revision with working false means the index, and an empty revision with working true means
// the file on disk. The path goes in twice, as raw bytes and as text for display.
FilePreviewRequest requestFor(const std::string& path, std::string revision, bool working,
                              bool missing = false) {
    return FilePreviewRequest{std::vector<std::uint8_t>(path.begin(), path.end()),
                              QString::fromStdString(path), std::move(revision), working, missing};
}

// Copies go to the private folder under TMPDIR; each test gets a folder of its own, so that it
// can see every copy it made go away.
class PrivateTemporaryFolder {
  public:
    // The folder is a member, so it is created while TMPDIR still has its old value, and the
    // variable is pointed at it afterwards.
    PrivateTemporaryFolder() : m_previous(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QByteArray::fromStdString(m_folder.path().string()));
    }
    // This body runs before the members are destroyed, so TMPDIR no longer names the folder when
    // the folder goes. An unset variable and an empty one both read as empty here, and both end up
    // unset.
    ~PrivateTemporaryFolder() {
        if (m_previous.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_previous);
        }
    }
    // Counts the folders that hold copies, not the files inside them. An owner mark, named
    // "Corvane-previews-owner-" and a token, has an "s" where this prefix has a dash, so it is not
    // counted.
    int copies() const {
        const fs::path folder = fs::path(client::privateTemporaryFolder());
        int count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            count += entry.path().filename().string().starts_with("Corvane-preview-") ? 1 : 0;
        }
        return count;
    }

  private:
    test::TempDir m_folder{"corvane-previews"};
    QByteArray m_previous;
};

// The order of the members matters. TMPDIR is redirected before the repository and the store
// exist, and as members are destroyed in reverse, the tab goes first and the private folder last.
struct PreviewFixture {
    PrivateTemporaryFolder temporary;
    test::TempRepo repo;
    StoreFixture fixture;
    std::unique_ptr<store::RepositoryStore> tab;

    // Returns void because ASSERT_TRUE can only be used in such a function.
    void open() {
        tab = fixture.makeStore();
        ASSERT_TRUE(store::testing::openAndSettle(*tab, repo.path()));
    }
    // Needs open() first, as it takes the dependencies from the tab.
    std::shared_ptr<FilePreviewStore> make(FilePreviewRequest request) const {
        return std::make_shared<FilePreviewStore>(std::move(request),
                                                  tab->filePreviewDependencies());
    }
    // A preview that has not been started is still in the metadata phase and so does not count as
    // ended. Deferred does count: nothing more happens there until the user asks for the content.
    static bool ended(const FilePreviewStore& preview) {
        return !preview.isRunning() && preview.phase() != Phase::metadata &&
               preview.phase() != Phase::loading;
    }
    static bool settle(const FilePreviewStore& preview) {
        return test::waitFor([&] { return ended(preview); });
    }
};

// Gives an empty string both for an empty copy and for no copy at all, so callers check for the
// ready phase first.
std::string loadedBytes(const FilePreviewStore& preview) {
    return preview.file() ? test::read_file(preview.file()->filePath().toStdString()) : "";
}

TEST(FilePreviewStore, LoadsTheRevisionTheIndexAndTheWorkingFile) {
    PreviewFixture setup;
    // Three lengths as well as three contents: a preview that reads the wrong place already shows
    // the wrong size.
    const std::string committed = randomBytes(3000, 1);
    const std::string staged = randomBytes(2500, 2);
    const std::string working = randomBytes(5, 3);
    setup.repo.commit_file("art/logo.png", committed, "logo");
    setup.repo.write("art/logo.png", staged);
    // Staging between the two writes is what sets the versions apart: 3000 bytes in the commit,
    // 2500 in the index, 5 on disk.
    setup.repo.git({"add", "art/logo.png"});
    setup.repo.write("art/logo.png", working);
    setup.open();

    struct Case {
        std::string revision;
        bool working;
        std::string expected;
    };
    const Case cases[] = {
        {"HEAD", false, setup.repo.git({"show", "HEAD:art/logo.png"})},
        {"", false, setup.repo.git({"show", ":art/logo.png"})},
        {"", true, setup.repo.read("art/logo.png")},
    };
    // Checks the expectations themselves: Git's output must have come through the helper byte for
    // byte before a preview is measured against it.
    ASSERT_EQ(cases[0].expected, committed);
    ASSERT_EQ(cases[1].expected, staged);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.revision + (each.working ? " working" : ""));
        const auto preview = setup.make(requestFor("art/logo.png", each.revision, each.working));
        EXPECT_EQ(preview->phase(), Phase::metadata);
        preview->start();
        // A second start while the first is under way must not disturb the load.
        preview->start();
        ASSERT_TRUE(PreviewFixture::settle(*preview));
        ASSERT_EQ(preview->phase(), Phase::ready) << preview->error().value_or("").toStdString();
        EXPECT_EQ(preview->metadata()->size, each.expected.size());
        EXPECT_EQ(loadedBytes(*preview), each.expected);
        // For the working file substr() may be asked for more than its 5 bytes and then gives what
        // there is, so the header of a short file is the whole file.
        EXPECT_EQ(*preview->header(), each.expected.substr(0, FilePreviewStore::headerBytes));
        // The copy keeps the file's own name but not its "art/" folder.
        EXPECT_EQ(fs::path(preview->file()->filePath().toStdString()).filename(), "logo.png");
        // A finished preview does not start again.
        preview->start();
        EXPECT_FALSE(preview->isRunning());
    }
}

TEST(FilePreviewStore, AbsentFilesAreMissingNotFailed) {
    PreviewFixture setup;
    setup.repo.commit_file("kept.png", "k", "kept");
    setup.repo.remove("kept.png");
    setup.open();
    const std::shared_ptr<FilePreviewStore> previews[] = {
        setup.make(requestFor("never.png", "HEAD", false)),
        setup.make(requestFor("never.png", "", false)),
        setup.make(requestFor("kept.png", "", true)),
        // Marked by the caller: not even asked for.
        setup.make(requestFor("kept.png", "HEAD", false, true)),
    };
    // All are started before any is waited for, so their loads may overlap.
    for (const auto& preview : previews) {
        preview->start();
    }
    for (const auto& preview : previews) {
        ASSERT_TRUE(PreviewFixture::settle(*preview));
        EXPECT_EQ(preview->phase(), Phase::missing)
            << preview->request().displayPath.toStdString() << ' '
            << preview->error().value_or("").toStdString();
        // A missing file carries no error, which is how it differs from a failed load.
        EXPECT_FALSE(preview->error());
    }
}

TEST(FilePreviewStore, AFileOverItsAutomaticLimitWaitsForTheUser) {
    PreviewFixture setup;
    setup.repo.commit_file("README", "x", "base");
    // The limit itself is still loaded automatically; one byte more is not. The content is no real
    // image, so these two are held to the image limit by their names.
    setup.repo.write("exact.png", std::string(automaticImageLimit, 'e'));
    setup.repo.write("over.png", std::string(automaticImageLimit + 1, 'o'));
    setup.repo.write("notes.txt", "words\n");
    setup.open();

    const auto exact = setup.make(requestFor("exact.png", "", true));
    const auto over = setup.make(requestFor("over.png", "", true));
    const auto notes = setup.make(requestFor("notes.txt", "", true));
    for (const auto& preview : {exact, over, notes}) {
        preview->start();
        ASSERT_TRUE(PreviewFixture::settle(*preview));
    }
    EXPECT_EQ(exact->phase(), Phase::ready);
    EXPECT_EQ(over->phase(), Phase::deferred);
    EXPECT_TRUE(over->isOverAutomaticLimit());
    EXPECT_FALSE(over->file());
    // A name no provider claims waits too, but not for its size.
    EXPECT_EQ(notes->phase(), Phase::deferred);
    EXPECT_FALSE(notes->isOverAutomaticLimit());

    over->loadContent();
    // The phase changes within the call, before control returns to the test.
    EXPECT_EQ(over->phase(), Phase::loading);
    ASSERT_TRUE(PreviewFixture::settle(*over));
    ASSERT_EQ(over->phase(), Phase::ready);
    // Without a file the size counts as 0, so the check fails instead of following a null pointer.
    EXPECT_EQ(over->file() ? fs::file_size(over->file()->filePath().toStdString()) : 0,
              automaticImageLimit + 1);
    notes->loadContent();
    ASSERT_TRUE(PreviewFixture::settle(*notes));
    EXPECT_EQ(*notes->header(), "words\n");

    // Asked before its size is known, the file loads as soon as it is; a cancel takes the ask
    // back.
    const auto early = setup.make(requestFor("over.png", "", true));
    early->start();
    // Nothing is waited for between the two calls, so the request arrives while the size is still
    // unknown. It has to be remembered, or this file would end as deferred like the one above.
    early->loadContent();
    EXPECT_TRUE(early->isContentRequested());
    ASSERT_TRUE(PreviewFixture::settle(*early));
    EXPECT_EQ(early->phase(), Phase::ready);
    const auto withdrawn = setup.make(requestFor("over.png", "", true));
    withdrawn->start();
    withdrawn->loadContent();
    withdrawn->cancelLoading();
    EXPECT_FALSE(withdrawn->isContentRequested());
}

TEST(FilePreviewStore, CancelAndCloseStopTheLoadAndRemoveTheCopy) {
    PreviewFixture setup;
    // Exactly at the limit, so the copy starts without loadContent() and is large for a test file.
    setup.repo.commit_file("big.png", std::string(automaticImageLimit, 'b'), "big");
    setup.open();
    const QString cancelled = text::LocalizedText::commitTreeCancelled();

    // Closed before it started: it never starts.
    const auto unstarted = setup.make(requestFor("big.png", "HEAD", false));
    unstarted->close();
    EXPECT_EQ(unstarted->phase(), Phase::failed);
    // Closing reports the same text as cancelling, although no load was running.
    EXPECT_EQ(unstarted->error(), cancelled);
    unstarted->start();
    unstarted->reload();
    EXPECT_FALSE(unstarted->isRunning());

    // Cancelled as its copy starts: the copy it was making goes away, and a reload starts over.
    const auto preview = setup.make(requestFor("big.png", "HEAD", false));
    bool cancelledOnce = false;
    const QMetaObject::Connection cancelling =
        QObject::connect(preview.get(), &FilePreviewStore::changed, [&] {
            if (preview->phase() == Phase::loading && !cancelledOnce) {
                // Set before the cancel, so that a change announced from within cancelLoading()
                // does not cancel a second time.
                cancelledOnce = true;
                preview->cancelLoading();
            }
        });
    preview->start();
    ASSERT_TRUE(test::waitFor([&] { return cancelledOnce; }));
    // The handler refers to local variables that are destroyed before the preview is, so it must
    // not stay connected.
    QObject::disconnect(cancelling);
    EXPECT_EQ(preview->phase(), Phase::failed);
    EXPECT_EQ(preview->error(), cancelled);
    EXPECT_FALSE(preview->isRunning());
    ASSERT_TRUE(test::waitFor([&] { return setup.temporary.copies() == 0; }));
    // Looked at again once the copy is gone: the ending of the cancelled work must not change the
    // phase.
    EXPECT_EQ(preview->phase(), Phase::failed);
    preview->reload();
    ASSERT_TRUE(PreviewFixture::settle(*preview));
    ASSERT_EQ(preview->phase(), Phase::ready);
    EXPECT_EQ(setup.temporary.copies(), 1);

    // Closing lets the copy go once nothing shows it any more.
    std::shared_ptr<PreviewFileLease> shown = preview->file();
    preview->close();
    EXPECT_FALSE(preview->file());
    EXPECT_EQ(preview->phase(), Phase::ready);
    EXPECT_EQ(setup.temporary.copies(), 1);
    shown.reset();
    EXPECT_EQ(setup.temporary.copies(), 0);
    // Closing is final: neither call may start work again, even though the phase still reads
    // ready.
    preview->reload();
    preview->loadContent();
    EXPECT_FALSE(preview->isRunning());
}

// A reload whose file is gone, or whose load fails, must not leave the earlier copy behind for a
// view to show or overlay.
TEST(FilePreviewStore, AReloadThatEndsWithoutAFileLetsTheOldCopyGo) {
    PreviewFixture setup;
    setup.repo.commit_file("pic.png", "first", "pic");
    setup.open();
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "deleted");
        // The first pass deletes the file, so the second needs it written again.
        setup.repo.write("pic.png", "first");
        const auto preview = setup.make(requestFor("pic.png", "", true));
        preview->start();
        ASSERT_TRUE(PreviewFixture::settle(*preview));
        ASSERT_EQ(preview->phase(), Phase::ready);
        // Also shows that the pass before left nothing behind; otherwise the counts below would
        // mean little.
        ASSERT_EQ(setup.temporary.copies(), 1);
        if (cancelled) {
            // Cancelled as the reload starts its copy, while the earlier copy is still held: a
            // cancel made only after reload() returns may find the whole reload done already.
            bool cancelledOnce = false;
            const QMetaObject::Connection cancelling =
                QObject::connect(preview.get(), &FilePreviewStore::changed, [&] {
                    if (preview->phase() == Phase::loading && !cancelledOnce) {
                        cancelledOnce = true;
                        // The earlier copy stays available while its replacement is being made,
                        // and is let go when the reload ends without one.
                        EXPECT_TRUE(preview->file());
                        preview->cancelLoading();
                    }
                });
            preview->reload();
            ASSERT_TRUE(test::waitFor([&] { return cancelledOnce; }));
            QObject::disconnect(cancelling);
            EXPECT_FALSE(preview->isRunning());
        } else {
            fs::remove(setup.repo.path() / "pic.png");
            preview->reload();
            ASSERT_TRUE(PreviewFixture::settle(*preview));
        }
        // Deletion and cancelling end in different phases; what matters here is that neither
        // leaves a file.
        EXPECT_TRUE(preview->phase() == Phase::missing || preview->phase() == Phase::failed);
        EXPECT_FALSE(preview->file());
        // A cancelled load's worker may still be writing the new copy; it removes it as it ends.
        EXPECT_TRUE(test::waitFor([&] { return setup.temporary.copies() == 0; }));
        preview->close();
    }
}

// One file of a mixed repository, of a kind its bytes say, in a version of its own.
std::string mixedContent(const std::string& kind, std::mt19937& generator) {
    // Gives a number from 0 to count - 1. The generator is passed by reference, so each draw moves
    // the caller's sequence on and later files differ.
    const auto pick = [&](int count) { return static_cast<int>(generator() % count); };
    if (kind == "png") {
        // Sides of 1 to 60 pixels. Zero is ruled out because an image without a side is null and
        // could not be saved.
        QImage image(1 + pick(60), 1 + pick(60), QImage::Format_RGB32);
        image.fill(QColor(pick(256), pick(256), pick(256)));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return buffer.data().toStdString();
    }
    if (kind == "pdf") {
        // Just enough to be recognised by its first bytes; it has no pages, as the copy is
        // compared and not drawn.
        return "%PDF-1.4\n% " + std::to_string(generator()) + "\n%%EOF\n";
    }
    if (kind == "zip") {
        // An empty archive: its end record alone, with a comment of its own.
        const std::string comment = std::to_string(generator());
        // After the signature and 16 zero bytes comes the comment's length in two bytes, low byte
        // first. A 32-bit number has at most 10 digits, so the high byte is always zero. For the
        // comment "12345" the bytes are 5 and 0, then the five digits, 27 bytes in all.
        return std::string("PK\x05\x06", 4) + std::string(16, '\0') +
               static_cast<char>(comment.size()) + '\0' + comment;
    }
    if (kind == "pointer") {
        // The letter is one of a to f, so the 64 characters form a valid hexadecimal digest.
        return "version https://git-lfs.github.com/spec/v1\noid sha256:" +
               std::string(64, static_cast<char>('a' + pick(6))) + "\nsize " +
               std::to_string(generator() % 100000) + "\n";
    }
    if (kind == "binary") {
        // The length is given because the literal would otherwise end at its zero byte and lose
        // it.
        std::string bytes("\x01\x02\x03\x00", 4);
        for (int index = 0, size = 10 + pick(3000); index < size; ++index) {
            bytes.push_back(static_cast<char>(generator() & 0xff));
        }
        return bytes;
    }
    if (kind == "empty") {
        return "";
    }
    static const char* const words[] = {
        "tree", "blob", "caf\xc3\xa9", "\xe2\x9c\x93", "index", "merge", "\xe6\x97\xa5\xe6\x9c\xac",
        "line"};
    std::string text;
    // From 1 to 400 words. The mixed line endings and the multi-byte words would betray any
    // conversion of the text on its way to the copy.
    for (int index = 0, count = 1 + pick(400); index < count; ++index) {
        text += words[pick(8)];
        text += pick(6) == 0 ? "\n" : (pick(9) == 0 ? "\r\n" : " ");
    }
    return text;
}

// Fifty paths of a mixed repository, chosen and filled from a seed, each with its own commit,
// index and working versions: every preview copy holds exactly the bytes git gives for its
// place, in a private folder while it is shown and gone once the store lets it go; and the kind
// that the bytes alone choose agrees with `file --mime-type`.
TEST(FilePreviewStore, CopiesEqualGitForFiftyRandomPathsOfAMixedRepository) {
    PreviewFixture setup;
    // A fixed seed, shared by the choice of paths and their content: adding or moving a draw
    // changes everything that follows it.
    std::mt19937 generator(6364);
    const auto pick = [&](int count) { return static_cast<int>(generator() % count); };
    const char* const kinds[] = {"png", "pdf", "zip", "pointer", "binary", "empty", "text"};
    const char* const folders[] = {"", "art/", "docs/deep/", "with space/", "\xc3\xbcn\xc3\xaf/"};
    const char* const extensions[] = {".png", ".pdf", ".zip", ".txt", ".bin", "", ".qqq"};
    struct MixedFile {
        std::string path;
        std::string kind;
        std::string committed;
        std::string staged;
        std::string working;
    };
    std::vector<MixedFile> files;
    for (int index = 0; index < 50; ++index) {
        MixedFile file;
        file.kind = kinds[pick(7)];
        // The index keeps paths unique. The extension is drawn apart from the kind, so a name may
        // claim something other than what the bytes are.
        file.path =
            std::string(folders[pick(5)]) + "file " + std::to_string(index) + extensions[pick(7)];
        file.committed = mixedContent(file.kind, generator);
        setup.repo.write(file.path, file.committed);
        files.push_back(std::move(file));
    }
    setup.repo.commit_all("mixed");
    for (MixedFile& file : files) {
        file.staged = file.committed;
        // About half the files get a new staged version and about a third a new working one. A
        // file that gets neither has the same bytes in all three places.
        if (pick(2) == 0) {
            file.staged = mixedContent(file.kind, generator);
            setup.repo.write(file.path, file.staged);
            setup.repo.git({"add", "--", file.path});
        }
        file.working = file.staged;
        if (pick(3) == 0) {
            file.working = mixedContent(file.kind, generator);
            setup.repo.write(file.path, file.working);
        }
    }
    setup.open();
    const FilePreviewRegistry registry = FilePreviewRegistry::standard();
    for (const MixedFile& file : files) {
        SCOPED_TRACE(file.path + " (" + file.kind + ")");
        struct Place {
            std::string revision;
            bool working;
            std::string expected;
        };
        const Place places[] = {
            {"HEAD", false, setup.repo.git({"cat-file", "blob", "HEAD:" + file.path})},
            {"", false, setup.repo.git({"show", ":" + file.path})},
            {"", true, setup.repo.read(file.path)},
        };
        // Ties Git's answers to what was written, so that a conversion by Git would show here and
        // not look like a fault of the preview.
        ASSERT_EQ(places[0].expected, file.committed);
        ASSERT_EQ(places[1].expected, file.staged);
        ASSERT_EQ(places[2].expected, file.working);
        for (const Place& place : places) {
            SCOPED_TRACE(place.working ? "working" : place.revision.empty() ? "index" : "HEAD");
            const auto preview = setup.make(requestFor(file.path, place.revision, place.working));
            preview->start();
            ASSERT_TRUE(PreviewFixture::settle(*preview));
            // Deferred is expected for names that no provider claims, and the content is then
            // asked for as a user would.
            if (preview->phase() == Phase::deferred) {
                preview->loadContent();
                ASSERT_TRUE(PreviewFixture::settle(*preview));
            }
            ASSERT_EQ(preview->phase(), Phase::ready)
                << preview->error().value_or("").toStdString();
            EXPECT_EQ(loadedBytes(*preview), place.expected);
            const fs::path folder = preview->file()->directory()->toStdString();
            // Compared for equality: the folder is open to its owner alone, and the copy can be
            // read and written by its owner alone.
            EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
            EXPECT_EQ(fs::status(preview->file()->filePath().toStdString()).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write);
            // Done for the committed version only, so the external program runs once for each
            // path.
            if (!place.working && !place.revision.empty()) {
                // What the bytes alone choose, under a name that claims nothing.
                const test::ProcessResult mime = test::run_process(
                    {"file", "--brief", "--mime-type", preview->file()->filePath().toStdString()});
                ASSERT_EQ(mime.exit_code, 0) << mime.err;
                const std::string type = mime.out.substr(0, mime.out.find('\n'));
                const QString chosen =
                    registry.provider(QStringLiteral("sample"), *preview->header()).id;
                if (chosen == u"image") {
                    EXPECT_TRUE(type.starts_with("image/")) << type;
                } else if (chosen == u"pdf") {
                    EXPECT_EQ(type, "application/pdf");
                } else if (chosen == u"zip") {
                    EXPECT_EQ(type, "application/zip");
                } else if (chosen == u"text") {
                    // An empty file has no bytes to judge by; the external program gives it a type
                    // of its own, which goes with the text provider.
                    EXPECT_TRUE(type.starts_with("text/") || type == "inode/x-empty") << type;
                } else {
                    EXPECT_EQ(type, "application/octet-stream");
                }
            }
            preview->close();
            // Checked without waiting, since nothing else holds the copy. The next place then
            // starts from an empty count.
            EXPECT_EQ(setup.temporary.copies(), 0);
        }
    }
}

TEST(FilePreviewStore, WithoutAnOpenRepositoryItFails) {
    PrivateTemporaryFolder temporary;
    StoreFixture fixture;
    // The tab is made but never opened, so the dependencies exist without a repository behind
    // them. PreviewFixture is not set up here, and its settle() is static for that reason of use.
    auto tab = fixture.makeStore();
    const auto preview = std::make_shared<FilePreviewStore>(requestFor("a.png", "HEAD", false),
                                                            tab->filePreviewDependencies());
    preview->start();
    ASSERT_TRUE(PreviewFixture::settle(*preview));
    EXPECT_EQ(preview->phase(), Phase::failed);
    // The failure must name its cause and not pass for a missing file.
    EXPECT_EQ(preview->error(), text::LocalizedText::errorRepositoryNotOpen());
}

}  // namespace
}  // namespace corvane::previews
