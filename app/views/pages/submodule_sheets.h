#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <memory>
#include <optional>

#include "store/repository_store.h"
#include "views/confirmations/deletion_confirmation_view.h"
#include "views/kit/sheet_panel.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;

namespace corvane::views {

class HistoryPlaceholder;
class NativeListTableView;
class SubmoduleDetailsStore;

// Adds a submodule from a URL at a path inside the repository, optionally tracking a branch. The
// fields are the store's, so what was typed survives closing the sheet; the sheet stays open
// until the add succeeds and shows why it failed.
class SubmoduleAddView : public SheetPanel {
    Q_OBJECT

  public:
    explicit SubmoduleAddView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QLineEdit* urlField() const { return m_url; }
    QLineEdit* pathField() const { return m_path; }
    QLineEdit* branchField() const { return m_branch; }
    QLabel* errorLabel() const { return m_error; }
    QProgressBar* progress() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    QWidget* m_form = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_branch = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

// One submodule in depth: the commits its parent records in HEAD, the index and the checkout,
// the commits between two of them, whether the target is published, and its removal after a
// confirmation shown in place of the details.
class SubmoduleDetailsView : public SheetPanel {
    Q_OBJECT

  public:
    SubmoduleDetailsView(store::RepositoryStore& store, store::SubmoduleDetailsRequest request,
                         QWidget* parent = nullptr);
    ~SubmoduleDetailsView() override;

    // The text that says whether the target commit is published, for the details.
    static QString publicationText(const bindings::SubmoduleDetails& details);

    SubmoduleDetailsStore* detailsStore() const { return m_details.get(); }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* scopeButton(bindings::SubmoduleComparisonScope scope) const;
    QLabel* errorLabel() const { return m_error; }
    QLabel* idLabel(int row) const { return m_ids[row]; }
    QLabel* publicationLabel() const { return m_publication; }
    QLabel* localChangesLabel() const { return m_localChanges; }
    NativeListTableView* commits() const { return m_commits; }
    QWidget* objectsUnavailable() const;
    QWidget* noCommitChanges() const;
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* removalBlockedLabel() const { return m_blocked; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* closeButton() const { return m_close; }
    // The removal confirmation while it is asked, else null.
    DeletionConfirmationView* removal() const;
    QPushButton* confirmRemoveButton() const { return m_confirmRemove; }
    QPushButton* cancelRemoveButton() const { return m_cancelRemove; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void attach();
    void reload();
    void askRemoval();
    void endRemoval();
    void close();

    store::RepositoryStore& m_store;
    store::SubmoduleDetailsRequest m_request;
    std::shared_ptr<SubmoduleDetailsStore> m_details;
    bool m_loadedOnce = false;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_refresh = nullptr;
    QButtonGroup* m_scopes = nullptr;
    QLabel* m_error = nullptr;
    QStackedWidget* m_main = nullptr;
    QWidget* m_loading = nullptr;
    HistoryPlaceholder* m_noDetails = nullptr;
    QWidget* m_loaded = nullptr;
    QLabel* m_ids[3] = {};
    QLabel* m_publication = nullptr;
    QLabel* m_localChanges = nullptr;
    QStackedWidget* m_commitArea = nullptr;
    HistoryPlaceholder* m_objectsUnavailable = nullptr;
    HistoryPlaceholder* m_noCommits = nullptr;
    QWidget* m_commitTable = nullptr;
    NativeListTableView* m_commits = nullptr;
    QWidget* m_limitRow = nullptr;
    QPushButton* m_loadMore = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_blocked = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_close = nullptr;
    // The pending removal: a copy of the details shown when the user asked.
    std::optional<bindings::SubmoduleDetails> m_removal;
    QPointer<DeletionConfirmationView> m_removalView;
    QPointer<QPushButton> m_confirmRemove;
    QPointer<QPushButton> m_cancelRemove;
};

}  // namespace corvane::views
