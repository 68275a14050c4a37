#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <memory>
#include <optional>

#include "previews/file_preview_store.h"
#include "store/store_types.h"
#include "views/previews/image_preview_view.h"
#include "views/previews/preview_placeholder.h"

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

class ArchivePreviewView;
class ImagePreviewCanvas;
class ImagePreviewView;
class PDFPreviewView;
class PreviewTextFile;
class SystemFilePreview;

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
    // The view of the loaded file, of its kind; none before a file is shown.
    ImagePreviewView* imageView() const { return m_imageView; }
    ImagePreviewCanvas* imageCanvas() const;
    PDFPreviewView* pdfView() const { return m_pdf; }
    ArchivePreviewView* archiveView() const { return m_archive; }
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
    ImagePreviewView* m_imageView = nullptr;
    PDFPreviewView* m_pdf = nullptr;
    ArchivePreviewView* m_archive = nullptr;
    PreviewTextFile* m_textFile = nullptr;
    SystemFilePreview* m_system = nullptr;
    // The file whose view is shown, so that a redraw does not read it again.
    std::shared_ptr<previews::PreviewFileLease> m_shownFile;
    bool m_fileShown = false;
};

// The before and after previews of one file, side by side, each under its title. For two sides
// that can be laid over each other (pictures) a bar offers side by side or overlay with an
// opacity; the overlay replaces the split once both sides are settled. The mode and opacity are
// the tab's when the view is bound to its store.
class FilePreviewPairView : public QWidget {
    Q_OBJECT

  public:
    explicit FilePreviewPairView(QWidget* parent = nullptr);
    ~FilePreviewPairView() override;
    void setPair(const std::optional<store::FilePreviewPair>& pair);
    // Reads and writes the comparison mode and opacity of the tab.
    void bindComparison(store::RepositoryStore& store);
    FilePreviewPane* side(bool before) const { return before ? m_before : m_after; }
    QWidget* comparisonBar() const { return m_bar; }
    QToolButton* overlayButton() const { return m_overlayButton; }
    QToolButton* sideBySideButton() const { return m_sideButton; }
    QSlider* opacitySlider() const { return m_opacity; }
    QLabel* opacityLabel() const { return m_opacityText; }
    // The overlaid picture while the overlay is shown.
    ImagePreviewView* overlay() const { return m_overlay; }
    bool supportsComparison() const;
    bool overlayReady() const;

  private:
    void setComparison(store::ImageComparisonMode mode, double opacity);
    void refresh();

    FilePreviewPane* m_before = nullptr;
    FilePreviewPane* m_after = nullptr;
    std::optional<store::FilePreviewPair> m_pair;
    QMetaObject::Connection m_beforeChanged;
    QMetaObject::Connection m_afterChanged;
    QWidget* m_bar = nullptr;
    QFrame* m_barDivider = nullptr;
    QToolButton* m_sideButton = nullptr;
    QToolButton* m_overlayButton = nullptr;
    QSlider* m_opacity = nullptr;
    QLabel* m_opacityText = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_split = nullptr;
    ImagePreviewView* m_overlay = nullptr;
    std::shared_ptr<previews::PreviewFileLease> m_overlaidBefore;
    std::shared_ptr<previews::PreviewFileLease> m_overlaidAfter;
    store::ImageComparisonMode m_mode = store::ImageComparisonMode::sideBySide;
    double m_opacityValue = 0.5;
    QPointer<store::RepositoryStore> m_store;
};

}  // namespace corvane::views
