#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane::views {

class MiddleElidedLabel;

// Creates a tag at the request's start point (HEAD without one): its name, whether it is
// annotated or lightweight, and an annotated tag's message. The inputs are the store's; the
// sheet closes as soon as the store takes the creation.
class TagCreateView : public SheetPanel {
    Q_OBJECT

  public:
    TagCreateView(store::RepositoryStore& store, store::TagCreateRequest request,
                  QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* annotatedButton() const { return m_annotated; }
    QPushButton* lightweightButton() const { return m_lightweight; }
    MiddleElidedLabel* targetLabel() const { return m_target; }
    QPlainTextEdit* messageEditor() const { return m_message; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* createButton() const { return m_create; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::TagCreateRequest m_request;
    QLineEdit* m_name;
    QPushButton* m_annotated;
    QPushButton* m_lightweight;
    MiddleElidedLabel* m_target;
    QLabel* m_messageTitle;
    QPlainTextEdit* m_message;
    QPushButton* m_cancel;
    QPushButton* m_create;
};

}  // namespace corvane::views
