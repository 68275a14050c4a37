#pragma once

#include <memory>

#include "views/kit/sheet_panel.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

class CommitTreeOutlineModel;
class CommitTreeStore;
class FilePreviewPane;
class PreviewPlaceholder;

// The "Browse Files" sheet of one commit: the outline of its tree on the left, and on the right
// the selected entry as text, as a rich preview or as its diff against a parent, with its file
// history and blame. The sheet owns its model; closing the sheet stops everything it reads.
class CommitTreeView final : public SheetPanel {
    Q_OBJECT

  public:
    CommitTreeView(store::RepositoryStore& store, const QString& oid, QWidget* parent = nullptr);
    ~CommitTreeView() override;

    // Shows the sheet for the commit over the tab that `within` belongs to.
    static CommitTreeView* present(store::RepositoryStore& store, const QString& oid,
                                   QWidget* within);

    CommitTreeStore& model() const { return *m_model; }
    QTreeView* outline() const { return m_outline; }
    CommitTreeOutlineModel* outlineModel() const { return m_outlineModel; }
    QStackedWidget* body() const { return m_body; }
    QLabel* title() const { return m_title; }
    QPlainTextEdit* textPreview() const { return m_text; }
    QPlainTextEdit* diffText() const { return m_diff; }
    FilePreviewPane* filePreview() const { return m_preview; }
    QWidget* truncationBar() const { return m_truncation; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QLabel* limitLabel() const { return m_limit; }
    QToolButton* previewModeButton() const { return m_previewMode; }
    QToolButton* diffModeButton() const { return m_diffMode; }
    QComboBox* parentPicker() const { return m_parents; }
    QPushButton* historyButton() const { return m_history; }
    QPushButton* blameButton() const { return m_blame; }
    QPushButton* closeButton() const { return m_close; }

  signals:
    void closeRequested();

  private:
    void refresh();
    QWidget* textPage(QWidget* parent);

    std::unique_ptr<CommitTreeStore> m_model;
    CommitTreeOutlineModel* m_outlineModel = nullptr;
    QTreeView* m_outline = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_previewMode = nullptr;
    QToolButton* m_diffMode = nullptr;
    QComboBox* m_parents = nullptr;
    QPushButton* m_history = nullptr;
    QPushButton* m_blame = nullptr;
    QPushButton* m_close = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    PreviewPlaceholder* m_failed = nullptr;
    PreviewPlaceholder* m_select = nullptr;
    PreviewPlaceholder* m_directory = nullptr;
    PreviewPlaceholder* m_noDiff = nullptr;
    PreviewPlaceholder* m_submodule = nullptr;
    QWidget* m_textPage = nullptr;
    QLabel* m_metadata = nullptr;
    QLabel* m_symlinkTitle = nullptr;
    QPlainTextEdit* m_text = nullptr;
    PreviewPlaceholder* m_binary = nullptr;
    QWidget* m_diffPage = nullptr;
    QPlainTextEdit* m_diff = nullptr;
    QWidget* m_richPage = nullptr;
    QLabel* m_richMetadata = nullptr;
    FilePreviewPane* m_preview = nullptr;
    QWidget* m_truncation = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_limit = nullptr;
};

}  // namespace corvane::views
