#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QStackedWidget>
#include <QWidget>

#include <memory>
#include <optional>

#include "previews/file_preview_store.h"
#include "store/store_types.h"
#include "views/previews/preview_placeholder.h"

class QPushButton;

namespace corvane::views {

class PreviewTextFile;
class SystemFilePreview;

// A decoded picture drawn as large as fits, its proportions kept.
class PreviewImageCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewImageCanvas(QWidget* parent = nullptr);
    void setImage(QImage image);
    const QImage& image() const { return m_image; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_image;
};

// One file preview: its store's progress with Cancel, a file waiting to be loaded on request
// (its size and why it waits), a failure with Retry, a side without the file, or the loaded file
// in the view of the kind its name and first bytes choose. The pane starts the store it is given;
// only taking the store away from the pane, or the pane's end, cancels a load it runs (a hidden
// pane keeps loading), and a pane given that store again loads it once more by itself.
class FilePreviewPane : public QWidget {
    Q_OBJECT

  public:
    explicit FilePreviewPane(QWidget* parent = nullptr);
    ~FilePreviewPane() override;

    void setStore(std::shared_ptr<previews::FilePreviewStore> store);
    const std::shared_ptr<previews::FilePreviewStore>& store() const { return m_store; }
    // The page shown, for tests.
    QWidget* shownPage() const;
    QWidget* readyPage() const { return m_ready; }
    QWidget* loadingPage() const { return m_loading; }
    QWidget* missingPage() const { return m_missing; }
    PreviewPlaceholder* failedPage() const { return m_failed; }
    PreviewPlaceholder* deferredPage() const { return m_deferred; }
    PreviewImageCanvas* imageCanvas() const { return m_image; }
    // The view of a loaded text or other file; none for images or before a file is shown.
    PreviewTextFile* textFile() const { return m_textFile; }
    SystemFilePreview* systemPreview() const { return m_system; }
    QPushButton* loadButton() const { return m_load; }
    // Whether the loaded file is shown: for a picture, once it is decoded.
    bool isShowingFile() const;

  private:
    void refresh();
    void showFile();
    void clearFileViews();
    void letGo();

    std::shared_ptr<previews::FilePreviewStore> m_store;
    // The store whose load this pane cancelled when it let it go.
    std::weak_ptr<previews::FilePreviewStore> m_cancelled;
    QMetaObject::Connection m_connection;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    PreviewPlaceholder* m_deferred = nullptr;
    QPushButton* m_load = nullptr;
    PreviewPlaceholder* m_missing = nullptr;
    PreviewPlaceholder* m_failed = nullptr;
    QStackedWidget* m_ready = nullptr;
    QWidget* m_empty = nullptr;
    PreviewImageCanvas* m_image = nullptr;
    PreviewPlaceholder* m_imageFailed = nullptr;
    PreviewTextFile* m_textFile = nullptr;
    SystemFilePreview* m_system = nullptr;
    // The file whose view is shown, so that a redraw does not read it again.
    std::shared_ptr<previews::PreviewFileLease> m_shownFile;
    bool m_fileShown = false;
    QFutureWatcher<QImage>* m_decoding = nullptr;
    std::shared_ptr<previews::PreviewFileLease> m_decodingFile;
};

// The before and after previews of one file, side by side, each under its title.
class FilePreviewPairView : public QWidget {
    Q_OBJECT

  public:
    explicit FilePreviewPairView(QWidget* parent = nullptr);
    void setPair(const std::optional<store::FilePreviewPair>& pair);
    FilePreviewPane* side(bool before) const { return before ? m_before : m_after; }

  private:
    FilePreviewPane* m_before = nullptr;
    FilePreviewPane* m_after = nullptr;
};

}  // namespace corvane::views
