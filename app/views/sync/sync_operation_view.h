/*
 * Declares a sheet bound to one store and one request, both handed over at construction. Its
 * widgets are held as raw pointers and the public accessors return those same pointers, so a
 * change made through an accessor changes the live dialog. Option controls start as null, while
 * pointers without an initializer have no usable value until the constructor sets them. The
 * summary rows and the shown area are kept beside the widgets as plain values that can be
 * compared.
 */
#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace corvane::views {

class AskPassPromptPresenter;
class SyncProgressPanel;

// The one dialog that fetches, pulls, pushes and fast-forwards. It keeps no state of its own:
// every option is a store property that a control edits, the store runs the operation, and the
// dialog shows its progress, result and error. Credential prompts show over it.
class SyncOperationView : public SheetPanel {
    Q_OBJECT

  public:
    SyncOperationView(store::RepositoryStore& store, store::SyncDialogRequest request,
                      QWidget* parent = nullptr);

    // The reference points into this view, so it must not be kept longer than the view lives.
    const store::SyncDialogRequest& request() const { return m_request; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* loadingView() const { return m_loading; }
    QWidget* noRemotesView() const { return m_noRemotes; }
    QWidget* form() const { return m_form; }
    QWidget* runView() const { return m_runView; }
    QCheckBox* allRemotesBox() const { return m_allRemotes; }
    QComboBox* remotePicker() const { return m_remote; }
    QLabel* formUrl() const { return m_formUrl; }
    QCheckBox* pruneBox() const { return m_prune; }
    QCheckBox* tagsBox() const { return m_tags; }
    QLineEdit* branchField() const { return m_branch; }
    // Takes a strategy rather than an index because m_strategies holds bare buttons; a change to
    // that list has to keep this lookup in step.
    QPushButton* strategyButton(bindings::PullStrategy strategy) const;
    QCheckBox* setUpstreamBox() const { return m_setUpstream; }
    QCheckBox* forceWithLeaseBox() const { return m_forceWithLease; }
    QLabel* forceWarning() const { return m_forceWarning; }
    // The push form's paragraph about submodule commits.
    QLabel* submoduleNote() const { return m_submoduleNote; }
    // The summary's texts in their order: each row's label, then its value.
    QStringList summaryTexts() const;
    QLabel* resultMessage() const { return m_resultMessage; }
    QLabel* errorLabel() const { return m_error; }
    SyncProgressPanel* progressPanel() const { return m_progress; }
    QPushButton* cancelOperationButton() const { return m_cancelOperation; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* startButton() const { return m_start; }
    AskPassPromptPresenter* prompts() const { return m_prompts; }

  private:
    void buildForm();
    void reload();
    void reloadForm();
    void reloadSummary();
    // Empty when there is no context to give, so test the result before reading it.
    std::optional<store::FastForwardSyncContext> fastForwardContext() const;

    enum class Area { loading, noRemotes, form, run };

    struct SummaryRow {
        QString label;
        QString value;
        bool isUrl = false;
        // Compares label, value and isUrl, so equal texts with a different isUrl still count as
        // different rows. It also lets two whole row vectors be compared with ==.
        bool operator==(const SummaryRow&) const = default;
    };

    // Held by reference and not owned: the store has to outlive the view.
    store::RepositoryStore& m_store;
    store::SyncDialogRequest m_request;
    QLabel* m_symbol;
    QLabel* m_title;
    QWidget* m_loading;
    QWidget* m_noRemotes;
    QWidget* m_form;
    // Null until a control is created, here and for the other members with this initializer; their
    // accessors then return null too.
    QCheckBox* m_allRemotes = nullptr;
    QComboBox* m_remote;
    QLabel* m_formUrlLabel;
    QLabel* m_formUrl;
    QCheckBox* m_prune = nullptr;
    QCheckBox* m_tags = nullptr;
    QLineEdit* m_branch = nullptr;
    std::vector<QPushButton*> m_strategies;
    QLabel* m_fastForwardFormNote = nullptr;
    QLabel* m_sourceBranch = nullptr;
    QCheckBox* m_setUpstream = nullptr;
    QCheckBox* m_forceWithLease = nullptr;
    QLabel* m_forceWarning = nullptr;
    QLabel* m_submoduleNote = nullptr;
    QWidget* m_runView;
    QWidget* m_summary;
    QGridLayout* m_summaryGrid;
    std::vector<SummaryRow> m_summaryRows;
    QLabel* m_fastForwardNote;
    QLabel* m_resultMessage;
    SyncProgressPanel* m_progress;
    QLabel* m_error;
    QPushButton* m_authorize;
    QPushButton* m_cancelOperation;
    QPushButton* m_close;
    QPushButton* m_start;
    AskPassPromptPresenter* m_prompts;
    // Empty until an area is recorded. An empty optional equals no Area, so a comparison with the
    // first area finds a difference.
    std::optional<Area> m_shownArea;
};

}  // namespace corvane::views
