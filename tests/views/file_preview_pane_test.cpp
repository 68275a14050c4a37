#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "client/readers.h"
#include "previews/file_preview_store.h"
#include "store/diff_projection.h"
#include "store/store_testing.h"
#include "support/pdf_documents.h"
#include "support/proc_scan.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/previews/archive_preview_view.h"
#include "views/previews/file_preview_pane.h"
#include "views/previews/image_preview_view.h"
#include "views/previews/pdf_preview_view.h"
#include "views/previews/preview_placeholder.h"
#include "views/previews/preview_text_file.h"
#include "views/previews/preview_zoom.h"
#include "views/previews/system_file_preview.h"

namespace corvane::views {
namespace {

namespace fs = std::filesystem;
using previews::FilePreviewRequest;
using previews::FilePreviewStore;
using Phase = FilePreviewStore::Phase;

// Preview copies go to the private folder under TMPDIR: each test looks at a folder of its own.
class OwnTemporaryFolder {
  public:
    OwnTemporaryFolder() : m_previous(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QByteArray::fromStdString(m_folder.path().string()));
    }
    ~OwnTemporaryFolder() {
        if (m_previous.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_previous);
        }
    }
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

  private:
    test::TempDir m_folder{"corvane-pane"};
    QByteArray m_previous;
};

std::string pngOf(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::uint32_t crc32Of(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffU;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A small PNG whose header claims 20000 × 20000 pixels: decoding it as claimed would take
// gigabytes.
std::string pngBomb() {
    const std::string header =
        "IHDR" + bigEndian(20000) + bigEndian(20000) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string data = "IDAT" + std::string(48'000, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header +
           bigEndian(crc32Of(header)) + bigEndian(48'000) + data + bigEndian(crc32Of(data));
}

// What a code view shows, put back together: each row's text and its own line ending.
QString shownCodeText(const DiffCodeView& view) {
    QString text;
    const store::DiffCodeProjection& projection = view.projection();
    for (const store::DiffProjectionRow& row : projection.rows()) {
        text += QStringView(projection.text()).mid(row.range().location, row.range().length - 1);
        text += store::lineEndingText(row.ending());
    }
    return text;
}

struct PaneFixture {
    OwnTemporaryFolder temporary;
    test::TempRepo repo;
    store::testing::StoreFixture fixture;
    std::unique_ptr<store::RepositoryStore> tab;
    std::unique_ptr<FilePreviewPane> pane;
    std::shared_ptr<FilePreviewStore> current;

    void open() {
        tab = fixture.makeStore();
        ASSERT_TRUE(store::testing::openAndSettle(*tab, repo.path()));
        pane = std::make_unique<FilePreviewPane>();
        pane->resize(700, 500);
        pane->show();
    }
    std::shared_ptr<FilePreviewStore> show(const std::string& path, const std::string& revision,
                                           bool working) {
        auto preview = std::make_shared<FilePreviewStore>(
            FilePreviewRequest{std::vector<std::uint8_t>(path.begin(), path.end()),
                               QString::fromStdString(path), revision, working, false},
            tab->filePreviewDependencies());
        pane->setStore(preview);
        // As a store's owner does when its selection moves on.
        if (current) {
            current->close();
        }
        current = preview;
        return preview;
    }
    bool settled() const {
        return test::waitFor([&] {
            const Phase phase = pane->store()->phase();
            return !pane->store()->isRunning() && phase != Phase::metadata &&
                   phase != Phase::loading;
        });
    }
    // Loads a file that waits for the user, as the user does.
    void pressPreview() const {
        ASSERT_EQ(pane->shownPage(), pane->deferredPage());
        QTest::mouseClick(pane->loadButton(), Qt::LeftButton);
        ASSERT_TRUE(settled());
    }
};

// Text files: the first 2 MiB with the truncation bar, Load More in three steps up to 10 MiB,
// and a 4-byte character cut at the limit dropped rather than shown garbled.
TEST(FilePreviewPane, ShowsTextUpToItsLimitAndLoadsMoreOnRequest) {
    PaneFixture setup;
    const std::string emoji = "\xf0\x9f\x98\x80";
    const std::string cut = std::string(2'097'150, 'c') + emoji + "tail\n";
    setup.repo.commit_file("exact.txt", std::string(2'097'152, 'e'), "exact");
    setup.repo.commit_file("over.txt", std::string(2'097'153, 'o'), "over");
    setup.repo.commit_file("cut.txt", cut, "cut");
    setup.repo.commit_file("huge.log", std::string(10'485'761, 'h'), "huge");
    setup.open();
    struct Case {
        const char* path;
        std::size_t shown;
        bool truncated;
    };
    for (const Case& each : {Case{"exact.txt", 2'097'152, false}, Case{"over.txt", 2'097'152, true},
                             Case{"cut.txt", 2'097'150, true}, Case{"huge.log", 2'097'152, true}}) {
        SCOPED_TRACE(each.path);
        setup.show(each.path, "HEAD", false);
        ASSERT_TRUE(setup.settled());
        // Text waits for the user: it has no automatic limit.
        ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
        ASSERT_EQ(setup.pane->shownPage(), setup.pane->readyPage());
        PreviewTextFile* text = setup.pane->textFile();
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return text->isSettled(); }));
        ASSERT_TRUE(text->text());
        EXPECT_EQ(static_cast<std::size_t>(text->text()->size()), each.shown);
        EXPECT_FALSE(text->text()->contains(QChar::ReplacementCharacter));
        EXPECT_EQ(shownCodeText(*text->textView()), *text->text());
        EXPECT_EQ(text->truncationBar()->isVisible(), each.truncated);
        EXPECT_EQ(text->loadMoreButton()->isVisible(), each.truncated);
    }

    // The cut character comes whole once more is read.
    setup.show("cut.txt", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    PreviewTextFile* text = setup.pane->textFile();
    ASSERT_TRUE(test::waitFor([&] { return text->isSettled(); }));
    QTest::mouseClick(text->loadMoreButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return text->isSettled(); }));
    EXPECT_EQ(text->text()->toStdString(), cut);
    EXPECT_FALSE(text->truncationBar()->isVisible());

    // Three presses reach 10 MiB; past it the bar stays without a button.
    setup.show("huge.log", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    text = setup.pane->textFile();
    ASSERT_TRUE(test::waitFor([&] { return text->isSettled(); }));
    for (const std::int64_t limit : {4'194'304, 8'388'608, 10'485'760}) {
        const QString before = *text->text();
        QTest::mouseClick(text->loadMoreButton(), Qt::LeftButton);
        EXPECT_EQ(text->limit(), limit);
        // The earlier text stays while the larger read runs.
        EXPECT_EQ(*text->text(), before);
        ASSERT_TRUE(test::waitFor([&] { return text->isSettled(); }));
        EXPECT_EQ(text->text()->size(), limit);
    }
    EXPECT_TRUE(text->truncationBar()->isVisible());
    EXPECT_FALSE(text->loadMoreButton()->isVisible());
    test::saveScreenshot(*setup.pane, "file_preview_text_truncated");
}

// Each kind of file in the working tree, the index and a revision gets its own view; the copy
// shown is the file's bytes in a private folder, and it goes when the pane shows another file.
TEST(FilePreviewPane, ShowsEachKindOfFileFromEveryPlace) {
    PaneFixture setup;
    const std::string lfs =
        "version https://git-lfs.github.com/spec/v1\noid sha256:"
        "4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\nsize 12345\n";
    setup.repo.commit_file("logo.png", pngOf({40, 30}, QColor(200, 40, 40)), "logo");
    // Line ends of each kind, a lone carriage return inside a line, and no ending at the end.
    setup.repo.commit_file("src/main.cpp", "int main() {\r\n    return 0; // a\rb\n}", "source");
    setup.repo.commit_file("asset.png", lfs, "pointer");
    setup.repo.commit_file("blob.bin",
                           std::string("\x7f"
                                       "ELF\0\0\0\x01\x02",
                                       9),
                           "binary");
    setup.repo.commit_file("data.qqq", std::string("\0\1\2\3", 4), "unknown");
    setup.repo.commit_file("bomb.png", pngBomb(), "bomb");
    setup.repo.write("logo.png", pngOf({60, 50}, QColor(40, 80, 200)));
    setup.repo.git({"add", "logo.png"});
    setup.repo.write("logo.png", pngOf({20, 20}, QColor(40, 160, 60)));
    setup.open();

    struct Place {
        const char* name;
        std::string revision;
        bool working;
        QSize logo;
    };
    for (const Place& place :
         {Place{"revision", "HEAD", false, {40, 30}}, Place{"index", "", false, {60, 50}},
          Place{"working", "", true, {20, 20}}}) {
        SCOPED_TRACE(place.name);
        // A picture loads by itself and is decoded.
        setup.show("logo.png", place.revision, place.working);
        ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
        EXPECT_EQ(setup.pane->imageCanvas()->image().size(), place.logo);
        ASSERT_TRUE(setup.current->file());
        const std::vector<fs::path> leases = {
            QFile::encodeName(*setup.current->file()->directory()).toStdString()};
        EXPECT_EQ(fs::status(leases[0]).permissions(), fs::perms::owner_all);
        EXPECT_EQ(fs::status(leases[0] / "logo.png").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        const std::string expected = place.working
                                         ? setup.repo.read("logo.png")
                                         : setup.repo.git({"show", place.revision + ":logo.png"});
        EXPECT_EQ(test::read_file(leases[0] / "logo.png"), expected);
    }
    test::saveScreenshot(*setup.pane, "file_preview_image");

    // Source text and an LFS pointer named like a picture are text; a binary and an unknown type
    // get the inert panel. All wait for the user first.
    struct Kind {
        const char* path;
        bool text;
    };
    for (const Kind& kind : {Kind{"src/main.cpp", true}, Kind{"asset.png", true},
                             Kind{"blob.bin", false}, Kind{"data.qqq", false}}) {
        SCOPED_TRACE(kind.path);
        setup.show(kind.path, "HEAD", false);
        ASSERT_TRUE(setup.settled());
        if (setup.pane->shownPage() == setup.pane->deferredPage()) {
            EXPECT_TRUE(setup.pane->deferredPage()->description()->text().contains(
                text::LocalizedText::filePreviewDeferred()));
            test::saveScreenshot(*setup.pane, "file_preview_deferred");
            ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
        }
        ASSERT_EQ(setup.pane->shownPage(), setup.pane->readyPage());
        if (kind.text) {
            ASSERT_NE(setup.pane->textFile(), nullptr);
            ASSERT_TRUE(test::waitFor([&] { return setup.pane->textFile()->isSettled(); }));
            EXPECT_EQ(setup.pane->textFile()->text()->toStdString(),
                      setup.repo.git({"show", std::string("HEAD:") + kind.path}));
            EXPECT_EQ(shownCodeText(*setup.pane->textFile()->textView()),
                      *setup.pane->textFile()->text());
        } else {
            ASSERT_NE(setup.pane->systemPreview(), nullptr);
            EXPECT_FALSE(setup.pane->systemPreview()->typeLabel()->text().isEmpty());
            test::saveScreenshot(*setup.pane, "file_preview_system");
        }
    }

    // A picture claiming 20000 × 20000 pixels is refused before it is decoded.
    setup.show("bomb.png", "HEAD", false);
    ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
    EXPECT_TRUE(setup.pane->imageCanvas()->image().isNull());
    QLabel* refused = nullptr;
    for (QLabel* label : setup.pane->readyPage()->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == text::LocalizedText::commitTreeFailed()) {
            refused = label;
        }
    }
    EXPECT_NE(refused, nullptr);
    test::saveScreenshot(*setup.pane, "file_preview_failed");
}

// The blob reads of the tab's command log: every run that writes a file's bytes out.
int blobReadsLogged(store::RepositoryStore& tab) {
    std::shared_ptr<bindings::RepositorySession> session = tab.gitClient().openSession();
    const std::vector<bindings::GitCommandLogEntry> log =
        QtConcurrent::run([session] { return session->commandLog(); }).result();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const auto& entry) {
        return entry.displayCommand.find("cat-file blob") != std::string::npos;
    }));
}

