#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::views {

// Creates a branch at a reflog event's commit; nothing is checked out, so the current branch,
// the index and the working files stay as they are. It cannot be closed while git writes.
class ReflogRecoveryView : public SheetPanel {
    Q_OBJECT

  public:
    ReflogRecoveryView(store::RepositoryStore& store, store::ReflogRecoveryRequest request,
                       QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* createButton() const { return m_create; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::ReflogRecoveryRequest m_request;
    QLineEdit* m_name = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
};

}  // namespace corvane::views
