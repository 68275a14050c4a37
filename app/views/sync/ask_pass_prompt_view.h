#pragma once

#include <QObject>
#include <QPointer>

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane::views {

class TabSheetHost;

// The question that git or ssh asks while a remote operation of the tab runs: a user name, a
// password or passphrase, or a yes/no confirmation. The typed answer lives in the store alone
// until it is sent, and the field is wiped when the question ends.
class AskPassPromptView : public SheetPanel {
    Q_OBJECT

  public:
    AskPassPromptView(store::RepositoryStore& store, store::AskPassPromptRequest request,
                      QWidget* parent = nullptr);
    ~AskPassPromptView() override;

    const store::AskPassPromptRequest& request() const { return m_request; }
    QLabel* titleLabel() const { return m_title; }
    QPlainTextEdit* promptText() const { return m_prompt; }
    // The answer field; absent for a confirmation.
    QLineEdit* answerField() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    // "Continue", or "Allow" for a confirmation.
    QPushButton* answerButton() const { return m_answer; }
    // "Deny" of a confirmation; absent otherwise.
    QPushButton* denyButton() const { return m_deny; }

  private:
    void reload();
    void wipeField();

    store::RepositoryStore& m_store;
    store::AskPassPromptRequest m_request;
    QLabel* m_title;
    QPlainTextEdit* m_prompt;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_answer;
    QPushButton* m_deny = nullptr;
};

// Shows the store's pending credential prompt over one sheet (the one that runs the operation),
// only while the tab is visible; a hidden tab's prompt stays pending and returns with the tab.
class AskPassPromptPresenter : public QObject {
    Q_OBJECT

  public:
    AskPassPromptPresenter(store::RepositoryStore& store, QWidget& sheet);

    AskPassPromptView* shownPrompt() const;

  private:
    void reload();

    store::RepositoryStore& m_store;
    QPointer<QWidget> m_sheet;
    QPointer<TabSheetHost> m_host;
    QPointer<AskPassPromptView> m_shown;
};

}  // namespace corvane::views
