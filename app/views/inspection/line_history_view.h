#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "store/store_types.h"
#include "views/kit/sheet_panel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane::views {

class DiffCodeView;
class HistoryPlaceholder;
class HistoryTableView;
class LineHistoryStore;

// The sheet of a line range's history: the commits that changed the lines, newest first, and
// git's patch for the range in the selected one. It loads when shown and closes its model when
// it goes.
class LineHistoryView : public SheetPanel {
    Q_OBJECT

  public:
    LineHistoryView(std::shared_ptr<LineHistoryStore> store, bool wrapsLines,
                    std::function<void()> dismiss, QWidget* parent = nullptr);
    ~LineHistoryView() override;

    QSize sizeHint() const override { return {1100, 720}; }

    LineHistoryStore& store() const { return *m_store; }
    HistoryTableView* table() const { return m_table; }
    DiffCodeView* patch() const { return m_patch; }
    QLabel* rangeLabel() const { return m_range; }
    QLabel* revisionLabel() const { return m_revision; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* closeButton() const { return m_close; }
    HistoryPlaceholder* emptyPlaceholder() const { return m_empty; }

  private:
    void refresh();
    void showPatch();

    std::shared_ptr<LineHistoryStore> m_store;
    store::HistoryCommitList m_commits;
    QLabel* m_range;
    QLabel* m_revision;
    QPushButton* m_close;
    QStackedWidget* m_list;
    HistoryTableView* m_table;
    QWidget* m_loading;
    HistoryPlaceholder* m_empty;
    QLabel* m_error;
    QPushButton* m_errorRetry;
    QPushButton* m_cancel;
    QPushButton* m_loadMore;
    QPushButton* m_retry;
    QCheckBox* m_wrap;
    QStackedWidget* m_patchArea;
    HistoryPlaceholder* m_selectCommit;
    DiffCodeView* m_patch;
    std::string m_shownPatch;
};

}  // namespace corvane::views