// A picture of exactly the automatic limit (25 MiB) loads and shows by itself; one byte more
// waits for the click with its size and reason, and nothing reads its bytes out of the
// repository until the user asks.
TEST(FilePreviewPane, APictureOverTheAutomaticLimitWaitsWithoutRunningGit) {
    PaneFixture setup;
    const std::string picture = pngOf({64, 48}, QColor(120, 30, 160));
    // Bytes after a PNG's end are not read by a decoder: the pictures stay whole at any size.
    const auto padded = [&](std::uint64_t size) {
        return picture + std::string(size - picture.size(), '\0');
    };
    setup.repo.commit_file("exact.png", padded(previews::automaticImageLimit), "exact");
    setup.repo.commit_file("over.png", padded(previews::automaticImageLimit + 1), "over");
    setup.open();

    setup.show("exact.png", "HEAD", false);
    ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
    EXPECT_EQ(setup.pane->imageCanvas()->image().size(), QSize(64, 48));
    EXPECT_EQ(fs::file_size(setup.current->file()->filePath().toStdString()),
              previews::automaticImageLimit);
    const int reads = blobReadsLogged(*setup.tab);
    EXPECT_GE(reads, 1);

    setup.show("over.png", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    ASSERT_EQ(setup.pane->shownPage(), setup.pane->deferredPage());
    const QString description = setup.pane->deferredPage()->description()->text();
    EXPECT_TRUE(description.contains(text::byteCountText(previews::automaticImageLimit + 1)))
        << description.toStdString();
    EXPECT_TRUE(description.contains(text::LocalizedText::filePreviewOverLimit()));
    EXPECT_TRUE(setup.temporary.leases().empty());
    EXPECT_EQ(blobReadsLogged(*setup.tab), reads);
    test::saveScreenshot(*setup.pane, "file_preview_over_limit");

    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
    EXPECT_EQ(setup.pane->imageCanvas()->image().size(), QSize(64, 48));
    EXPECT_EQ(blobReadsLogged(*setup.tab), reads + 1);
}

// A copy the user asked for has no time limit while git writes it; the pane's Cancel ends it:
// git is stopped, its half-made copy goes, and Retry offers to load it again.
TEST(FilePreviewPane, CancelEndsACopyThatGitIsStillWriting) {
    PaneFixture setup;
    setup.repo.commit_file("media/clip.mp4", std::string(4096, 'v'), "clip");
    test::HeldGit git("blob");
    setup.tab = setup.fixture.makeStore({.gitExecutable = git.path()});
    ASSERT_TRUE(store::testing::openAndSettle(*setup.tab, setup.repo.path()));
    setup.pane = std::make_unique<FilePreviewPane>();
    setup.pane->resize(700, 500);
    setup.pane->show();
    setup.show("media/clip.mp4", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    git.arm();
    QTest::mouseClick(setup.pane->loadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    ASSERT_EQ(setup.pane->shownPage(), setup.pane->loadingPage());
    auto* cancel = setup.pane->loadingPage()->findChild<QPushButton*>(u"filePreview.cancel"_qs);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(setup.current->phase(), Phase::failed);
    EXPECT_EQ(setup.current->error(), text::LocalizedText::commitTreeCancelled());
    EXPECT_EQ(setup.pane->shownPage(), setup.pane->failedPage());
    EXPECT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    EXPECT_TRUE(test::waitFor([&] { return setup.temporary.leases().empty(); }));
    git.release();
    auto* retry = setup.pane->failedPage()->findChild<QPushButton*>(u"filePreview.retry"_qs);
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(setup.settled());
    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    EXPECT_EQ(setup.current->phase(), Phase::ready);
    EXPECT_EQ(test::read_file(setup.current->file()->filePath().toStdString()),
              std::string(4096, 'v'));
}

// Hidden is not gone: a hidden pane's load goes on; taking the store from the pane cancels it,
// and giving it back loads it once more by itself.
// A pair closed while one of its sides loads, as when its tab closes, ends that load and
// nothing else: the copy git was writing is cancelled and removed.
TEST(FilePreviewPane, ClosingAPairWhileASideLoadsEndsTheLoad) {
    PaneFixture setup;
    setup.repo.commit_file("media/clip.mp4", std::string(4096, 'v'), "clip");
    test::HeldGit git("blob");
    setup.tab = setup.fixture.makeStore({.gitExecutable = git.path()});
    ASSERT_TRUE(store::testing::openAndSettle(*setup.tab, setup.repo.path()));
    const auto made = [&] {
        const std::string path = "media/clip.mp4";
        return std::make_shared<FilePreviewStore>(
            FilePreviewRequest{std::vector<std::uint8_t>(path.begin(), path.end()),
                               QString::fromStdString(path), "HEAD", false, false},
            setup.tab->filePreviewDependencies());
    };
    const store::FilePreviewPair shown{made(), made()};
    auto pair = std::make_unique<FilePreviewPairView>();
    pair->resize(900, 500);
    pair->show();
    pair->setPair(shown);
    FilePreviewPane& after = *pair->side(false);
    ASSERT_TRUE(test::waitFor([&] { return after.shownPage() == after.deferredPage(); }));
    git.arm();
    QTest::mouseClick(after.loadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    ASSERT_EQ(after.shownPage(), after.loadingPage());

    pair.reset();
    EXPECT_EQ(shown.after->phase(), Phase::failed);
    EXPECT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    EXPECT_TRUE(test::waitFor([&] { return setup.temporary.leases().empty(); }));
    git.release();
    for (const auto& side : {shown.before, shown.after}) {
        side->close();
    }
}

TEST(FilePreviewPane, OnlyTakingTheStoreAwayCancelsItsLoad) {
    PaneFixture setup;
    setup.repo.commit_file("big.png", std::string(26'214'400, 'b'), "big");
    setup.repo.commit_file("big-more.png", std::string(26'214'401, 'b'), "bigger");
    setup.open();

    // One byte over the automatic limit waits for the click.
    setup.show("big-more.png", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    EXPECT_EQ(setup.pane->shownPage(), setup.pane->deferredPage());
    EXPECT_TRUE(setup.pane->deferredPage()->description()->text().contains(
        text::LocalizedText::filePreviewOverLimit()));
    EXPECT_TRUE(setup.temporary.leases().empty());

    const auto preview = setup.show("big.png", "HEAD", false);
    setup.pane->hide();
    ASSERT_TRUE(setup.settled());
    EXPECT_EQ(preview->phase(), Phase::ready);

    const auto second =
        std::make_shared<FilePreviewStore>(preview->request(), preview->dependencies());
    setup.pane->show();
    setup.pane->setStore(second);
    ASSERT_TRUE(test::waitFor([&] { return second->phase() == Phase::loading; }));
    setup.pane->setStore(preview);
    EXPECT_EQ(second->phase(), Phase::failed);
    EXPECT_EQ(second->error(), text::LocalizedText::commitTreeCancelled());
    setup.pane->setStore(second);
    EXPECT_TRUE(second->isRunning());
    ASSERT_TRUE(setup.settled());
    EXPECT_EQ(second->phase(), Phase::ready);
}

std::string encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes.toStdString();
}

// A JPEG with an EXIF segment holding only the orientation tag, put right after its start.
std::string withOrientation(const std::string& jpeg, int orientation) {
    const std::string tiff = std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) +
                             static_cast<char>(orientation) + std::string(6, '\0');
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = payload.size() + 2;
    return jpeg.substr(0, 2) + "\xff\xe1" + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xff) + payload + jpeg.substr(2);
}

// Four quadrants of their own colours, so that a turn or a mirror shows where each went.
QImage quadrants(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, size.width() - w, h, QColor(30, 200, 30));
    painter.fillRect(0, h, w, size.height() - h, QColor(30, 30, 220));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(230, 230, 30));
    return image;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// Pictures stored turned (EXIF orientations 1 to 8), WebP and TIFF are shown as a viewer shows
// them: the decoded picture and its size are those of the stored pixels under the orientation,
// worked out here on the stored picture, and its layout size is the turned full size.
TEST(ImagePreview, DecodesEveryOrientationAndTheExtraFormats) {
    test::TempDir folder("corvane-images");
    const QImage stored = quadrants({80, 40});
    // The orientation's transform of the stored picture, as the EXIF tag defines it.
    const auto turned = [&](int orientation) {
        switch (orientation) {
            case 2:
                return stored.mirrored(true, false);
            case 3:
                return stored.mirrored(true, true);
            case 4:
                return stored.mirrored(false, true);
            case 5:
                return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
            case 6:
                return stored.transformed(QTransform().rotate(90));
            case 7:
                return stored.transformed(QTransform().rotate(270)).mirrored(true, false);
            case 8:
                return stored.transformed(QTransform().rotate(270));
            default:
                return stored;
        }
    };
    const std::string plain = encoded(stored, "jpeg", 95);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const fs::path path = folder.path() / ("turned" + std::to_string(orientation) + ".jpg");
        test::write_file(path, withOrientation(plain, orientation));
        const auto layer = decodeImageLayer(3, QString::fromStdString(path.string()));
        ASSERT_TRUE(layer);
        const QImage expected = turned(orientation);
        EXPECT_EQ(layer->index, 3);
        EXPECT_EQ(layer->image.size(), expected.size());
        EXPECT_EQ(layer->pixelSize, QSizeF(expected.size()));
        for (const QPoint at :
             {QPoint(5, 5), QPoint(expected.width() - 5, 5), QPoint(5, expected.height() - 5),
              QPoint(expected.width() - 5, expected.height() - 5)}) {
            EXPECT_TRUE(near(layer->image.pixelColor(at), expected.pixelColor(at)))
                << at.x() << "," << at.y();
        }
    }
    for (const char* format : {"webp", "tiff"}) {
        SCOPED_TRACE(format);
        const fs::path path = folder.path() / (std::string("picture.") + format);
        test::write_file(path, encoded(stored, format, 100));
        const auto layer = decodeImageLayer(0, QString::fromStdString(path.string()));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->image.size(), stored.size());
        EXPECT_TRUE(near(layer->image.pixelColor(70, 35), QColor(230, 230, 30)));
    }
    // Larger pictures are decoded at most 1600 pixels on the longer side; their layout keeps
    // the full size.
    const fs::path large = folder.path() / "large.png";
    test::write_file(large, pngOf({4000, 2000}, QColor(10, 90, 160)));
    const auto layer = decodeImageLayer(0, QString::fromStdString(large.string()));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->image.size(), QSize(1600, 800));
    EXPECT_EQ(layer->pixelSize, QSizeF(4000, 2000));
    // A header that claims more than 100 megapixels is refused, and so are bytes that are no
    // picture at all.
    const fs::path bomb = folder.path() / "bomb.png";
    test::write_file(bomb, pngBomb());
    EXPECT_FALSE(decodeImageLayer(0, QString::fromStdString(bomb.string())));
    const fs::path noise = folder.path() / "noise.png";
    test::write_file(noise, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x7f'));
    EXPECT_FALSE(decodeImageLayer(0, QString::fromStdString(noise.string())));
}

