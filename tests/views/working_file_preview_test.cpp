#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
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
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "views/diff/diff_pane.h"
#include "views/previews/file_preview_pane.h"
#include "views/previews/image_preview_view.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

namespace fs = std::filesystem;
using store::ChangeArea;

std::string workingFilePng(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The working diff pane on a real window: a changed picture shows its before and after
// previews, and every preview copy is gone from disk once the selection has moved on.
class WorkingFilePreview : public ::testing::Test {
  protected:
    test::TempDir temporary{"corvane-working-previews"};
    QByteArray previousTemporary = qgetenv("TMPDIR");
    test::TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    WorkingFilePreview() {
        qputenv("TMPDIR", QByteArray::fromStdString(temporary.path().string()));
    }
    ~WorkingFilePreview() override {
        window.reset();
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
    bool settled() {
        const auto& s = window->store();
        return s.snapshot().has_value() && !s.isOpening() && !s.isMutating() &&
               !s.isRefreshInFlight() && !s.isLoadingDiff();
    }
    void clickChange(const std::string& path, ChangeArea area) {
        FileStatusTableView& list = *window->content().fileStatusPage()->listView(area);
        for (QModelIndex index = list.model()->index(0, 0); index.isValid();
             index = list.indexBelow(index)) {
            if (index.data(FileStatusTableView::displayPathRole).toString().toStdString() == path) {
                list.scrollTo(index);
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                                  list.visualRect(index).center());
                ASSERT_TRUE(test::waitFor([&] {
                    return settled() && store().selectedItem() &&
                           store().selectedItem()->change.displayPath == path;
                }));
                return;
            }
        }
        FAIL() << "no row shows " << path;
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
    // The files of the preview folders, by their contents.
    std::vector<std::string> leaseContents() const {
        std::vector<std::string> contents;
        for (const fs::path& lease : leases()) {
            for (const fs::directory_entry& file : fs::directory_iterator(lease)) {
                EXPECT_EQ(fs::status(lease).permissions(), fs::perms::owner_all);
                EXPECT_EQ(fs::status(file.path()).permissions(),
                          fs::perms::owner_read | fs::perms::owner_write);
                contents.push_back(test::read_file(file.path()));
            }
        }
        std::sort(contents.begin(), contents.end());
        return contents;
    }
};

TEST_F(WorkingFilePreview, APictureShowsBeforeAndAfterAndNoCopyOutlivesTheSelection) {
    repo.commit_file("logo.png", workingFilePng({40, 30}, QColor(200, 40, 40)), "logo");
    repo.commit_file("notes.txt", "one\n", "notes");
    repo.commit_file("blob.bin", std::string("\0\1\2\3", 4), "blob");
    repo.write("logo.png", workingFilePng({60, 50}, QColor(40, 80, 200)));
    repo.write("notes.txt", "one\ntwo\n");
    repo.write("new.png", workingFilePng({20, 20}, QColor(40, 160, 60)));
    repo.write("blob.bin", std::string("\0\1\2\4", 4));
    open();

    clickChange("logo.png", ChangeArea::unstaged);
    FilePreviewPairView& pair = *pane().previewPair();
    ASSERT_EQ(pane().content()->currentWidget(), &pair);
    ASSERT_TRUE(test::waitFor([&] {
        return pair.side(true)->isShowingFile() && pair.side(false)->isShowingFile();
    }));
    EXPECT_EQ(pair.side(true)->imageCanvas()->image().size(), QSize(40, 30));
    EXPECT_EQ(pair.side(false)->imageCanvas()->image().size(), QSize(60, 50));
    EXPECT_TRUE(pair.comparisonBar()->isVisible());
    // The copies are the index's picture and the working file's.
    std::vector<std::string> expected = {repo.git({"show", ":logo.png"}), repo.read("logo.png")};
    std::sort(expected.begin(), expected.end());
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
    EXPECT_TRUE(test::waitFor([&] { return leases().empty(); }));

    // An added picture has no before side.
    clickChange("new.png", ChangeArea::unstaged);
    ASSERT_EQ(pane().content()->currentWidget(), &pair);
    ASSERT_TRUE(test::waitFor([&] {
        return pair.side(true)->shownPage() == pair.side(true)->missingPage() &&
               pair.side(false)->isShowingFile();
    }));
    EXPECT_EQ(leaseContents(), std::vector<std::string>{repo.read("new.png")});

    // A binary without a preview kind offers Preview in its summary; pressing it shows the pair.
    clickChange("blob.bin", ChangeArea::unstaged);
    ASSERT_TRUE(test::waitFor([&] { return leases().empty(); }));
    ASSERT_TRUE(test::waitFor([&] { return pane().previewButton()->isVisible(); }));
    QTest::mouseClick(pane().previewButton(), Qt::LeftButton);
    ASSERT_EQ(pane().content()->currentWidget(), &pair);
    ASSERT_TRUE(test::waitFor([&] {
        return pair.side(true)->shownPage() == pair.side(true)->deferredPage() &&
               pair.side(false)->shownPage() == pair.side(false)->deferredPage();
    }));
    test::saveScreenshot(*window, "working_file_preview_deferred");
    EXPECT_TRUE(leases().empty());
}

}  // namespace
}  // namespace corvane::views
