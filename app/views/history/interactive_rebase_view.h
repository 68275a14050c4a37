#pragma once

#include <QAbstractTableModel>

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace corvane::views {

// The store's rebase plan as rows of uniform height, oldest commit first: the action, the short
// id and the subject.
class InteractiveRebasePlanModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { actionColumn, oidColumn, subjectColumn, columnTotal };

    explicit InteractiveRebasePlanModel(store::RepositoryStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes the store's plan again: a plan of the same length changes its rows in place.
    void reload();

  private:
    store::RepositoryStore& m_store;
    std::vector<client::InteractiveRebaseDraftItem> m_items;
};

// Edits the plan of an interactive rebase in the store: per commit its action (and a reword's
// new message), and the order. The row chosen in the plan is edited by the controls beneath it,
// so the plan stays one list however long it is. Starting hands the plan to the store.
class InteractiveRebaseView : public SheetPanel {
    Q_OBJECT

  public:
    InteractiveRebaseView(store::RepositoryStore& store, store::InteractiveRebaseRequest request,
                          QWidget* parent = nullptr);

    QTableView* plan() const { return m_plan; }
    InteractiveRebasePlanModel* planModel() const { return m_model; }
    // Chooses the plan's row that the controls edit.
    void selectRow(int row);
    QComboBox* actionPicker() const { return m_action; }
    QToolButton* moveUpButton() const { return m_up; }
    QToolButton* moveDownButton() const { return m_down; }
    QPlainTextEdit* messageField() const { return m_message; }
    // Why a plan of `count` commits cannot start: more than the core rewrites at once.
    static QString tooManyCommitsText(std::int64_t count);
    QLabel* mergeWarningLabel() const { return m_merge; }
    QLabel* limitLabel() const { return m_limit; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* startButton() const { return m_start; }

  private:
    void reload();
    void reloadRowControls();
    int selectedRow() const;
    void setSelectedAction(bindings::InteractiveRebaseAction action);
    void cancel();

    store::RepositoryStore& m_store;
    store::InteractiveRebaseRequest m_request;
    InteractiveRebasePlanModel* m_model = nullptr;
    QTableView* m_plan = nullptr;
    QComboBox* m_action = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLabel* m_merge = nullptr;
    QLabel* m_limit = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_start = nullptr;
    // The commit whose row the controls edit; it keeps its row's choice when the row moves.
    std::string m_selectedOid;
};

}  // namespace corvane::views