// Reports whether any watched file was opened since the last question.
class OpenWatch {
  public:
    OpenWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    void add(const fs::path& path) { ASSERT_GE(inotify_add_watch(m_fd, path.c_str(), IN_OPEN), 0); }
    bool opened() {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
            any = true;
        }
        return any;
    }

  private:
    int m_fd;
};

std::string svgDrawing(const std::string& inside) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"40\">"
           "<rect width=\"40\" height=\"40\" fill=\"#0000ff\"/>" +
           inside + "</svg>\n";
}

std::string gzipped(const std::string& bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A drawing's pictures and style sheets that live outside it, named by an absolute path, a file:
// URL, an http: URL, a path beside the drawing (another file of the repository) or a drawing of
// its own inside a data: URI, however deep, are never opened or fetched, compressed drawings
// included; the drawing itself and a raster picture inside it as a data: URI are drawn.
TEST(SvgPreview, DrawingsReadNothingOutsideThemselves) {
    test::TempDir outside("corvane-svg-outside");
    test::TempDir repository("corvane-svg-repository");
    const fs::path privatePicture = outside / "private.png";
    const fs::path urlPicture = outside / "by-url.png";
    const fs::path style = outside / "style.css";
    const fs::path sibling = repository / "other.png";
    const fs::path usedDrawing = repository / "shapes.svg";
    for (const fs::path& picture : {privatePicture, urlPicture, sibling}) {
        test::write_file(picture, pngOf({8, 8}, Qt::red));
    }
    test::write_file(style, "rect { fill: #ff0000; }\n");
    test::write_file(usedDrawing, svgDrawing("<rect id=\"shape\" width=\"40\" height=\"40\"/>"));
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string web = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/a.png";
    const auto image = [](const std::string& reference) {
        return "<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" xlink:href=\"" + reference +
               "\"/>";
    };
    const auto base64 = [](const std::string& bytes) {
        return QByteArray::fromStdString(bytes).toBase64().toStdString();
    };
    const std::string inside = "data:image/png;base64," + base64(pngOf({8, 8}, Qt::green));
    const std::string percentInside =
        "data:image/png," +
        QByteArray::fromStdString(pngOf({8, 8}, Qt::green)).toPercentEncoding().toStdString();
    // Drawings inside drawings, the innermost naming the private picture.
    const std::string privateDrawing = svgDrawing(image(privatePicture.string()));
    const std::string nestedTwice = svgDrawing(
        image("data:image/svg+xml;base64," +
              base64(svgDrawing(image("data:image/svg+xml;base64," + base64(privateDrawing))))));

    struct Row {
        const char* name;
        std::string svg;
        QColor centre;
    };
    const std::vector<Row> rows = {
        {"absolute path", svgDrawing(image(privatePicture.string())), Qt::blue},
        {"file URL", svgDrawing(image("file://" + urlPicture.string())), Qt::blue},
        {"http URL", svgDrawing(image(web)), Qt::blue},
        {"repository file", svgDrawing(image("other.png")), Qt::blue},
        {"plain href",
         svgDrawing("<image width=\"40\" height=\"40\" href=\"" + privatePicture.string() + "\"/>"),
         Qt::blue},
        {"used drawing", svgDrawing("<use xlink:href=\"shapes.svg#shape\"/>"), Qt::blue},
        {"style sheet",
         "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/css\" href=\"" + style.string() +
             "\"?>\n" + svgDrawing(""),
         Qt::blue},
        {"default from the document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ATTLIST image xlink:href CDATA \"" +
             privatePicture.string() + "\">]>\n" +
             svgDrawing("<image width=\"40\" height=\"40\"/>"),
         Qt::blue},
        {"data URI", svgDrawing(image(inside)), Qt::green},
        {"percent-encoded data URI", svgDrawing(image(percentInside)), Qt::green},
        {"drawing in a data URI, nested twice", nestedTwice, Qt::blue},
        {"drawing in a data URI that says it is a PNG",
         svgDrawing(image("data:image/png;base64," + base64(privateDrawing))), Qt::blue},
        {"percent-encoded drawing in a data URI",
         svgDrawing(
             image("data:image/svg+xml," +
                   QByteArray::fromStdString(privateDrawing).toPercentEncoding().toStdString())),
         Qt::blue},
    };
    OpenWatch watch;
    for (const fs::path& target : {privatePicture, urlPicture, style, sibling, usedDrawing}) {
        watch.add(target);
    }
    // The watch sees an open.
    ASSERT_FALSE(QImage(QString::fromStdString(privatePicture.string())).isNull());
    ASSERT_TRUE(watch.opened());

    for (const Row& row : rows) {
        for (const bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (compressed ? ", compressed" : ""));
            const fs::path file = repository / (compressed ? "drawing.svgz" : "drawing.svg");
            test::write_file(file, compressed ? gzipped(row.svg) : row.svg);
            const auto layer = decodeImageLayer(0, QString::fromStdString(file.string()));
            ASSERT_TRUE(layer);
            const QColor centre = layer->image.pixelColor(20, 20);
            EXPECT_EQ(centre.rgb(), row.centre.rgb());
            EXPECT_FALSE(watch.opened());
            QCoreApplication::processEvents();
            EXPECT_FALSE(server.hasPendingConnections());
            fs::remove(file);
        }
    }
}

