#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "store/store_types.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace corvane::views {

class BlameTableView;
class DiffCodeView;
class FileInspectionStore;
class HistoryPlaceholder;
class HistoryTableView;
class LineHistoryView;
class TabSheetHost;

// The content of a file inspection window: the history of a path (its commits following
// renames, the selected commit's patch of the file and its metadata) or the blame of a file,
// with the history of a selected line range in a sheet. It draws its model and hands every
// action to it; the only state of its own is whether the patch wraps long lines.
class FileInspectionView : public QWidget {
    Q_OBJECT

  public:
    FileInspectionView(std::shared_ptr<FileInspectionStore> store, std::function<void()> close,
                       bool wrapsLines = false, QWidget* parent = nullptr);
    // Built before its model is known, so that an inspection asked for later shows without
    // waiting for its window's widgets. It is shown only once `bind` has given it its model.
    explicit FileInspectionView(QWidget* parent = nullptr);
    ~FileInspectionView() override;

    // Once per view: the model it shows from now on, what its Close button does, and whether its
    // patches start wrapped.
    void bind(std::shared_ptr<FileInspectionStore> store, std::function<void()> close,
              bool wrapsLines);

    FileInspectionStore& store() const { return *m_store; }
    QLabel* pathLabel() const { return m_path; }
    QLabel* revisionLabel() const { return m_revision; }
    QAbstractButton* blameButton() const { return m_blameMode; }
    QAbstractButton* historyButton() const { return m_historyMode; }
    QCheckBox* includeLocalChangesBox() const { return m_includeLocal; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* cancelButton() const { return m_cancel; }
    HistoryTableView* historyTable() const { return m_historyTable; }
    // The blame's table and its line history's controls, made when they are first needed.
    BlameTableView* blameTable() { return blameArea().table; }
    QPushButton* lineHistoryButton() { return blameArea().lineHistory; }
    QLabel* lineHistoryHint() { return blameArea().lineHistoryHint; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QLabel* historyErrorLabel() const { return m_historyError; }
    DiffCodeView* diffView() const { return m_diff; }
    QPushButton* diffLoadMoreButton() const { return m_diffLoadMore; }
    QLabel* detailOIDLabel() const { return m_detailOID; }
    // The state shown where the list or the blame goes, the patch and the commit detail.
    QWidget* listContent() const;
    QWidget* diffContent() const;
    QWidget* detailContent() const;
    QWidget* rightPane() const { return m_right; }
    TabSheetHost* sheetHost() const { return m_sheets; }
    LineHistoryView* lineHistoryView() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildHeader();
    QWidget* buildListPane();
    void applyBlameTable(bool shown);
    struct BlameArea {
        QWidget* area = nullptr;
        BlameTableView* table = nullptr;
        QLabel* lineHistoryHint = nullptr;
        QPushButton* lineHistory = nullptr;
        QLabel* truncated = nullptr;
    };
    // A window that shows a history only never needs the blame's table, and making it costs
    // about a millisecond of the window's build.
    const BlameArea& blameArea();
    QWidget* buildDiffPane();
    QWidget* buildDetail();
    void refresh();
    void refreshHeader();
    void refreshList();
    void refreshDiff();
    void refreshDetail();
    void refreshLineHistory();
    void applyHistoryTable();

    std::shared_ptr<FileInspectionStore> m_store;
    std::function<void()> m_onClose;
    bool m_wrapsLines = false;
    bool m_shownOnce = false;
    store::HistoryCommitList m_commits;
    std::int64_t m_commitsEpoch = -1;
    QLabel* m_path = nullptr;
    QLabel* m_revision = nullptr;
    QAbstractButton* m_blameMode = nullptr;
    QAbstractButton* m_historyMode = nullptr;
    QWidget* m_modes = nullptr;
    QCheckBox* m_includeLocal = nullptr;
    QPushButton* m_refresh = nullptr;
    QSplitter* m_body = nullptr;
    QStackedWidget* m_list = nullptr;
    HistoryTableView* m_historyTable = nullptr;
    // Each placeholder is made when it is first shown.
    HistoryPlaceholder* m_cancelled = nullptr;
    HistoryPlaceholder* m_failed = nullptr;
    HistoryPlaceholder* m_historyLoading = nullptr;
    HistoryPlaceholder* m_historyEmpty = nullptr;
    HistoryPlaceholder* m_blameLoading = nullptr;
    HistoryPlaceholder* m_binary = nullptr;
    BlameArea m_blame;
    QWidget* m_statusRow = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_historyError = nullptr;
    QWidget* m_followRow = nullptr;
    QWidget* m_followBusy = nullptr;
    QPushButton* m_loadMore = nullptr;
    QWidget* m_right = nullptr;
    QWidget* m_diffPane = nullptr;
    QStackedWidget* m_diffContent = nullptr;
    QCheckBox* m_wrap = nullptr;
    HistoryPlaceholder* m_waitingBusy = nullptr;
    HistoryPlaceholder* m_waitingStopped = nullptr;
    HistoryPlaceholder* m_diffLoading = nullptr;
    HistoryPlaceholder* m_diffFailed = nullptr;
    HistoryPlaceholder* m_diffSelect = nullptr;
    HistoryPlaceholder* m_noText = nullptr;
    DiffCodeView* m_diff = nullptr;
    std::string m_shownDiff;
    QWidget* m_truncation = nullptr;
    QLabel* m_truncatedText = nullptr;
    QWidget* m_diffBusy = nullptr;
    QPushButton* m_diffLoadMore = nullptr;
    QLabel* m_diffMaximum = nullptr;
    QStackedWidget* m_detail = nullptr;
    HistoryPlaceholder* m_detailLoading = nullptr;
    HistoryPlaceholder* m_detailFailed = nullptr;
    HistoryPlaceholder* m_detailSelect = nullptr;
    QWidget* m_detailShown = nullptr;
    QLabel* m_detailOID = nullptr;
    QLabel* m_detailAuthor = nullptr;
    QLabel* m_detailEmail = nullptr;
    QLabel* m_detailDate = nullptr;
    QLabel* m_detailMessage = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    TabSheetHost* m_sheets = nullptr;
    const void* m_shownLineHistory = nullptr;
};

}  // namespace corvane::views
