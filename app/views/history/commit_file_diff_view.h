/*
 * Declares the widget that turns a store's state into a header, a stack of content pages and a
 * truncation bar. The store is held by reference and its changes come in as a StoreProperty
 * through storeChanged, with a separate reload method for the header, the content and the
 * truncation bar. Diff projections travel in a Built value through a future watcher, and two
 * revision counts tie what is on screen to the store's document. The public accessors hand out the
 * inner widgets themselves, which stay mutable even through a const view.
 */
#pragma once

#include <QFutureWatcher>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "store/diff_projection.h"
#include "store/repository_store.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace corvane::views {

class DiffCodeView;
class HistoryPlaceholder;
class MiddleElidedLabel;
class FilePreviewPairView;
class SideBySideDiffView;

// The diff of the file selected in a commit's changed files: unified or side by side, before
// and after previews for files a preview claims, the byte limit with Load More, cancel, retry,
// and the file's patch saved or copied. Everything it shows is the store's.
class CommitFileDiffView : public QWidget {
    Q_OBJECT

  public:
    // The store is kept as a reference, not copied, so it must outlive this widget and cannot be
    // swapped for another later.
    explicit CommitFileDiffView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QStackedWidget* content() const { return m_content; }
    QWidget* diffBody() const { return m_body; }
    // This and the next three are defined out of line because their fields are HistoryPlaceholder
    // pointers: turning one into a QWidget pointer needs the full class, which is only forward
    // declared here.
    QWidget* noFileState() const;
    QWidget* loadingState() const;
    QWidget* failedState() const;
    QWidget* cancelledState() const;
    QWidget* noHunksState() const { return m_noHunks; }
    FilePreviewPairView* previews() const { return m_previews; }
    DiffCodeView* unifiedView() const { return m_unified; }
    SideBySideDiffView* sideBySideView() const { return m_sideBySide; }
    QLabel* titleLabel() const { return m_title; }
    MiddleElidedLabel* pathLabel() const { return m_path; }
    QToolButton* patchMenuButton() const { return m_patchMenu; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* cancelButton() const { return m_cancel; }
    QWidget* layoutPicker() const { return m_layoutPicker; }
    QWidget* truncationBar() const { return m_truncation; }
    QLabel* truncationText() const { return m_truncationText; }
    QLabel* maximumReachedLabel() const { return m_maximumReached; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QPushButton* previewButton() const { return m_preview; }
    // Whether the diff views hold the store's current document.
    bool isShowingCurrentDocument() const;

  private:
    // The result of one build, carrying the revision it belongs to so that it can be told apart
    // from a newer document's. The projections are shared and const, so passing a Built on copies
    // pointers and not text. Each pointer is null until it is set.
    struct Built {
        std::uint64_t revision = 0;
        std::shared_ptr<const store::DiffCodeProjection> unified;
        std::shared_ptr<const store::DiffCodeProjection> oldSide;
        std::shared_ptr<const store::DiffCodeProjection> newSide;
    };

    QWidget* buildHeader();
    QWidget* buildTruncationBar();
    void storeChanged(store::StoreProperty property);
    void startBuild();
    void reloadHeader();
    void reloadContent();
    void reloadTruncation();

    store::RepositoryStore& m_store;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    MiddleElidedLabel* m_path = nullptr;
    QWidget* m_layoutPicker = nullptr;
    QToolButton* m_unifiedButton = nullptr;
    QToolButton* m_sideBySideButton = nullptr;
    QToolButton* m_patchMenu = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_cancel = nullptr;
    QStackedWidget* m_content = nullptr;
    HistoryPlaceholder* m_loading = nullptr;
    HistoryPlaceholder* m_failed = nullptr;
    HistoryPlaceholder* m_cancelled = nullptr;
    HistoryPlaceholder* m_noFile = nullptr;
    QWidget* m_noHunks = nullptr;
    QLabel* m_noHunksTitle = nullptr;
    QLabel* m_noHunksDetail = nullptr;
    QPushButton* m_preview = nullptr;
    FilePreviewPairView* m_previews = nullptr;
    QWidget* m_body = nullptr;
    QStackedWidget* m_views = nullptr;
    DiffCodeView* m_unified = nullptr;
    SideBySideDiffView* m_sideBySide = nullptr;
    QWidget* m_truncation = nullptr;
    QLabel* m_truncationText = nullptr;
    QWidget* m_truncationBusy = nullptr;
    QLabel* m_maximumReached = nullptr;
    QPushButton* m_loadMore = nullptr;

    // Counts the store's documents; the views show the one whose count they were built from.
    std::uint64_t m_documentRevision = 0;
    // Both counts start at 0, so they are equal before any document has been counted; equality
    // alone does not prove that one was built.
    std::uint64_t m_shownRevision = 0;
    bool m_building = false;
    // Empty means no path at all, which is distinct from a path of zero bytes.
    std::optional<store::PathBytes> m_shownPath;
    QFutureWatcher<Built>* m_watcher = nullptr;
};

}  // namespace corvane::views
