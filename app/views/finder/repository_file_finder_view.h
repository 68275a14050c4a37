#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "bindings/app_generated.h"
#include "store/repository_store.h"
#include "views/kit/native_list.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace corvane::views {
class NativeListTableView;
class TabSheetHost;
}  // namespace corvane::views

namespace corvane::views {

class RepositoryFileFinderStore;

// The find-file sheet: a search field, the best matches of the repository's files and the
// buttons that open the selected one's history or blame. It searches when it comes on screen
// and resets its finder when it leaves.
class RepositoryFileFinderView : public SheetPanel {
    Q_OBJECT

  public:
    using Open =
        std::function<void(const bindings::RepositoryFileMatch&, store::RepositoryFileAction)>;
    enum class Results { loading, failed, empty, list };

    RepositoryFileFinderView(std::shared_ptr<RepositoryFileFinderStore> finder, Open open,
                             std::function<void()> close, QWidget* parent = nullptr);

    RepositoryFileFinderStore& finder() const { return *m_finder; }
    Results results() const;
    QLineEdit* searchField() const { return m_search; }
    views::NativeListTableView* list() const { return m_list; }
    QLabel* scopeLabel() const { return m_scope; }
    QLabel* countLabel() const { return m_count; }
    QLabel* limitLabel() const { return m_limited; }
    QLabel* errorLabel() const { return m_errorText; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* historyButton() const { return m_history; }
    QPushButton* blameButton() const { return m_blame; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reload();
    void openSelected(store::RepositoryFileAction action);
    void openBlame(const bindings::RepositoryFileMatch& match);
    views::NativeList<bindings::RepositoryFileMatch> fileList();

    std::shared_ptr<RepositoryFileFinderStore> m_finder;
    Open m_open;
    std::function<void()> m_close;
    QLineEdit* m_search;
    QPushButton* m_closeButton;
    QStackedWidget* m_results;
    QLabel* m_errorText;
    QPushButton* m_retry;
    views::NativeListTableView* m_list;
    QLabel* m_scope;
    QLabel* m_count;
    QLabel* m_limited;
    QPushButton* m_refresh;
    QPushButton* m_history;
    QPushButton* m_blame;
};

// Shows the tab's file finder as a sheet over the tab while its store holds one. Another sheet
// shown over it (an error alert, say) replaces it for a while: the finder comes back, with its
// text, once that sheet is gone.
class RepositoryFileFinderPresenter : public QObject {
    Q_OBJECT

  public:
    RepositoryFileFinderPresenter(store::RepositoryStore& store, views::TabSheetHost& host);

    RepositoryFileFinderView* shownView() const { return m_view; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reload();

    store::RepositoryStore& m_store;
    views::TabSheetHost& m_host;
    QPointer<RepositoryFileFinderView> m_view;
};

}  // namespace corvane::views
