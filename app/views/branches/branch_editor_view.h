#pragma once

#include "store/repository_store.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/sheet_panel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::views {

// Creates a local branch, from HEAD, a commit or a remote-tracking branch, or renames one. The
// sheet edits the store's name, track and check-out values and leaves the work to the store; it
// shows where a new branch will start, so that a branch never silently starts somewhere else
// than the user expects.
class BranchEditorView : public SheetPanel {
    Q_OBJECT

  public:
    BranchEditorView(store::RepositoryStore& store, store::BranchEditorRequest request,
                     QWidget* parent = nullptr);

    // The start point as the sheet shows it: the remote branch, the revision given, or HEAD.
    static QString startPointText(const store::BranchEditorRequest& request);

    QLabel* titleLabel() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* currentNameLabel() const { return m_currentName; }
    MiddleElidedLabel* startPointLabel() const { return m_startPoint; }
    QCheckBox* trackRemoteToggle() const { return m_trackRemote; }
    QLabel* trackHintLabel() const { return m_trackHint; }
    QCheckBox* checkoutToggle() const { return m_checkout; }
    QLabel* conflictLabel() const { return m_conflict; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::BranchEditorRequest m_request;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_currentName = nullptr;
    MiddleElidedLabel* m_startPoint = nullptr;
    QCheckBox* m_trackRemote = nullptr;
    QLabel* m_trackHint = nullptr;
    QCheckBox* m_checkout = nullptr;
    QLabel* m_conflict = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

}  // namespace corvane::views
