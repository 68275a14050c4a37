/*
 * Drives a real repository window over a temporary Git repository and checks what the diff pane
 * and the revision comparison show for pictures, text, archives, PDFs and other binary files.
 * Helpers at the top build sample bytes in memory, and external tools count an archive's entries
 * and a document's pages, so those expectations do not come from the previews under test. Each
 * fixture test commits and writes its files, opens the window, then selects rows with mouse clicks
 * and polls until store and pane have settled. Preview copies are looked for on disk under a
 * private TMPDIR, set before the window exists and restored after it is gone.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "client/preview_source.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "store/revision_comparison_store.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "views/comparison/comparison_files_table.h"
#include "views/comparison/revision_comparison_view.h"
#include "views/comparison/revision_object_pane.h"
#include "views/diff/diff_pane.h"
#include "views/previews/archive_preview_view.h"
#include "views/previews/file_preview_pane.h"
#include "views/previews/image_preview_view.h"
#include "views/previews/pdf_preview_view.h"
#include "views/previews/preview_placeholder.h"
#include "views/previews/preview_text_file.h"
#include "views/previews/system_file_preview.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

namespace fs = std::filesystem;
using store::ChangeArea;

// Encodes in memory, so a caller can hand the same kind of bytes to a commit or to the working
// tree. Giving two versions different sizes lets a test tell the sides apart by decoded size
// alone.
std::string workingFilePng(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer has no file name whose suffix could select an encoder, so the format is named.
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Support for a format can depend on the Qt image plugins installed, so a failed write is reported
// with the format and the writer's own message. The check does not stop the test; the bytes
// written so far are still returned.
std::string kindEncoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes.toStdString();
}

// The JPEG with an EXIF segment that holds only its orientation, right after its start.
std::string kindTurnedJpeg(const std::string& jpeg, int orientation) {
    // The explicit lengths matter: the literals contain zero bytes, and building a string from the
    // bare literal would stop at the first one. The orientation takes one byte between the two
    // constant parts, so the block is 19 + 1 + 6 = 26 bytes.
    const std::string tiff = std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) +
                             static_cast<char>(orientation) + std::string(6, '\0');
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker before it. Here 6 + 26 =
    // 32 payload bytes give 34, written high byte first as 0x00 0x22.
    const std::size_t length = payload.size() + 2;
    // The first two bytes are the JPEG's start marker and have to stay in front; the new segment
    // goes between them and the rest, which is copied unchanged.
    return jpeg.substr(0, 2) + "\xff\xe1" + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xff) + payload + jpeg.substr(2);
}

// Draws a different text on each page and returns the finished document. At 72 dots per inch one
// unit is one point, so the text rectangle lies well inside an A5 page of about 420 by 595 points.
std::string kindPdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Page size and resolution are set before the painter begins, because the first page takes its
    // geometry from them.
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The painter has already opened the first page, so a new one is needed from the second
        // on. Without the condition, three pages would become four with a blank one in front.
        if (page > 1) {
            writer.newPage();
        }
        painter.drawText(QRect(20, 20, 300, 60), Qt::AlignLeft,
                         QStringLiteral("Page %1").arg(page));
    }
    // Ending the painter writes the closing part of the PDF into the buffer. Left to the painter's
    // destructor, that would happen only after the return value had been copied from incomplete
    // bytes.
    painter.end();
    return bytes.toStdString();
}

// Reads the number after the "Pages:" label, which is six characters long; stoi skips the padding
// spaces. Output without the label gives -1, which no real page count can equal.
int kindPdfinfoPages(const fs::path& file) {
    const test::ProcessResult info = test::run_process({"pdfinfo", file.string()});
    const std::size_t at = info.out.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.out.substr(at + 6));
}

int kindZipinfoEntries(const fs::path& file) {
    const std::string names = test::run_process({"zipinfo", "-1", file.string()}).out;
    return static_cast<int>(std::count(names.begin(), names.end(), '\n'));
}

// What a preview of one kind of file shows once it is loaded.
enum class ShownKind { image, text, archive, pdf, system };

// One file and what its preview has to show. The bytes are written to the repository as they are,
// and for text they are also the expected content. The picture size and the count are read only
// for the kinds that have them; other samples leave the defaults.
struct KindSample {
    std::string name;
    std::string bytes;
    // Follows the content, not the name: pointer.png below is expected as text.
    ShownKind kind;
    // A picture's decoded size; an archive's entries or a document's pages.
    QSize picture;
    int count = 0;
};

// Waits for one pane to settle, loads it as the user does when it waits, and checks that it
// shows the sample in the view of its kind.
void expectPaneShows(FilePreviewPane& pane, const KindSample& sample) {
    SCOPED_TRACE(sample.name);
    // A deferred pane counts as ended too, since it waits for the user and not for work. The store
    // is fetched again on each poll because the pane can replace it, and a pane without one yet
    // reports the metadata phase, so it has not ended.
    const auto ended = [&] {
        const auto phase =
            pane.store() ? pane.store()->phase() : previews::FilePreviewStore::Phase::metadata;
        return pane.store() && !pane.store()->isRunning() &&
               phase != previews::FilePreviewStore::Phase::metadata &&
               phase != previews::FilePreviewStore::Phase::loading;
    };
    // A failed ASSERT returns from this helper only, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(test::waitFor(ended));
    if (pane.shownPage() == pane.deferredPage()) {
        QTest::mouseClick(pane.loadButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor(ended));
    }
    // On failure the message carries the store's error, if there is one, since the wrong page
    // alone would not tell why loading ended.
    ASSERT_EQ(pane.shownPage(), pane.readyPage())
        << (pane.store()->error() ? pane.store()->error()->toStdString() : std::string());
    ASSERT_TRUE(test::waitFor([&] { return pane.isShowingFile(); }));
    switch (sample.kind) {
        case ShownKind::image:
            ASSERT_NE(pane.imageView(), nullptr);
            ASSERT_TRUE(pane.imageView()->isShowingImage());
            // The decoded size shows whether the orientation was applied: a stored 80 by 40
            // picture turned by a quarter has to arrive as 40 by 80.
            EXPECT_EQ(pane.imageCanvas()->image().size(), sample.picture);
            break;
        case ShownKind::text:
            ASSERT_NE(pane.textFile(), nullptr);
            // Waiting processes events, which may change what the pane holds, so the condition
            // tests the pointer again before using it. The archive and PDF cases do the same.
            ASSERT_TRUE(
                test::waitFor([&] { return pane.textFile() && pane.textFile()->isSettled(); }));
            ASSERT_TRUE(pane.textFile()->text());
            EXPECT_EQ(pane.textFile()->text()->toStdString(), sample.bytes);
            break;
        case ShownKind::archive:
            ASSERT_NE(pane.archiveView(), nullptr);
            ASSERT_TRUE(test::waitFor(
                [&] { return pane.archiveView() && pane.archiveView()->isSettled(); }));
            EXPECT_EQ(static_cast<int>(pane.archiveView()->model()->entries().size()),
                      sample.count);
            break;
        case ShownKind::pdf:
            ASSERT_NE(pane.pdfView(), nullptr);
            ASSERT_TRUE(
                test::waitFor([&] { return pane.pdfView() && pane.pdfView()->isLoaded(); }));
            EXPECT_EQ(pane.pdfView()->pageCount(), sample.count);
            break;
        case ShownKind::system:
            ASSERT_NE(pane.systemPreview(), nullptr);
            // Only the presence of a type name is checked, so the test does not depend on its
            // wording.
            EXPECT_FALSE(pane.systemPreview()->typeLabel()->text().isEmpty());
            break;
    }
}

// The working diff pane on a real window: a changed picture shows its before and after
// previews, and every preview copy is gone from disk once the selection has moved on.
class WorkingFilePreview : public ::testing::Test {
  protected:
    test::TempDir temporary{"corvane-working-previews"};
    // Member initialisers run before the constructor body, so this reads TMPDIR as it was before
    // the override.
    QByteArray previousTemporary = qgetenv("TMPDIR");
    test::TempRepo repo;
    // Null until open() has run; store(), pane(), settled() and clickChange() dereference it
    // without checking, so a test calls open() first.
    std::unique_ptr<windows::RepositoryWindow> window;

    WorkingFilePreview() {
        qputenv("TMPDIR", QByteArray::fromStdString(temporary.path().string()));
    }
    ~WorkingFilePreview() override {
        // Members are destroyed only after this body. Without the explicit reset the window would
        // shut down with TMPDIR already restored, and its last work on preview copies could look
        // in another folder.
        window.reset();
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so
        // both end up unset.
        if (previousTemporary.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", previousTemporary);
        }
    }
    void open() {
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1400, 900);
        window->show();
        ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    }
    store::RepositoryStore& store() { return window->store(); }
    DiffPane& pane() { return *window->content().diffPane(); }
    // True when a snapshot exists and nothing is opening, mutating, refreshing or loading a diff.
    // Each flag covers a different kind of background work, so a single one would let a test read
    // a half-updated window.
    bool settled() {
        const auto& s = window->store();
        return s.snapshot() != nullptr && !s.isOpening() && !s.isMutating() &&
               !s.isRefreshInFlight() && !s.isLoadingDiff();
    }
    void clickChange(const std::string& path, ChangeArea area) {
        // The area picks the list to search. Stepping with indexBelow follows the rows as the view
        // displays them, from the first one down.
        FileStatusTableView& list = *window->content().fileStatusPage()->listView(area);
        for (QModelIndex index = list.model()->index(0, 0); index.isValid();
             index = list.indexBelow(index)) {
            if (index.data(FileStatusTableView::displayPathRole).toString().toStdString() == path) {
                // The row's rectangle is in viewport coordinates, so a row outside the visible
                // part has to be scrolled in before its centre can be clicked.
                list.scrollTo(index);
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                                  list.visualRect(index).center());
                // Settled alone could still describe the previous selection, so the wait also
                // requires the store's selected path to be the one clicked.
                ASSERT_TRUE(test::waitFor([&] {
                    return settled() && store().selectedItem() &&
                           store().selectedItem()->change->displayPath == path;
                }));
                return;
            }
        }
        FAIL() << "no row shows " << path;
    }
    // Finds preview folders by name prefix, directly inside the private temporary folder. An empty
    // result is how the tests establish that no copy is left.
    std::vector<fs::path> leases() const {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(client::privateTemporaryFolder())) {
            if (entry.path().filename().string().starts_with("Corvane-preview-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    // The files of the preview folders, by their contents.
    std::vector<std::string> leaseContents() const {
        std::vector<std::string> contents;
        for (const fs::path& lease : leases()) {
            for (const fs::directory_entry& file : fs::directory_iterator(lease)) {
                // Permissions are checked while the contents are collected: the folder must be
                // open to its owner alone (0700) and each file readable and writable by its owner
                // alone (0600).
                EXPECT_EQ(fs::status(lease).permissions(), fs::perms::owner_all);
                EXPECT_EQ(fs::status(file.path()).permissions(),
                          fs::perms::owner_read | fs::perms::owner_write);
                contents.push_back(test::read_file(file.path()));
            }
        }
        // Directory iteration has no defined order, so the contents are sorted; a caller expecting
        // more than one copy sorts its own list too.
        std::sort(contents.begin(), contents.end());
        return contents;
    }
};

TEST_F(WorkingFilePreview, APictureShowsBeforeAndAfterAndNoCopyOutlivesTheSelection) {
    repo.commit_file("logo.png", workingFilePng({40, 30}, QColor(200, 40, 40)), "logo");
    repo.commit_file("notes.txt", "one\n", "notes");
    // The length is given because the first byte is zero, and the bare literal would make an empty
    // string. That zero byte is also what makes Git treat the file as binary.
    repo.commit_file("blob.bin", std::string("\0\1\2\3", 4), "blob");
    repo.write("logo.png", workingFilePng({60, 50}, QColor(40, 80, 200)));
    repo.write("notes.txt", "one\ntwo\n");
    repo.write("new.png", workingFilePng({20, 20}, QColor(40, 160, 60)));
    repo.write("blob.bin", std::string("\0\1\2\4", 4));
    open();

    clickChange("logo.png", ChangeArea::unstaged);
    // The reference is kept for the whole test, and later steps compare its address with the
    // current widget to tell whether the pair or something else is on show.
    FilePreviewPairView& pair = *pane().previewPair();
    ASSERT_EQ(pane().content()->currentWidget(), &pair);
    ASSERT_TRUE(test::waitFor(
        [&] { return pair.side(true)->isShowingFile() && pair.side(false)->isShowingFile(); }));
    // side(true) is the version before the change and side(false) the one after, so the committed
    // 40 by 30 picture and the new 60 by 50 one must not be swapped.
    EXPECT_EQ(pair.side(true)->imageCanvas()->image().size(), QSize(40, 30));
    EXPECT_EQ(pair.side(false)->imageCanvas()->image().size(), QSize(60, 50));
    EXPECT_TRUE(pair.comparisonBar()->isVisible());
    // The copies are the index's picture and the working file's.
    std::vector<std::string> expected = {repo.git({"show", ":logo.png"}), repo.read("logo.png")};
    std::sort(expected.begin(), expected.end());
    // Comparing the whole list also rules out a surplus copy, not just a missing one.
    EXPECT_EQ(leaseContents(), expected);
    test::saveScreenshot(*window, "working_file_preview_pair");

    // The overlay is the tab's choice: the store holds it.
    QTest::mouseClick(pair.overlayButton(), Qt::LeftButton);
    EXPECT_EQ(store().imageComparisonMode(), store::ImageComparisonMode::overlay);
    ASSERT_NE(pair.overlay(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return pair.overlay()->isShowingImage(); }));
    test::saveScreenshot(*window, "working_file_preview_overlay");
    QTest::mouseClick(pair.sideBySideButton(), Qt::LeftButton);
    EXPECT_EQ(store().imageComparisonMode(), store::ImageComparisonMode::sideBySide);

    // A text change: the diff shows and no preview copy is left.
    clickChange("notes.txt", ChangeArea::unstaged);
    EXPECT_NE(pane().content()->currentWidget(), &pair);
    // Polled, because the copies may be removed a little after the new selection has settled.
    EXPECT_TRUE(test::waitFor([&] { return leases().empty(); }));

    // An added picture has no before side.
    clickChange("new.png", ChangeArea::unstaged);
    ASSERT_EQ(pane().content()->currentWidget(), &pair);
    ASSERT_TRUE(test::waitFor([&] {
        return pair.side(true)->shownPage() == pair.side(true)->missingPage() &&
               pair.side(false)->isShowingFile();
    }));
    // A missing side has nothing to copy, so exactly one file is expected instead of two.
    EXPECT_EQ(leaseContents(), std::vector<std::string>{repo.read("new.png")});

    // A binary without a preview kind offers Preview in its summary; pressing it shows the pair.
    clickChange("blob.bin", ChangeArea::unstaged);
    ASSERT_TRUE(test::waitFor([&] { return leases().empty(); }));
    ASSERT_TRUE(test::waitFor([&] { return pane().previewButton()->isVisible(); }));
    QTest::mouseClick(pane().previewButton(), Qt::LeftButton);
    ASSERT_EQ(pane().content()->currentWidget(), &pair);
    // Pressing Preview brings up the pair, yet both sides still wait for their own load button.
    // The check below holds that waiting side to having no copy on disk.
    ASSERT_TRUE(test::waitFor([&] {
        return pair.side(true)->shownPage() == pair.side(true)->deferredPage() &&
               pair.side(false)->shownPage() == pair.side(false)->deferredPage();
    }));
    test::saveScreenshot(*window, "working_file_preview_deferred");
    EXPECT_TRUE(leases().empty());
}

// A file the user chose to load stays loaded when the working tree changes around it: the
// refresh builds the previews again and loads that side again by itself.
TEST_F(WorkingFilePreview, AFileTheUserLoadedStaysLoadedThroughARefresh) {
    repo.commit_file("data.qqq", std::string("\0\1\2\3", 4), "data");
    repo.write("data.qqq", std::string("\0\1\2\4", 4));
    open();

    clickChange("data.qqq", ChangeArea::unstaged);
    ASSERT_TRUE(test::waitFor([&] { return pane().previewButton()->isVisible(); }));
    QTest::mouseClick(pane().previewButton(), Qt::LeftButton);
    FilePreviewPairView& pair = *pane().previewPair();
    FilePreviewPane& after = *pair.side(false);
    ASSERT_TRUE(test::waitFor([&] { return after.shownPage() == after.deferredPage(); }));
    QTest::mouseClick(after.loadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return after.isShowingFile(); }));
    // Holding this pointer keeps the old store alive, so a new store cannot be given the same
    // address. The inequality below therefore proves that the store was replaced.
    const std::shared_ptr<previews::FilePreviewStore> loaded = after.store();

    // Another file changes in the working tree, as when an editor saves it.
    repo.write("other.txt", "new\n");
    ASSERT_TRUE(test::waitFor([&] { return after.store() != loaded && settled(); }));
    // No second click is made on the load button, so the file can only show again if the pane
    // carried the earlier choice over to the new store.
    ASSERT_TRUE(test::waitFor([&] { return after.isShowingFile(); }));
    EXPECT_EQ(after.shownPage(), after.readyPage());
    // The side the user did not ask for waits again.
    EXPECT_TRUE(test::waitFor(
        [&] { return pair.side(true)->shownPage() == pair.side(true)->deferredPage(); }));
    test::saveScreenshot(*window, "working_file_preview_after_refresh");
}

// Every kind of file as the user reaches it: chosen in the status page, a changed text shows its
// diff and the other kinds their preview in the diff pane (a file no kind claims by name behind
// the summary's Preview); chosen among a revision comparison's objects, the same files show the
// same views from the commit.
TEST_F(WorkingFilePreview, EachKindShowsItsViewInTheStatusPageAndTheComparison) {
    // Kept apart from the repository, so the folder being zipped and the intermediate files do not
    // turn up as changes in the status page.
    const test::TempDir scratch("corvane-kinds");
    // Width and height differ on purpose: a quarter turn of a square picture would leave its size
    // the same.
    QImage stored(80, 40, QImage::Format_RGB32);
    stored.fill(QColor(30, 140, 200));
    const std::string jpeg = kindEncoded(stored, "jpeg");
    std::vector<KindSample> samples;
    // EXIF orientations 5 to 8 swap width and height, and 1 to 4 keep them. So orientation 3 is
    // expected as 80 by 40 and orientation 6 as 40 by 80.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        samples.push_back({"turned-" + std::to_string(orientation) + ".jpg",
                           kindTurnedJpeg(jpeg, orientation), ShownKind::image,
                           orientation > 4 ? QSize(40, 80) : QSize(80, 40)});
    }
    samples.push_back({"picture.webp", kindEncoded(stored, "webp"), ShownKind::image, {80, 40}});
    const fs::path zipped = scratch.path() / "zip";
    fs::create_directories(zipped / "docs");
    test::write_file(zipped / "docs" / "guide.md", "guide\n");
    test::write_file(zipped / "readme.txt", "read me\n");
    // Run inside the folder so that entry names are relative to it, with the archive written one
    // level up so that it does not become part of its own input.
    ASSERT_EQ(
        test::run_process({"zip", "-r", "-q", "../assets.zip", "."}, {.cwd = zipped}).exit_code, 0);
    samples.push_back({"assets.zip",
                       test::read_file(scratch.path() / "assets.zip"),
                       ShownKind::archive,
                       {},
                       kindZipinfoEntries(scratch.path() / "assets.zip")});
    // A Git LFS pointer under a picture's name: the bytes are plain text, so the text view has to
    // show them and no image is decoded.
    samples.push_back({"pointer.png",
                       "version https://git-lfs.github.com/spec/v1\noid sha256:"
                       "4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
                       "size 12345\n",
                       ShownKind::text});
    const std::string pdf = kindPdf(3);
    test::write_file(scratch.path() / "manual.pdf", pdf);
    samples.push_back(
        {"manual.pdf", pdf, ShownKind::pdf, {}, kindPdfinfoPages(scratch.path() / "manual.pdf")});
    // Ties the external count to the three pages requested, so a pdfinfo that fails and yields -1
    // stops the test here and not later in the preview checks.
    ASSERT_EQ(samples.back().count, 3);
    // The literal is split after \x7f because E is a hexadecimal digit and would be read as part
    // of the escape. The nine bytes are 1 + 3 + 5.
    samples.push_back({"tool.bin",
                       std::string("\x7f"
                                   "ELF\0\0\0\x01\x02",
                                   9),
                       ShownKind::system});
    samples.push_back({"data.qqq", std::string("\0\1\2\3", 4), ShownKind::system});
    const std::string source = "int main() {\n    return 0;\n}\n";
    const std::string changedSource = "int main() {\n    return 1;\n}\n";
    std::string large;
    // Whole lines are added until the size is reached, then the text is cut to exactly 2 ×
    // 1,048,576 + 1 bytes, one more than 2 MiB. The last line may therefore be incomplete.
    for (int line = 0; large.size() < 2'097'153; ++line) {
        large += "line " + std::to_string(line) + "\n";
    }
    large.resize(2'097'153);

    // The commit before has the first source; the commit after every kind in "c/"; the working
    // tree changes the source and adds every kind at the top.
    repo.write("main.cpp", source);
    repo.write("c/main.cpp", source);
    repo.commit_all("base");
    repo.write("c/main.cpp", changedSource);
    repo.write("c/large.txt", large);
    for (const KindSample& sample : samples) {
        repo.write("c/" + sample.name, sample.bytes);
    }
    repo.commit_all("kinds");
    repo.write("main.cpp", changedSource);
    repo.write("large.txt", large);
    for (const KindSample& sample : samples) {
        repo.write(sample.name, sample.bytes);
    }
    open();

    FilePreviewPairView& pair = *pane().previewPair();
    for (const char* name : {"main.cpp", "large.txt"}) {
        SCOPED_TRACE(name);
        clickChange(name, ChangeArea::unstaged);
        EXPECT_NE(pane().content()->currentWidget(), &pair);
        EXPECT_FALSE(store().diffDocument().hunks.empty());
    }
    for (const KindSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        clickChange(sample.name, ChangeArea::unstaged);
        // Kinds recognised by name open the pair at once; for the others the summary's button has
        // to be pressed first.
        if (pane().content()->currentWidget() != &pair) {
            ASSERT_TRUE(test::waitFor([&] { return pane().previewButton()->isVisible(); }));
            QTest::mouseClick(pane().previewButton(), Qt::LeftButton);
        }
        ASSERT_EQ(pane().content()->currentWidget(), &pair);
        // Added: there is nothing before it.
        ASSERT_TRUE(test::waitFor(
            [&] { return pair.side(true)->shownPage() == pair.side(true)->missingPage(); }));
        // Only a picture is missing as an image; anything else is a file. A missing file has
        // nothing but its name to go by, so the pointer named as a picture counts as one.
        const bool picture = sample.kind == ShownKind::image || sample.name == "pointer.png";
        EXPECT_EQ(static_cast<PreviewPlaceholder*>(pair.side(true)->missingPage())->title()->text(),
                  picture ? text::LocalizedText::diffImageMissing()
                          : text::LocalizedText::filePreviewMissing());
        ASSERT_NO_FATAL_FAILURE(expectPaneShows(*pair.side(false), sample));
        if (sample.name == "turned-6.jpg" || sample.name == "assets.zip" ||
            sample.name == "manual.pdf" || sample.name == "tool.bin") {
            test::saveScreenshot(
                *window, "working_file_preview_" + sample.name.substr(0, sample.name.find('.')));
        }
    }

    // A text file's diff holds no copy: every copy the previews made is gone.
    clickChange("main.cpp", ChangeArea::unstaged);
    EXPECT_TRUE(test::waitFor([&] { return leases().empty(); }));

    QAction* compare = window->menus().action(shell::RepositoryMenus::Command::compareRevisions);
    ASSERT_TRUE(test::waitFor([&] { return compare->isEnabled(); }));
    compare->trigger();
    RevisionComparisonView* sheet = nullptr;
    // Looks the visible sheet up afresh on every poll and stores it in the outer variable,
    // starting from null so that a sheet since hidden is not kept. It returns the result instead
    // of asserting, so it can be reused after each action below.
    const auto comparisonSettled = [&] {
        return test::waitFor([&] {
            sheet = nullptr;
            for (auto* view : window->findChildren<RevisionComparisonView*>()) {
                if (view->isVisible()) {
                    sheet = view;
                }
            }
            return sheet != nullptr && !sheet->store().isLoading() &&
                   !sheet->store().isLoadingContent() && sheet->shownBody() != nullptr;
        });
    };
    ASSERT_TRUE(comparisonSettled());
    // The mode buttons are reached through their container's object name, and index 1 is the
    // second of them. The object panes and the files table are read only after this switch has
    // settled.
    sheet->findChild<QWidget*>(u"revisionComparison.mode"_qs)
        ->findChildren<QPushButton*>()
        .at(1)
        ->click();
    ASSERT_TRUE(comparisonSettled());
    ComparisonFilesTable& table = *sheet->filesTable();
    // Column 1 holds the path. A missing row is recorded with ADD_FAILURE and false, since FAIL
    // returns no value and cannot be used in a lambda that returns bool.
    const auto chooseRow = [&](const std::string& path) {
        for (int row = 0; row < table.model()->rowCount(); ++row) {
            const QModelIndex index = table.model()->index(row, 1);
            if (index.data().toString().toStdString() == path) {
                table.scrollTo(index);
                QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                                  table.visualRect(index).center());
                return comparisonSettled();
            }
        }
        ADD_FAILURE() << "no row shows " << path;
        return false;
    };
    ASSERT_TRUE(chooseRow("c/main.cpp"));
    EXPECT_EQ(sheet->objectPane(true)->shownText().toStdString(), source);
    EXPECT_EQ(sheet->objectPane(false)->shownText().toStdString(), changedSource);
    ASSERT_TRUE(chooseRow("c/large.txt"));
    // A prefix is accepted, so the pane may show only the beginning of a text this long.
    EXPECT_TRUE(large.starts_with(sheet->objectPane(false)->shownText().toStdString()));
    for (const KindSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(chooseRow("c/" + sample.name));
        // Fetched again for each row, because waiting for the comparison to settle assigns the
        // sheet anew.
        FilePreviewPairView& objects = *sheet->previewPair();
        if (sheet->shownContent() != &objects) {
            // Bytes that are neither text nor a kind of their own: the object panes say so.
            EXPECT_EQ(sample.kind, ShownKind::system);
            EXPECT_FALSE(sheet->objectPane(false)->shownText().isEmpty());
            continue;
        }
        ASSERT_TRUE(test::waitFor(
            [&] { return objects.side(true)->shownPage() == objects.side(true)->missingPage(); }));
        ASSERT_NO_FATAL_FAILURE(expectPaneShows(*objects.side(false), sample));
    }
    // Closing the comparison lets its copies go.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return leases().empty(); }));
}

}  // namespace
}  // namespace corvane::views
