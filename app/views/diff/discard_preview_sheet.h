#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QPushButton;
class QProgressBar;
class QStackedWidget;

namespace corvane::views {

class SideBySideDiffView;

// Asks before a hunk or some lines of the working diff are thrown away: the file as it is
// against the file after the discard, prepared and checked by the core, and Confirm only while
// that preview still matches the repository.
class DiscardPreviewSheet : public SheetPanel {
    Q_OBJECT

  public:
    explicit DiscardPreviewSheet(store::RepositoryStore& store, QWidget* parent = nullptr);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    SideBySideDiffView* preview() const { return m_preview; }
    QLabel* summary() const { return m_summary; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    QLabel* m_path = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_summary = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_previewPage = nullptr;
    QLabel* m_placeholder = nullptr;
    SideBySideDiffView* m_preview = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_stale = nullptr;
    QPushButton* m_retryPreview = nullptr;
    QPushButton* m_retryRefresh = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    bool m_hasShownPreview = false;
    bindings::DiffDocument m_shownDiff;
};

}  // namespace corvane::views