// The zoom toolbar drives the canvas: it fits first, zooms in and out by 1.25 and 0.8 about the
// centre, goes to 100%, stops at 800% and at its minimum with the button disabled there, Ctrl and
// the wheel zoom too, and a double-click fits again.
TEST(ImagePreview, TheToolbarZoomsTheCanvasWithinItsLimits) {
    PaneFixture setup;
    setup.repo.commit_file("big.png", pngOf({4000, 2000}, QColor(10, 90, 160)), "big");
    setup.open();
    setup.pane->resize(864, 520);
    setup.show("big.png", "HEAD", false);
    ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
    ImagePreviewView* view = setup.pane->imageView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isShowingImage());
    ImagePreviewCanvas& canvas = *view->canvas();
    PreviewInteractionToolbar& toolbar = *view->toolbar();
    EXPECT_EQ(canvas.imageSize(), QSizeF(1600, 800));
    const QSize visible = canvas.viewport()->size();
    const double fit = std::min((visible.width() - 32.0) / 1600, (visible.height() - 32.0) / 800);
    EXPECT_TRUE(canvas.isFitting());
    ASSERT_TRUE(
        test::waitFor([&] { return canvas.zoomScale() == fit && view->zoom()->scale() == fit; }));
    EXPECT_EQ(toolbar.scaleLabel()->text(), PreviewInteractionToolbar::percentText(fit));
    test::saveScreenshot(*setup.pane, "image_preview_fitted");

    QTest::mouseClick(toolbar.zoomInButton(), Qt::LeftButton);
    EXPECT_FALSE(canvas.isFitting());
    EXPECT_DOUBLE_EQ(canvas.zoomScale(), fit * 1.25);
    QTest::mouseClick(toolbar.zoomOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas.zoomScale(), fit * 1.25 * 0.8);
    QTest::mouseClick(toolbar.actualSizeButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas.zoomScale(), 1.0);
    ASSERT_TRUE(test::waitFor([&] {
        return toolbar.scaleLabel()->text() == PreviewInteractionToolbar::percentText(1.0);
    }));
    test::saveScreenshot(*setup.pane, "image_preview_actual_size");
    // At 100% the picture is larger than the area: the picture's point at the centre stays
    // there while zooming (16 pixels of margin before the picture).
    const double width = canvas.viewport()->width();
    const double centre = canvas.horizontalScrollBar()->value() + width / 2;
    QTest::mouseClick(toolbar.zoomInButton(), Qt::LeftButton);
    EXPECT_NEAR(canvas.horizontalScrollBar()->value() + width / 2, (centre - 16) * 1.25 + 16, 2.0);
    for (int press = 0; press < 20 && toolbar.zoomInButton()->isEnabled(); ++press) {
        QTest::mouseClick(toolbar.zoomInButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_DOUBLE_EQ(canvas.zoomScale(), ImagePreviewCanvas::maximumScale);
    ASSERT_TRUE(test::waitFor([&] { return !toolbar.zoomInButton()->isEnabled(); }));
    EXPECT_TRUE(toolbar.zoomOutButton()->isEnabled());
    EXPECT_TRUE(toolbar.fitButton()->isEnabled());

    QTest::mouseClick(toolbar.fitButton(), Qt::LeftButton);
    EXPECT_TRUE(canvas.isFitting());
    ASSERT_TRUE(test::waitFor([&] { return canvas.zoomScale() == fit; }));
    const double fitted = canvas.zoomScale();
    QWheelEvent wheel(QPointF(100, 100), canvas.viewport()->mapToGlobal(QPointF(100, 100)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas.viewport(), &wheel);
    EXPECT_DOUBLE_EQ(canvas.zoomScale(), fitted * 0.8);
    for (int press = 0; press < 40 && toolbar.zoomOutButton()->isEnabled(); ++press) {
        QTest::mouseClick(toolbar.zoomOutButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_DOUBLE_EQ(canvas.zoomScale(), canvas.minimumScale());
    ASSERT_TRUE(test::waitFor([&] { return !toolbar.zoomOutButton()->isEnabled(); }));
    QTest::mouseDClick(canvas.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(canvas.isFitting());
    ASSERT_TRUE(test::waitFor([&] { return canvas.zoomScale() == fit; }));
    // A resize while fitting fits again.
    setup.pane->resize(500, 400);
    ASSERT_TRUE(test::waitFor([&] {
        return canvas.viewport()->width() < visible.width() &&
               canvas.zoomScale() == canvas.fitScale();
    }));
    EXPECT_LT(canvas.zoomScale(), fit);
}

// Two versions of a picture: the bar offers the overlay, which lays the after picture over the
// before one with the chosen opacity; the split comes back with side by side.
TEST(ImagePreview, APairOfPicturesCanBeOverlaid) {
    PaneFixture setup;
    setup.repo.commit_file("logo.png", pngOf({40, 30}, QColor(200, 40, 40)), "first");
    setup.repo.commit_file("logo.png", pngOf({60, 50}, QColor(40, 80, 200)), "second");
    setup.repo.commit_file("doc.pdf", "%PDF-1.4\n", "pdf");
    setup.open();
    FilePreviewPairView pair;
    pair.resize(900, 500);
    pair.show();
    const auto request = [](const std::string& revision, const std::string& path) {
        return FilePreviewRequest{std::vector<std::uint8_t>(path.begin(), path.end()),
                                  QString::fromStdString(path), revision, false, false};
    };
    const auto dependencies = setup.tab->filePreviewDependencies();
    store::FilePreviewPair pictures{
        std::make_shared<FilePreviewStore>(request("HEAD~2", "logo.png"), dependencies),
        std::make_shared<FilePreviewStore>(request("HEAD", "logo.png"), dependencies)};
    pair.setPair(pictures);
    ASSERT_TRUE(test::waitFor(
        [&] { return pair.side(true)->isShowingFile() && pair.side(false)->isShowingFile(); }));
    EXPECT_TRUE(pair.supportsComparison());
    EXPECT_TRUE(pair.comparisonBar()->isVisible());
    EXPECT_FALSE(pair.opacitySlider()->isVisible());
    QTest::mouseClick(pair.overlayButton(), Qt::LeftButton);
    ASSERT_NE(pair.overlay(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return pair.overlay()->isShowingImage(); }));
    const auto& layers = pair.overlay()->canvas()->layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].image.size(), QSize(40, 30));
    EXPECT_EQ(layers[1].image.size(), QSize(60, 50));
    EXPECT_TRUE(pair.opacitySlider()->isVisible());
    EXPECT_EQ(pair.opacityLabel()->text(), PreviewInteractionToolbar::percentText(0.5));
    pair.opacitySlider()->setValue(250);
    EXPECT_EQ(pair.opacityLabel()->text(), PreviewInteractionToolbar::percentText(0.25));
    test::saveScreenshot(pair, "image_preview_overlay");
    QTest::mouseClick(pair.sideBySideButton(), Qt::LeftButton);
    EXPECT_EQ(pair.overlay(), nullptr);

    // Two PDFs are never overlaid: no bar.
    store::FilePreviewPair documents{
        std::make_shared<FilePreviewStore>(request("HEAD", "doc.pdf"), dependencies),
        std::make_shared<FilePreviewStore>(request("HEAD", "doc.pdf"), dependencies)};
    pair.setPair(documents);
    EXPECT_FALSE(pair.supportsComparison());
    EXPECT_FALSE(pair.comparisonBar()->isVisible());
    for (const auto& side : {pictures.before, pictures.after, documents.before, documents.after}) {
        side->close();
    }
}

const QColor pageBlue(40, 90, 200);

std::string pdfWithPages(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) {
            writer.newPage();
        }
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
        painter.drawText(QRect(0, 0, 500, 120), Qt::AlignCenter,
                         QStringLiteral("Page %1").arg(page));
        // A colour nothing but a drawn page shows, high enough to be seen fitted and zoomed.
        painter.fillRect(QRect(60, 150, 400, 200), pageBlue);
    }
    painter.end();
    return bytes.toStdString();
}

