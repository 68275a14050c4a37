#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane::views {

class AskPassPromptPresenter;
class GitOperationProgressView;
class HistoryPlaceholder;
class MiddleElidedLabel;

// Pushes one tag to a remote chosen in the sheet. It stays open while the push runs, shows its
// progress and git's output, asks git's credential questions over itself, and keeps the outcome
// on screen until the user closes it. All work and state are the store's.
class TagRemoteOperationView : public SheetPanel {
    Q_OBJECT

  public:
    TagRemoteOperationView(store::RepositoryStore& store, store::TagRemoteRequest request,
                           QWidget* parent = nullptr);

    QComboBox* remotePicker() const { return m_remote; }
    QLabel* tagLabel() const { return m_tag; }
    MiddleElidedLabel* objectLabel() const { return m_object; }
    QLabel* errorLabel() const { return m_error; }
    GitOperationProgressView* progressView() const { return m_progress; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* pushButton() const { return m_push; }
    QPushButton* cancelOperationButton() const { return m_cancelOperation; }
    AskPassPromptPresenter* prompts() const { return m_prompts; }
    // Which of loading, the form and "No Remotes" shows: 0, 1 or 2.
    int shownArea() const;

  private:
    void reload();
    void dismiss();

    store::RepositoryStore& m_store;
    store::TagRemoteRequest m_request;
    QStackedWidget* m_area;
    QLabel* m_tag;
    MiddleElidedLabel* m_object;
    QComboBox* m_remote;
    GitOperationProgressView* m_progress;
    QLabel* m_error;
    QPushButton* m_close;
    QPushButton* m_push;
    QPushButton* m_cancelOperation;
    AskPassPromptPresenter* m_prompts;
};

}  // namespace corvane::views
