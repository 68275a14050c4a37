#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class QWidget;

namespace corvane::views {

class DeletionConfirmationView;

// Creates a linked worktree: its folder, and on it a new branch from a start point, an existing
// branch, or a detached start point. The fields are the store's; the sheet stays open until the
// creation succeeds and shows why it failed.
class WorktreeCreateView : public SheetPanel {
    Q_OBJECT

  public:
    WorktreeCreateView(store::RepositoryStore& store, store::WorktreeCreateRequest request,
                       QWidget* parent = nullptr);

    QLineEdit* pathField() const { return m_path; }
    QToolButton* chooseButton() const { return m_choose; }
    QComboBox* modePicker() const { return m_mode; }
    QComboBox* existingBranchPicker() const { return m_existing; }
    QLineEdit* startPointField() const { return m_startPoint; }
    QToolButton* startPointMenuButton() const { return m_startMenu; }
    QLineEdit* newBranchField() const { return m_newBranch; }
    QCheckBox* trackToggle() const { return m_track; }
    QLabel* authorizationLabel() const { return m_authorization; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::WorktreeCreateRequest m_request;
    QWidget* m_form = nullptr;
    QLineEdit* m_path = nullptr;
    QToolButton* m_choose = nullptr;
    QComboBox* m_mode = nullptr;
    QWidget* m_existingRows = nullptr;
    QComboBox* m_existing = nullptr;
    QWidget* m_startRow = nullptr;
    QLineEdit* m_startPoint = nullptr;
    QToolButton* m_startMenu = nullptr;
    QWidget* m_newBranchRows = nullptr;
    QLineEdit* m_newBranch = nullptr;
    QCheckBox* m_track = nullptr;
    QLabel* m_authorization = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

// Confirms the removal of one linked worktree, with force offered from the start for one that
// holds changes. Whether it may be removed at all is the store's decision, asked again at each
// step; the sheet closes before the removal runs.
class WorktreeRemoveView : public SheetPanel {
    Q_OBJECT

  public:
    WorktreeRemoveView(store::RepositoryStore& store,
                       store::WorktreeRemoveConfirmation confirmation, QWidget* parent = nullptr);

    DeletionConfirmationView* confirmation() const { return m_view; }
    QCheckBox* forceToggle() const { return m_force; }
    QLabel* forceWarning() const { return m_forceWarning; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::WorktreeRemoveConfirmation m_confirmation;
    DeletionConfirmationView* m_view = nullptr;
    QCheckBox* m_force = nullptr;
    QLabel* m_forceWarning = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

}  // namespace corvane::views