bool showsPageBlue(const QImage& image) {
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (near(image.pixelColor(x, y), pageBlue)) {
                return true;
            }
        }
    }
    return false;
}

// Saves the PDF preview's picture once a drawn page is on screen: the page's own blue, which
// neither the view's background nor the white it puts under a page still being drawn has.
// Watching the renderer's signal would race: a page drawn before the watch starts comes from
// the cache without one.
void screenshotWhenDrawn(PDFPreviewView& pdf, QWidget& shown, const std::string& name) {
    QWidget* viewport = pdf.documentView()->viewport();
    EXPECT_TRUE(test::waitFor([&] {
        viewport->update();
        return showsPageBlue(viewport->grab().toImage());
    }));
    test::saveScreenshot(shown, name);
}

int pdfinfoPages(const fs::path& file) {
    const test::ProcessResult info = test::run_process({"pdfinfo", file.string()});
    const std::size_t at = info.out.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.out.substr(at + 6));
}

// PDFs: the page count is pdfinfo's, the toolbar zooms, fits and shows the page, and pages are
// reached by scrolling; a PDF locked by a user password says so with the toolbar disabled, one
// with only an owner password shows, and a cut one cannot be shown.
TEST(PDFPreview, ShowsPagesZoomsAndSaysWhyItCannot) {
    PaneFixture setup;
    const test::TempDir sources("corvane-pdf-sources");
    const fs::path folder = sources.path();
    const std::string plain = pdfWithPages(12);
    test::write_file(folder / "plain.pdf", plain);
    ASSERT_EQ(test::run_process({"qpdf", "--encrypt", "user", "owner", "256", "--",
                                 (folder / "plain.pdf").string(), (folder / "locked.pdf").string()})
                  .exit_code,
              0);
    ASSERT_EQ(test::run_process({"qpdf", "--encrypt", "", "owner", "256", "--",
                                 (folder / "plain.pdf").string(), (folder / "owner.pdf").string()})
                  .exit_code,
              0);
    setup.repo.commit_file("docs/manual.pdf", plain, "manual");
    setup.repo.commit_file("docs/locked.pdf", test::read_file(folder / "locked.pdf"), "locked");
    setup.repo.commit_file("docs/owner.pdf", test::read_file(folder / "owner.pdf"), "owner");
    setup.repo.commit_file("docs/cut.pdf", plain.substr(0, plain.size() / 3), "cut");
    setup.open();
    setup.pane->resize(800, 600);

    setup.show("docs/manual.pdf", "HEAD", false);
    ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
    PDFPreviewView* pdf = setup.pane->pdfView();
    ASSERT_NE(pdf, nullptr);
    // The document is read on a worker: the toolbar waits for it.
    ASSERT_TRUE(test::waitFor([&] { return pdf->isLoaded(); }));
    EXPECT_EQ(pdf->pageCount(), pdfinfoPages(folder / "plain.pdf"));
    EXPECT_EQ(pdf->pageCount(), 12);
    EXPECT_FALSE(pdf->error());
    ASSERT_TRUE(test::waitFor([&] { return pdf->pageLabel()->text() == u"1/12"_qs; }));
    PDFPreviewController& controller = *pdf->controller();
    PreviewInteractionToolbar& toolbar = *pdf->toolbar();
    // Fitted to the width once laid out.
    ASSERT_TRUE(test::waitFor([&] {
        return pdf->documentView()->width() > 600 && controller.fitScale() &&
               std::abs(controller.scale() - *controller.fitScale()) < 0.0001;
    }));
    const double fit = *controller.fitScale();
    EXPECT_TRUE(controller.isFitting());
    EXPECT_TRUE(toolbar.zoomInButton()->isEnabled());
    screenshotWhenDrawn(*pdf, *setup.pane, "pdf_preview_first_page");
    QTest::mouseClick(toolbar.zoomInButton(), Qt::LeftButton);
    EXPECT_NEAR(controller.scale(), fit * 1.25, 0.0001);
    EXPECT_FALSE(controller.isFitting());
    QTest::mouseClick(toolbar.zoomInButton(), Qt::LeftButton);
    EXPECT_NEAR(controller.scale(), fit * 1.5625, 0.0001);
    screenshotWhenDrawn(*pdf, *setup.pane, "pdf_preview_zoomed");
    // A resize keeps a zoom the user chose.
    setup.pane->resize(700, 600);
    QCoreApplication::processEvents();
    EXPECT_NEAR(controller.scale(), fit * 1.5625, 0.0001);
    QTest::mouseClick(toolbar.actualSizeButton(), Qt::LeftButton);
    EXPECT_NEAR(controller.scale(), 1.0, 0.0001);
    EXPECT_EQ(toolbar.scaleLabel()->text(), PreviewInteractionToolbar::percentText(1.0));
    QTest::mouseClick(toolbar.fitButton(), Qt::LeftButton);
    EXPECT_TRUE(controller.isFitting());
    EXPECT_NEAR(controller.scale(), *controller.fitScale(), 0.0001);
    pdf->goToPage(7);
    ASSERT_TRUE(test::waitFor([&] { return pdf->pageLabel()->text() == u"7/12"_qs; }));
    EXPECT_EQ(pdf->pageNumber(), 7);
    // Scrolling reaches the other pages, and the toolbar's indicator follows.
    QScrollBar* pages = pdf->documentView()->verticalScrollBar();
    QWidget* document = pdf->documentView()->viewport();
    // A wheel turn scrolls at most a page step: turn until the next page is at the top.
    for (int turn = 0; turn < 40 && pdf->pageNumber() <= 7; ++turn) {
        QWheelEvent down(QPointF(100, 100), document->mapToGlobal(QPointF(100, 100)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(document, &down);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(pdf->pageNumber(), 8);
    EXPECT_EQ(pdf->pageLabel()->text(), QString::number(pdf->pageNumber()) + u"/12"_qs);
    pages->setValue(pages->maximum());
    ASSERT_TRUE(test::waitFor([&] { return pdf->pageLabel()->text() == u"12/12"_qs; }));
    pages->setValue(0);
    ASSERT_TRUE(test::waitFor([&] { return pdf->pageLabel()->text() == u"1/12"_qs; }));

    struct Refused {
        const char* path;
        QString text;
    };
    for (const Refused& refused :
         {Refused{"docs/locked.pdf", text::LocalizedText::pdfPreviewLocked()},
          Refused{"docs/cut.pdf", text::LocalizedText::pdfPreviewLoadFailed()}}) {
        SCOPED_TRACE(refused.path);
        setup.show(refused.path, "HEAD", false);
        ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
        pdf = setup.pane->pdfView();
        ASSERT_NE(pdf, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return pdf->isLoaded(); }));
        EXPECT_EQ(pdf->error(), refused.text);
        EXPECT_EQ(pdf->pageCount(), 0);
        EXPECT_EQ(pdf->pageLabel()->text(), u"0/0"_qs);
        EXPECT_EQ(pdf->errorPlaceholder()->title()->text(), refused.text);
        EXPECT_TRUE(pdf->errorPlaceholder()->isVisible());
        for (QToolButton* button :
             {pdf->toolbar()->zoomInButton(), pdf->toolbar()->zoomOutButton(),
              pdf->toolbar()->fitButton(), pdf->toolbar()->actualSizeButton()}) {
            EXPECT_FALSE(button->isEnabled());
        }
        if (refused.text == text::LocalizedText::pdfPreviewLocked()) {
            test::saveScreenshot(*setup.pane, "pdf_preview_locked");
        }
    }
    setup.show("docs/owner.pdf", "HEAD", false);
    ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
    ASSERT_NE(setup.pane->pdfView(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return setup.pane->pdfView()->isLoaded(); }));
    EXPECT_FALSE(setup.pane->pdfView()->error());
    EXPECT_EQ(setup.pane->pdfView()->pageCount(), 12);
}

