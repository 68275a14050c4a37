/*
 * Declares the sheet that sets up a repository in one of two modes, fixed by the request it is
 * built with. Widgets are created by the constructor and its two form builders, and the private
 * reload methods then copy the store's state into them. The accessors hand out the sheet's own
 * widgets; those that belong to the other mode return null, as do the progress view and the
 * operation's cancel button for an initialization.
 */
#pragma once

#include <QHash>
#include <QPointer>

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace corvane::views {

class AskPassPromptPresenter;
class GitOperationProgressView;
class MiddleElidedLabel;

// Clones a remote repository into a folder the user picks, or makes a new empty repository.
// Every field is the store's own value and every button one store call; the sheet only shows
// what the store publishes, so a failed run leaves the form as the user filled it.
class RepositorySetupView : public SheetPanel {
    Q_OBJECT

  public:
    // The store is kept by reference and must outlive the sheet; the request is kept as the
    // sheet's own copy.
    RepositorySetupView(store::RepositoryStore& store, store::RepositorySetupRequest request,
                        QWidget* parent = nullptr);

    QSize sizeHint() const override;

    const store::RepositorySetupRequest& request() const { return m_request; }
    QLabel* titleLabel() const { return m_title; }
    // Clone mode.
    QLineEdit* sourceField() const { return m_source; }
    MiddleElidedLabel* destinationLabel() const { return m_destination; }
    QLineEdit* branchField() const { return m_branch; }
    QProgressBar* branchesSpinner() const { return m_branchesSpinner; }
    QToolButton* branchesMenuButton() const { return m_branchesButton; }
    QMenu* branchesMenu() const { return m_branchesMenu; }
    QLabel* branchStatusLabel() const { return m_branchStatus; }
    QPushButton* retryButton() const { return m_retry; }
    QCheckBox* shallowToggle() const { return m_shallow; }
    QSpinBox* depthField() const { return m_depth; }
    QCheckBox* submodulesToggle() const { return m_submodules; }
    GitOperationProgressView* progressView() const { return m_progress; }
    // Initialize mode.
    QLineEdit* directoryField() const { return m_directory; }
    QLineEdit* initialBranchField() const { return m_initialBranch; }
    // Both.
    QPushButton* chooseButton() const { return m_choose; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelOperationButton() const { return m_cancelOperation; }
    AskPassPromptPresenter* prompts() const { return m_prompts; }

  private:
    QWidget* buildCloneForm();
    QWidget* buildInitializeForm();
    // reloadBranches() calls markChosenBranch() and then reload(). reload() must not call back
    // into it, or the two would recurse.
    void reload();
    void reloadBranches();
    void markChosenBranch();
    void escape();
    bool isClone() const;

    store::RepositoryStore& m_store;
    store::RepositorySetupRequest m_request;
    QLabel* m_title = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_source = nullptr;
    MiddleElidedLabel* m_destination = nullptr;
    QLineEdit* m_branch = nullptr;
    QProgressBar* m_branchesSpinner = nullptr;
    QToolButton* m_branchesButton = nullptr;
    QMenu* m_branchesMenu = nullptr;
    // Maps each listed branch to its action, which the menu owns. The pointers are valid only
    // until the menu is cleared, so both are emptied together.
    QHash<QString, QAction*> m_branchItems;
    // The action that carries the checkmark, or null when the store's branch is empty or not
    // listed. It turns null by itself if the menu deletes the action.
    QPointer<QAction> m_checkedItem;
    QWidget* m_branchStatusRow = nullptr;
    QLabel* m_branchStatus = nullptr;
    QPushButton* m_retry = nullptr;
    QCheckBox* m_shallow = nullptr;
    QWidget* m_depthRow = nullptr;
    QLabel* m_depthLabel = nullptr;
    QSpinBox* m_depth = nullptr;
    QCheckBox* m_submodules = nullptr;
    GitOperationProgressView* m_progress = nullptr;
    QLineEdit* m_directory = nullptr;
    QLineEdit* m_initialBranch = nullptr;
    QPushButton* m_choose = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancelOperation = nullptr;
    AskPassPromptPresenter* m_prompts = nullptr;
    // The running state seen by the last reload(), which lets it notice the start of a run and
    // move the focus just once.
    bool m_wasRunning = false;
};

}  // namespace corvane::views
