#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace corvane::views {

// Asks before a cherry-pick, a revert or a reset of the history's commit: names the operation and
// the commit, offers the reset mode or the mainline parent where they apply, and starts the work
// through the store only when the user confirms. A hard reset says first how many tracked files
// with changes it will overwrite.
class HistoryOperationView : public SheetPanel {
    Q_OBJECT

  public:
    HistoryOperationView(store::RepositoryStore& store, store::HistoryOperationRequest request,
                         QWidget* parent = nullptr);

    // The tracked files of the snapshot whose changes a hard reset overwrites.
    static std::int64_t overwrittenTrackedFiles(const bindings::StatusSnapshot& snapshot);
    // What the sheet says before a hard reset that overwrites `count` tracked files' changes.
    static QString overwriteText(std::int64_t count);

    QLabel* titleLabel() const { return m_title; }
    QRadioButton* resetModeButton(bindings::ResetMode mode) const;
    QLabel* resetDescriptionLabel() const { return m_resetDescription; }
    QLabel* overwriteLabel() const { return m_overwrite; }
    QComboBox* mainlineParentPicker() const { return m_mainline; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void cancel();

    store::RepositoryStore& m_store;
    store::HistoryOperationRequest m_request;
    QLabel* m_title = nullptr;
    QButtonGroup* m_resetModes = nullptr;
    QLabel* m_resetDescription = nullptr;
    QLabel* m_overwrite = nullptr;
    QComboBox* m_mainline = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

}  // namespace corvane::views
