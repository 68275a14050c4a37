#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace corvane::views {
class NativeListTableView;
}

namespace corvane::views {

// The sheet that throws away the changes of whole files: the files with check boxes, the scope,
// a preview of what discarding one file undoes, and a confirm that applies exactly the plan
// the store prepared for the current choice.
class FileDiscardView : public SheetPanel {
    Q_OBJECT

  public:
    explicit FileDiscardView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QCheckBox* includeStagedBox() const { return m_includeStaged; }
    QLineEdit* filterField() const { return m_filter; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    views::NativeListTableView* fileList() const { return m_files; }
    QLabel* selectionCount() const { return m_count; }
    QLabel* hiddenSelection() const { return m_hidden; }
    QCheckBox* deleteUntrackedBox() const { return m_deleteUntracked; }
    QLabel* previewHeader() const { return m_previewHeader; }
    QLabel* notice() const { return m_notice; }
    QPlainTextEdit* diffText() const { return m_diff; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* loadMoreButton() const { return m_loadMore; }

  private:
    void reload();
    void dismissUnlessApplying();

    store::RepositoryStore& m_store;
    QLabel* m_path;
    QCheckBox* m_includeStaged;
    QLabel* m_scopeHint;
    QLineEdit* m_filter;
    QCheckBox* m_selectAll;
    QStackedWidget* m_listStack;
    views::NativeListTableView* m_files = nullptr;
    QLabel* m_previewHeader;
    QLabel* m_notice;
    QStackedWidget* m_previewStack;
    QLabel* m_noTextDiff;
    QWidget* m_truncation;
    QPushButton* m_loadMore;
    QPlainTextEdit* m_diff;
    QLabel* m_count;
    QLabel* m_hidden;
    QCheckBox* m_deleteUntracked;
    QPushButton* m_retry;
    QProgressBar* m_busy;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

}  // namespace corvane::views
