#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::views {

// The sheet that sets the repository's own user.name and user.email: the values are the
// store's, the save is the store's, and a failed save keeps the sheet open with its error.
class CommitIdentityEditor : public SheetPanel {
    Q_OBJECT

  public:
    explicit CommitIdentityEditor(store::RepositoryStore& store, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emailField() const { return m_email; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    QLineEdit* m_name;
    QLineEdit* m_email;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

}  // namespace corvane::views