// A PDF on which Qt Pdf never finishes (a page tree that lists itself) and bytes that only
// start like a PDF each show that they cannot be read, in the order they were chosen, and a
// picture chosen afterwards is shown: no preview waits behind them.
TEST(PDFPreview, DocumentsThatCannotBeReadFailAndLaterPreviewsWork) {
    PaneFixture setup;
    setup.repo.commit_file("docs/cycle.pdf", test::selfReferencingPdf(), "cycle");
    setup.repo.commit_file("docs/garbage.pdf", test::garbagePdf(), "garbage");
    setup.repo.commit_file("art/after.png", pngOf({30, 20}, QColor(10, 200, 30)), "picture");
    setup.open();
    for (const char* path : {"docs/cycle.pdf", "docs/garbage.pdf"}) {
        SCOPED_TRACE(path);
        setup.show(path, "HEAD", false);
        ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
        PDFPreviewView* pdf = setup.pane->pdfView();
        ASSERT_NE(pdf, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return pdf->isLoaded(); }));
        EXPECT_EQ(pdf->error(), text::LocalizedText::pdfPreviewLoadFailed());
        EXPECT_EQ(pdf->pageCount(), 0);
    }
    setup.show("art/after.png", "HEAD", false);
    ASSERT_TRUE(test::waitFor([&] {
        return setup.pane->imageView() != nullptr && setup.pane->imageView()->isShowingImage();
    }));
}

// The helpers drawing a file of that name.
std::size_t pdfHelpersDrawing(const std::string& name) {
    std::size_t count = 0;
    for (const test::RunningProcess& process : test::running_processes()) {
        count += process.arguments.size() == 2 &&
                         fs::path(process.arguments[0]).filename() == "corvane-pdf-probe" &&
                         fs::path(process.arguments[1]).filename() == name
                     ? 1
                     : 0;
    }
    return count;
}

