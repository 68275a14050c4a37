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
// The URL fields show a URL's user information and secret query values masked; what the user
// types over a mask is written back with the real value it hid, so that saving never carries
// the mask into git's configuration.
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
    // A URL field: the real value it was last filled with, and the real value its own typing
    // last wrote to the store (its text then stays as typed).
    struct UrlField {
        QLineEdit* field = nullptr;
        QString real;
        QString written;
    };

    void reload();
    void showUrl(UrlField& url, const QString& value);
    void typeUrl(UrlField& url, const QString& typed,
                 void (store::RepositoryStore::*assign)(QString));
    void cancel();

    store::RepositoryStore& m_store;
    store::RemoteEditorRequest m_request;
    QLabel* m_title;
    QLineEdit* m_name;
    QLineEdit* m_fetchUrl;
    QCheckBox* m_usesFetchUrl;
    QLabel* m_pushUrlTitle;
    QLineEdit* m_pushUrl;
    UrlField m_fetch;
    UrlField m_push;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

}  // namespace corvane::views
