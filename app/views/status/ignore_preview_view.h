#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace corvane::views {

// The sheet that appends ignore rules for untracked files to the root .gitignore: the kind of
// rule, the exact lines the store prepared, and a write of exactly that preparation.
class IgnorePreviewView : public SheetPanel {
    Q_OBJECT

  public:
    explicit IgnorePreviewView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QComboBox* rulePicker() const { return m_rule; }
    QLabel* ruleHint() const { return m_ruleHint; }
    QPlainTextEdit* patterns() const { return m_patterns; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* staleLabel() const { return m_stale; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

  private:
    void reload();
    void dismissUnlessApplying();

    store::RepositoryStore& m_store;
    QLabel* m_target;
    QComboBox* m_rule;
    QLabel* m_ruleHint;
    QPlainTextEdit* m_patterns;
    QWidget* m_preparing;
    QLabel* m_error;
    QLabel* m_stale;
    QPushButton* m_retry;
    QProgressBar* m_busy;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

}  // namespace corvane::views
