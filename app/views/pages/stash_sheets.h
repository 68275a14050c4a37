#pragma once

#include <QString>

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::views {

// Stashes the tab's changes: all of them, the staged ones, or all while keeping the staged ones
// in place, with or without untracked files and with an optional message. The inputs are the
// store's, reset by the store at each opening; the stash itself runs after the sheet closed.
class StashCreateView : public SheetPanel {
    Q_OBJECT

  public:
    StashCreateView(store::RepositoryStore& store, store::StashCreateRequest request,
                    QWidget* parent = nullptr);

    QPushButton* modeButton(bindings::StashCreateMode mode) const;
    QCheckBox* includeUntrackedToggle() const { return m_untracked; }
    QLineEdit* messageField() const { return m_message; }
    QLabel* stagedNote() const { return m_stagedNote; }
    QLabel* keepStagedNote() const { return m_keepStagedNote; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::StashCreateRequest m_request;
    QButtonGroup* m_modes = nullptr;
    QCheckBox* m_untracked = nullptr;
    QLineEdit* m_message = nullptr;
    QLabel* m_stagedNote = nullptr;
    QLabel* m_keepStagedNote = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

// Turns the stash of the request into a new branch at the commit it was made on. The user only
// names the branch; git checks the name.
class StashBranchView : public SheetPanel {
    Q_OBJECT

  public:
    StashBranchView(store::RepositoryStore& store, store::StashBranchRequest request,
                    QWidget* parent = nullptr);

    QLabel* stashLabel() const { return m_stash; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::StashBranchRequest m_request;
    QLabel* m_stash = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

}  // namespace corvane::views
