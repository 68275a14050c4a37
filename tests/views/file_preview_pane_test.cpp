#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app_support/app_testing.h"
#include "previews/file_preview_store.h"
#include "store/store_testing.h"
#include "support/temp_dir.h"
#include "text/localized_text.h"
#include "views/previews/file_preview_pane.h"
#include "views/previews/preview_placeholder.h"
#include "views/previews/preview_text_file.h"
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
    const std::string header = "IHDR" + bigEndian(20000) + bigEndian(20000) +
                               std::string("\x08\x02\x00\x00\x00", 5);
    const std::string data = "IDAT" + std::string(48'000, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header +
           bigEndian(crc32Of(header)) + bigEndian(48'000) + data + bigEndian(crc32Of(data));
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
        EXPECT_EQ(text->textView()->toPlainText().size(), text->text()->size());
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
    setup.repo.commit_file("src/main.cpp", "int main() { return 0; }\n", "source");
    setup.repo.commit_file("asset.png", lfs, "pointer");
    setup.repo.commit_file("blob.bin", std::string("\x7f" "ELF\0\0\0\x01\x02", 9), "binary");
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
    for (const Place& place : {Place{"revision", "HEAD", false, {40, 30}},
                               Place{"index", "", false, {60, 50}},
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
        const std::string expected =
            place.working ? setup.repo.read("logo.png")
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

// Hidden is not gone: a hidden pane's load goes on; taking the store from the pane cancels it,
// and giving it back loads it once more by itself.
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

    const auto second = std::make_shared<FilePreviewStore>(preview->request(),
                                                           preview->dependencies());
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

}  // namespace
}  // namespace corvane::views