// A PDF whose page never finishes drawing (forms drawn inside each other) opens with its one
// page; a picture chosen while that page is being drawn is shown, and the drawing is stopped:
// nothing is left drawing it.
TEST(PDFPreview, APageThatNeverFinishesDrawingHoldsNoLaterPreview) {
    PaneFixture setup;
    setup.repo.commit_file("docs/endless.pdf", test::nestedFormsPdf(), "endless");
    setup.repo.commit_file("art/after.png", pngOf({30, 20}, QColor(10, 200, 30)), "picture");
    setup.open();
    setup.show("docs/endless.pdf", "HEAD", false);
    ASSERT_TRUE(test::waitFor([&] { return setup.pane->isShowingFile(); }));
    PDFPreviewView* pdf = setup.pane->pdfView();
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return pdf->isLoaded(); }));
    EXPECT_FALSE(pdf->error());
    EXPECT_EQ(pdf->pageCount(), 1);
    ASSERT_TRUE(test::waitFor([&] {
        pdf->documentView()->viewport()->repaint();
        return !pdf->documentView()->isSettled();
    }));
    setup.show("art/after.png", "HEAD", false);
    ASSERT_TRUE(test::waitFor([&] {
        return setup.pane->imageView() != nullptr && setup.pane->imageView()->isShowingImage();
    }));
    // No worker is left drawing the page, and no helper.
    EXPECT_TRUE(test::waitFor([] { return client::readerPool().activeThreadCount() == 0; }));
    EXPECT_TRUE(test::waitFor([] { return pdfHelpersDrawing("endless.pdf") == 0; }));
}

// A ZIP archive's listing is the archive's own, in its order, with the sizes zipinfo gives;
// nothing of it is unpacked.
TEST(ArchivePreview, ListsTheEntriesAsZipinfoDoes) {
    PaneFixture setup;
    const test::TempDir sources("corvane-zip-sources");
    const fs::path source = sources.path() / "source";
    fs::create_directories(source / "photos" / "2024");
    test::write_file(source / "photos" / "2024" / "beach.jpg", std::string(3000, 'b'));
    test::write_file(source / "readme.txt", "read me\n");
    test::write_file(source / "empty.txt", "");
    test::write_file(source / "photos" / "index.html", "<html/>");
    ASSERT_EQ(
        test::run_process({"zip", "-r", "-q", "../assets.zip", "readme.txt", "photos", "empty.txt"},
                          {.cwd = source})
            .exit_code,
        0);
    const fs::path archive = sources.path() / "assets.zip";
    setup.repo.commit_file("assets.zip", test::read_file(archive), "archive");
    setup.repo.commit_file("broken.zip", std::string("PK\x03\x04 broken"), "broken");
    setup.open();

    setup.show("assets.zip", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    // ZIP archives wait for the user.
    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    ArchivePreviewView* view = setup.pane->archiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return view->isSettled(); }));
    const std::string names = test::run_process({"zipinfo", "-1", archive.string()}).out;
    const std::string long_listing = test::run_process({"zipinfo", "-l", archive.string()}).out;
    std::vector<std::string> expected;
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = names.find('\n', start);
        std::string name = names.substr(start, end - start);
        if (!name.empty() && name.back() == '/') {
            name.pop_back();
        }
        expected.push_back(name);
        start = end + 1;
    }
    const auto& entries = view->model()->entries();
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t row = 0; row < entries.size(); ++row) {
        SCOPED_TRACE(entries[row].path);
        EXPECT_EQ(entries[row].path, expected[row]);
        const QModelIndex index = view->model()->index(static_cast<int>(row), 0);
        EXPECT_EQ(index.data().toString().toStdString(), expected[row]);
        if (!entries[row].directory) {
            // zipinfo -l: "... <size> <method> ... <name>"; the size is the field before the
            // compressed size column in Info-ZIP's long format: find the line and its fourth field.
            const std::size_t line = long_listing.find(" " + expected[row] + "\n");
            ASSERT_NE(line, std::string::npos);
            const std::size_t begin = long_listing.rfind('\n', line) + 1;
            std::istringstream fields(long_listing.substr(begin, line - begin));
            std::string permissions, version, system, size;
            fields >> permissions >> version >> system >> size;
            EXPECT_EQ(std::to_string(entries[row].size), size);
            EXPECT_EQ(view->model()->index(static_cast<int>(row), 1).data().toString(),
                      text::byteCountText(entries[row].size));
        }
    }
    test::saveScreenshot(*setup.pane, "zip_preview_listing");

    setup.show("broken.zip", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    view = setup.pane->archiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return view->isSettled(); }));
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_FALSE(view->errorLabel()->text().isEmpty());
    EXPECT_TRUE(view->retryButton()->isVisible());
    EXPECT_TRUE(view->model()->entries().empty());
}

