#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::views {

// Adds a remote or changes one: its name, its fetch URL and, unless pushes go to the fetch URL,
// a push URL of its own. The fields edit the store's values; the store checks and saves them.
// The fields hold the remote's real URLs, so that what is saved never carries a masked copy.
class RemoteEditorView : public SheetPanel {
    Q_OBJECT

  public:
    RemoteEditorView(store::RepositoryStore& store, store::RemoteEditorRequest request,
                     QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* fetchUrlField() const { return m_fetchUrl; }
    QCheckBox* usesFetchUrlToggle() const { return m_usesFetchUrl; }
    QLineEdit* pushUrlField() const { return m_pushUrl; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::RemoteEditorRequest m_request;
    QLabel* m_title;
    QLineEdit* m_name;
    QLineEdit* m_fetchUrl;
    QCheckBox* m_usesFetchUrl;
    QLabel* m_pushUrlTitle;
    QLineEdit* m_pushUrl;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

}  // namespace corvane::views