// Extract… unpacks the archive into a new folder inside the one the user chooses, byte for byte
// what unzip makes of it, and shows that folder; a dismissed chooser changes nothing. An
// archive with a link is refused when it is listed; one with an entry that would land outside
// the folder is listed and its extraction refused before anything is written; and an
// extraction that fails half-way leaves no folder behind.
TEST(ArchivePreview, ExtractsAsUnzipDoesAndRefusesHostileArchives) {
    PaneFixture setup;
    const test::TempDir sources("corvane-zip-extract");
    const fs::path source = sources.path() / "source";
    fs::create_directories(source / "docs" / "deep");
    fs::create_directories(source / "empty");
    std::string binary;
    for (int index = 0; index < 90'000; ++index) {
        binary.push_back(static_cast<char>(index * 7919 % 251));
    }
    test::write_file(source / "docs" / "deep" / "data.bin", binary);
    test::write_file(source / "docs" / "guide.md", std::string(40'000, 'g'));
    test::write_file(source / "readme.txt", "read me\n");
    test::write_file(source / "zero.txt", "");
    test::write_file(source / "caf\xc3\xa9.txt", "accent\n");
    ASSERT_EQ(
        test::run_process({"zip", "-r", "-q", "../assets.zip", "."}, {.cwd = source}).exit_code, 0);
    const fs::path archive = sources.path() / "assets.zip";
    const fs::path outside = sources.path() / "outside";
    // Archives that name entries outside their folder, and one whose directory lies about a
    // size so that unpacking fails after the first file.
    const std::string crafting = R"(
import os, sys, zipfile
folder, outside = sys.argv[1], sys.argv[2]
def make(name, entries):
    with zipfile.ZipFile(os.path.join(folder, name), 'w', zipfile.ZIP_DEFLATED) as archive:
        for path, data, mode in entries:
            info = zipfile.ZipInfo(path)
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode:
                info.create_system = 3
                info.external_attr = mode << 16
            archive.writestr(info, data)
make('parent.zip', [('fine.txt', b'fine', 0), ('../escape.txt', b'x', 0)])
make('inner.zip', [('a/../../escape.txt', b'x', 0)])
make('absolute.zip', [(outside + '/absolute.txt', b'x', 0)])
make('link.zip', [('docs/', b'', 0o040755), ('docs/link', b'../../outside', 0o120777)])
make('lying.zip', [('first.txt', b'first\n', 0), ('data.txt', b'd' * 1000, 0)])
path = os.path.join(folder, 'lying.zip')
data = bytearray(open(path, 'rb').read())
central = data.rfind(b'PK\x01\x02')
data[central + 24:central + 28] = (10).to_bytes(4, 'little')
open(path, 'wb').write(bytes(data))
)";
    ASSERT_EQ(
        test::run_process({"python3", "-c", crafting, sources.path().string(), outside.string()})
            .exit_code,
        0);
    setup.repo.commit_file("assets.zip", test::read_file(archive), "archive");
    for (const char* name : {"parent.zip", "inner.zip", "absolute.zip", "link.zip", "lying.zip"}) {
        setup.repo.commit_file(name, test::read_file(sources.path() / name), name);
    }
    setup.open();
    const test::TempDir chosen("corvane-zip-chosen");
    std::vector<std::string> revealed;
    const auto folders = [&] {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(chosen.path())) {
            found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto showArchive = [&](const std::string& path) -> ArchivePreviewView* {
        setup.show(path, "HEAD", false);
        EXPECT_TRUE(setup.settled());
        setup.pressPreview();
        ArchivePreviewView* view = setup.pane->archiveView();
        EXPECT_NE(view, nullptr);
        if (view != nullptr) {
            EXPECT_TRUE(test::waitFor([&] { return view->isSettled(); }));
            view->reveal = [&](const std::string& folder) { revealed.push_back(folder); };
        }
        return view;
    };
    // Extract… as the user does it: the button, then the folder chooser answered.
    const auto extractInto = [&](ArchivePreviewView* view, const fs::path& folder) {
        ASSERT_TRUE(view->extractButton()->isEnabled());
        QTest::mouseClick(view->extractButton(), Qt::LeftButton);
        ASSERT_TRUE(view->isExtracting());
        EXPECT_TRUE(view->cancelExtractionButton()->isVisible());
        EXPECT_FALSE(view->extractButton()->isVisible());
        ASSERT_NE(view->destinationDialog(), nullptr);
        ASSERT_TRUE(test::waitFor([&] { return view->destinationDialog()->isVisible(); }));
        if (folder.empty()) {
            view->destinationDialog()->reject();
        } else {
            view->destinationDialog()->setDirectory(QString::fromStdString(folder.string()));
            view->destinationDialog()->selectFile(QString::fromStdString(folder.string()));
            QMetaObject::invokeMethod(view->destinationDialog(), "accept");
        }
        ASSERT_TRUE(test::waitFor([&] { return !view->isExtracting(); }));
        EXPECT_TRUE(view->extractButton()->isVisible());
        EXPECT_FALSE(view->cancelExtractionButton()->isVisible());
    };

    ArchivePreviewView* view = showArchive("assets.zip");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->extractButton()->text(), text::LocalizedText::filePreviewExtract());
    EXPECT_FALSE(view->revealButton()->isVisible());
    // Dismissing the chooser leaves everything as it was.
    ASSERT_NO_FATAL_FAILURE(extractInto(view, {}));
    EXPECT_TRUE(folders().empty());
    EXPECT_TRUE(revealed.empty());
    EXPECT_FALSE(view->destination());

    const fs::path theirs = sources.path() / "unzipped";
    ASSERT_EQ(test::run_process({"unzip", "-q", archive.string(), "-d", theirs.string()}).exit_code,
              0);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(extractInto(view, chosen.path()));
        EXPECT_FALSE(view->extractionError()->isVisible())
            << view->extractionError()->text().toStdString();
        const std::vector<fs::path> made = folders();
        // Each extraction makes a folder of its own: the archive's name and 8 hex digits.
        ASSERT_EQ(made.size(), static_cast<std::size_t>(round));
        ASSERT_TRUE(view->destination());
        const fs::path ours = view->destination()->toStdString();
        EXPECT_EQ(ours.parent_path(), chosen.path());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^assets-[0-9A-F]{8}$"))
                        .match(QString::fromStdString(ours.filename().string()))
                        .hasMatch())
            << ours;
        ASSERT_EQ(revealed.size(), static_cast<std::size_t>(round));
        EXPECT_EQ(revealed.back(), ours.string());
        const test::ProcessResult difference =
            test::run_process({"diff", "-r", ours.string(), theirs.string()});
        EXPECT_EQ(difference.exit_code, 0) << difference.out << difference.err;
        EXPECT_EQ(difference.out, "");
        EXPECT_TRUE(view->revealButton()->isVisible());
    }
    test::saveScreenshot(*setup.pane, "zip_preview_extracted");
    QTest::mouseClick(view->revealButton(), Qt::LeftButton);
    ASSERT_EQ(revealed.size(), 3u);
    EXPECT_EQ(revealed.back(), view->destination()->toStdString());

    // An archive with a link is refused at its listing, so Extract… never starts.
    view = showArchive("link.zip");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_TRUE(view->errorLabel()->text().contains(u"ZIP contains a symlink or special file"_qs))
        << view->errorLabel()->text().toStdString();
    EXPECT_FALSE(view->extractButton()->isEnabled());
    QTest::mouseClick(view->extractButton(), Qt::LeftButton);
    EXPECT_FALSE(view->isExtracting());
    EXPECT_EQ(view->destinationDialog(), nullptr);
    // Names that would land outside the folder are listed as they are; their extraction is
    // refused before anything is written, over the list.
    for (const char* path : {"parent.zip", "inner.zip", "absolute.zip"}) {
        SCOPED_TRACE(path);
        view = showArchive(path);
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->model()->entries().empty());
        const std::vector<fs::path> unchanged = folders();
        ASSERT_NO_FATAL_FAILURE(extractInto(view, chosen.path()));
        EXPECT_TRUE(view->extractionError()->isVisible());
        EXPECT_TRUE(
            view->extractionError()->text().contains(u"would land outside the chosen folder"_qs))
            << view->extractionError()->text().toStdString();
        EXPECT_EQ(folders(), unchanged);
    }
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(sources.path() / "escape.txt"));

    // Listed, but unpacking fails on the lying size: the failure shows over the list and the
    // half-made folder is gone.
    view = showArchive("lying.zip");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->entries().size(), 2u);
    const std::vector<fs::path> before = folders();
    ASSERT_NO_FATAL_FAILURE(extractInto(view, chosen.path()));
    EXPECT_TRUE(view->extractionError()->isVisible());
    EXPECT_FALSE(view->extractionError()->text().isEmpty());
    EXPECT_TRUE(view->list()->isVisible());
    EXPECT_EQ(folders(), before);
    EXPECT_FALSE(view->destination());
    EXPECT_FALSE(view->revealButton()->isVisible());
    EXPECT_EQ(revealed.size(), 3u);
    test::saveScreenshot(*setup.pane, "zip_preview_extract_failed");
}

// Asked for explicitly, an inert file opens with the desktop's default application from its
// private copy, never from the repository, and the copy is not runnable; a program is never
// offered.
TEST(SystemFilePreview, OpensOnlyInertCopiesWhenAsked) {
    PaneFixture setup;
    setup.repo.commit_file("media/song.mp3",
                           std::string("ID3\x04\0\0\0\0\0\0", 10) + std::string(200, 'a'), "song");
    setup.repo.commit_file("tools/run.sh", "#!/bin/sh\necho hi\n", "script");
    setup.repo.git({"update-index", "--chmod=+x", "tools/run.sh"});
    setup.repo.git({"commit", "-q", "-m", "runnable"});
    setup.repo.commit_file("bin/tool",
                           std::string("\x7f"
                                       "ELF\x02\x01\x01\0\0\0",
                                       10),
                           "tool");
    setup.open();
    // Stands in for the desktop: a file URL handed to it is noted as its source.
    QTextBrowser opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");

    setup.show("media/song.mp3", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    ASSERT_NE(setup.pane->systemPreview(), nullptr);
    QPushButton* open = setup.pane->systemPreview()->openButton();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), text::LocalizedText::filePreviewOpenDefault());
    EXPECT_EQ(open->text(), QStringLiteral("Open with Default Application"));
    // Nothing opens by itself.
    EXPECT_TRUE(opened.source().isEmpty());
    test::saveScreenshot(*setup.pane, "file_preview_system_open");
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_FALSE(opened.source().isEmpty());
    const fs::path copy = opened.source().toLocalFile().toStdString();
    EXPECT_EQ(copy, fs::path(setup.current->file()->filePath().toStdString()));
    EXPECT_NE(copy.parent_path(), setup.repo.path() / "media");
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::read_file(copy), setup.repo.git({"show", "HEAD:media/song.mp3"}));

    const QUrl first = opened.source();

    // A script shows as text, a program as the panel without the button.
    setup.show("tools/run.sh", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    EXPECT_EQ(setup.pane->systemPreview(), nullptr);
    EXPECT_NE(setup.pane->textFile(), nullptr);
    setup.show("bin/tool", "HEAD", false);
    ASSERT_TRUE(setup.settled());
    ASSERT_NO_FATAL_FAILURE(setup.pressPreview());
    ASSERT_NE(setup.pane->systemPreview(), nullptr);
    EXPECT_EQ(setup.pane->systemPreview()->openButton(), nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.source(), first);
}

}  // namespace
}  // namespace corvane::views
