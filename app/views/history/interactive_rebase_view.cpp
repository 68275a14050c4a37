/*
 * Lets the user reorder commits, choose an action for each and reword messages before an
 * interactive rebase starts. The plan lives in the store: every edit goes there first, and the
 * store's change notice then runs reload(), which refreshes the table model's copy, the warnings,
 * the selection and the row controls. The chosen row is remembered by commit oid, not by number,
 * so that it survives a move. Since edits and refreshes feed each other, the code compares values
 * or blocks signals before it writes, and the model must be reloaded before a row found in the
 * store is used as an index into it.
 */
#include "views/history/interactive_rebase_view.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "store/interactive_rebase_plan.h"
#include "text/catalog_keys.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "views/kit/combo_box.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::InteractiveRebaseAction;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// This is the order of the entries in the action box. An action left out of this list would not be
// found by findData, and the box would then show no choice for such a row.
constexpr InteractiveRebaseAction allActions[] = {
    InteractiveRebaseAction::pick, InteractiveRebaseAction::reword, InteractiveRebaseAction::squash,
    InteractiveRebaseAction::fixup, InteractiveRebaseAction::drop};

bool samePlanLength(const std::vector<client::InteractiveRebaseDraftItem>& left,
                    const std::vector<client::InteractiveRebaseDraftItem>& right) {
    return left.size() == right.size();
}

}  // namespace

QString InteractiveRebaseView::tooManyCommitsText(std::int64_t count) {
    return text::formatText(LocalizedText::lookup(text::TextId::rebaseTooManyCommits), {count});
}

// The model starts with its own copy of the plan, so the rows the table sees change only inside
// reload(), together with the signals that announce it.
InteractiveRebasePlanModel::InteractiveRebasePlanModel(store::RepositoryStore& store,
                                                       QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_items(store.interactiveRebaseItems()) {}

// A flat table has no children, so a valid parent gets zero rows; the same holds for columns.
int InteractiveRebasePlanModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int InteractiveRebasePlanModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnTotal;
}

QVariant InteractiveRebasePlanModel::data(const QModelIndex& index, int role) const {
    // An index can be older than the current rows, so the row is checked against the size before
    // it is used.
    if (!index.isValid() || index.row() >= static_cast<int>(m_items.size())) {
        return {};
    }
    const client::InteractiveRebaseDraftItem& item = m_items[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case actionColumn:
                return LocalizedText::rebaseActionName(item.action);
            case oidColumn:
                return item.shortOID;
            case subjectColumn:
                // A reworded commit shows the first line of its new message: "Fix
                // parser\n\nDetails" gives "Fix parser". An empty message gives an empty cell, and
                // the other actions show the commit's own subject.
                return item.action == InteractiveRebaseAction::reword
                           ? QString::fromStdString(item.message).section(u'\n', 0, 0)
                           : item.subject;
            default:
                break;
        }
    }
    if (role == Qt::FontRole && index.column() == oidColumn) {
        const QFont mono =
            textFont(TextStyle::caption, QFontDatabase::systemFont(QFontDatabase::FixedFont));
        return mono;
    }
    // The tooltip keeps the commit's own subject even for a reword, so the old wording can still
    // be read beside the new.
    if (role == Qt::ToolTipRole && index.column() == subjectColumn) {
        return plainToolTip(item.subject);
    }
    return {};
}

void InteractiveRebasePlanModel::reload() {
    std::vector<client::InteractiveRebaseDraftItem> items = m_store.interactiveRebaseItems();
    // With the same number of rows, as after a move or a change of action, dataChanged is enough,
    // and the view keeps its scroll position and current row. A different length needs a model
    // reset, which clears the selection without emitting the selection model's signals; the view's
    // reload() then restores it by oid.
    if (samePlanLength(items, m_items)) {
        m_items = std::move(items);
        // For an empty plan the last row would be -1, which gives no valid index, so nothing is
        // emitted.
        if (!m_items.empty()) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnTotal - 1));
        }
        return;
    }
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

InteractiveRebaseView::InteractiveRebaseView(store::RepositoryStore& store,
                                             store::InteractiveRebaseRequest request,
                                             QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("interactiveRebase"));
    setMinimumSize(700, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    QLabel* title = plainLabel(LocalizedText::rebaseInteractive(), this);
    title->setFont(textFont(TextStyle::title));
    layout->addWidget(title);
    QLabel* base =
        plainLabel(LocalizedText::rebaseBase(QString::fromStdString(m_request.base.shortOid),
                                             QString::fromStdString(m_request.base.subject)),
                   this);
    base->setFont(textFont(TextStyle::caption));
    // Room for two lines of the caption, measured after its font is set, since the metrics depend
    // on it: a line spacing of 16 gives 34 pixels.
    base->setMaximumHeight(base->fontMetrics().lineSpacing() * 2 + 2);
    setLabelColor(*base, ColorRole::secondary);
    layout->addWidget(base);

    m_model = new InteractiveRebasePlanModel(m_store, this);
    m_plan = new QTableView(this);
    m_plan->setObjectName(QStringLiteral("interactiveRebase.plan"));
    // The model is set before the column widths and the selection connection below: the widths
    // need existing columns, and setModel() installs a new selection model, so an earlier
    // connection would be left on the old one.
    m_plan->setModel(m_model);
    m_plan->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_plan->setSelectionMode(QAbstractItemView::SingleSelection);
    m_plan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are chosen whole: Tab goes on to the controls that edit the chosen row.
    m_plan->setTabKeyNavigation(false);
    m_plan->setShowGrid(false);
    m_plan->setWordWrap(false);
    m_plan->verticalHeader()->hide();
    m_plan->horizontalHeader()->hide();
    m_plan->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_plan->verticalHeader()->setDefaultSectionSize(26);
    m_plan->setColumnWidth(InteractiveRebasePlanModel::actionColumn, 110);
    m_plan->setColumnWidth(InteractiveRebasePlanModel::oidColumn, 90);
    m_plan->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_plan, 1);

    auto* rowControls = new QHBoxLayout;
    rowControls->setSpacing(8);
    m_action = new ComboBox(this);
    m_action->setObjectName(QStringLiteral("interactiveRebase.action"));
    m_action->setAccessibleName(LocalizedText::rebaseAction());
    m_action->setFixedWidth(110);
    for (InteractiveRebaseAction action : allActions) {
        // The enum value is stored as an int beside the text, so a choice is read back from the
        // data and does not depend on the entry's position or language.
        m_action->addItem(LocalizedText::rebaseActionName(action), static_cast<int>(action));
    }
    rowControls->addWidget(m_action);
    rowControls->addStretch(1);
    m_up = pageIconButton(QStringLiteral("chevron.up"), LocalizedText::rebaseMoveUp(), this);
    m_down = pageIconButton(QStringLiteral("chevron.down"), LocalizedText::rebaseMoveDown(), this);
    rowControls->addWidget(m_up);
    rowControls->addWidget(m_down);
    layout->addLayout(rowControls);
    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("interactiveRebase.message"));
    m_message->setPlaceholderText(LocalizedText::rebaseNewMessage());
    // Tab leaves the editor instead of typing a tab character, which keeps the sheet usable from
    // the keyboard.
    m_message->setTabChangesFocus(true);
    const int line = m_message->fontMetrics().lineSpacing();
    // The editor grows between two and five lines: with a line spacing of 16, from 44 to 92
    // pixels.
    m_message->setMinimumHeight(line * 2 + 12);
    m_message->setMaximumHeight(line * 5 + 12);
    layout->addWidget(m_message);

    m_merge = coloredCaption(LocalizedText::rebaseMergeUnsupported(), ColorRole::orange, this);
    layout->addWidget(m_merge);
    m_limit = coloredCaption(QString(), ColorRole::orange, this);
    m_limit->setObjectName(QStringLiteral("interactiveRebase.limit"));
    layout->addWidget(m_limit);

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_start = sheetDefaultButton(LocalizedText::rebaseStart(), this);
    m_start->setObjectName(QStringLiteral("interactiveRebase.start"));
    layout->addLayout(sheetButtonRow(m_cancel, m_start));

    // Records the oid of the row that became current. The row comes from the table but the items
    // from the store, so it is checked against the store's size; an invalid or too large row
    // clears the choice.
    connect(m_plan->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                const auto& items = m_store.interactiveRebaseItems();
                m_selectedOid = current.isValid() && current.row() < static_cast<int>(items.size())
                                    ? items[static_cast<std::size_t>(current.row())].oid
                                    : std::string();
                reloadRowControls();
            });
    // The activated signal comes only from the user's choice, so reloadRowControls() can set the
    // index in code without writing the action back to the store.
    connect(m_action, &QComboBox::activated, this, [this](int index) {
        setSelectedAction(static_cast<InteractiveRebaseAction>(m_action->itemData(index).toInt()));
    });
    // The row is looked up at the time of the click, so repeated clicks keep moving the same
    // commit: from row 3, two clicks on the up button ask for 3 and then 2, once the store has
    // moved it.
    const auto move = [this](std::int64_t offset) {
        const int row = selectedRow();
        if (row >= 0) {
            m_store.moveInteractiveRebaseItem(row, offset);
        }
    };
    connect(m_up, &QToolButton::clicked, this, [move] { move(-1); });
    connect(m_down, &QToolButton::clicked, this, [move] { move(1); });
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        const int row = selectedRow();
        if (row < 0) {
            return;
        }
        std::vector<client::InteractiveRebaseDraftItem> items = m_store.interactiveRebaseItems();
        const std::string message = m_message->toPlainText().toStdString();
        // An unchanged text is not assigned again, which stops an edit and the reload it causes
        // from chasing each other. The whole list is copied, changed in one item and handed back.
        if (items[static_cast<std::size_t>(row)].message != message) {
            items[static_cast<std::size_t>(row)].message = message;
            m_store.assignInteractiveRebaseItems(std::move(items));
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_start, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button's enabled state dates from the last reload.
        if (m_store.canStartInteractiveRebase()) {
            m_store.startInteractiveRebase();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_plan;
    reloadOnChanges(m_store, this,
                    {StoreProperty::interactiveRebaseItems, StoreProperty::isMutating},
                    [this] { reload(); });
    // The first reload hides the warnings that do not apply and sets up the buttons; selecting row
    // 0 afterwards goes through the selection signal, which fills in the row controls. With an
    // empty plan nothing is selected and those controls stay disabled.
    reload();
    selectRow(0);
}

void InteractiveRebaseView::selectRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    m_plan->selectionModel()->setCurrentIndex(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Finds the remembered commit in the store's present order. With oids a, b, c and c remembered the
// result is 2; it is -1 when nothing is remembered or the commit has left the plan.
int InteractiveRebaseView::selectedRow() const {
    const auto& items = m_store.interactiveRebaseItems();
    const auto found = std::find_if(items.begin(), items.end(),
                                    [this](const client::InteractiveRebaseDraftItem& item) {
                                        return item.oid == m_selectedOid;
                                    });
    return m_selectedOid.empty() || found == items.end() ? -1
                                                         : static_cast<int>(found - items.begin());
}

void InteractiveRebaseView::setSelectedAction(InteractiveRebaseAction action) {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    m_store.setInteractiveRebaseAction(
        m_store.interactiveRebaseItems()[static_cast<std::size_t>(row)].oid, action);
}

void InteractiveRebaseView::reload() {
    // The model comes first: the row below is found in the store's list, and it must be a valid
    // row of the model as well.
    m_model->reload();
    const auto& items = m_store.interactiveRebaseItems();
    m_merge->setVisible(std::any_of(
        items.begin(), items.end(),
        [](const client::InteractiveRebaseDraftItem& item) { return item.hasMultipleParents; }));
    // The core rewrites at most so many commits at once; a longer plan is refused here, with
    // the reason, rather than after Start.
    const bool tooLong = items.size() > store::largestInteractiveRebasePlan;
    m_limit->setText(tooLong ? tooManyCommitsText(static_cast<std::int64_t>(items.size()))
                             : QString());
    m_limit->setVisible(tooLong);
    // The selection follows its commit when the rows move.
    const int row = selectedRow();
    if (row >= 0 && m_plan->currentIndex().row() != row) {
        // The same commit is still chosen, only at another row, so the handler that records the
        // oid need not run; the row controls are refreshed below in any case.
        const QSignalBlocker blocker(m_plan->selectionModel());
        m_plan->selectionModel()->setCurrentIndex(
            m_model->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // With the signals blocked the table is not told that its current row moved, so it has to
        // be repainted explicitly or the old highlight could remain.
        m_plan->viewport()->update();
    }
    reloadRowControls();
    m_start->setEnabled(m_store.canStartInteractiveRebase());
}

void InteractiveRebaseView::reloadRowControls() {
    const int row = selectedRow();
    const auto& items = m_store.interactiveRebaseItems();
    const bool chosen = row >= 0;
    m_action->setEnabled(chosen);
    // The ends of the plan stop movement: of three rows, row 0 cannot go up, and row 2 cannot go
    // down because 2 + 1 is not below 3. A single row allows neither.
    m_up->setEnabled(chosen && row > 0);
    m_down->setEnabled(chosen && row + 1 < static_cast<int>(items.size()));
    if (!chosen) {
        m_message->setVisible(false);
        return;
    }
    const client::InteractiveRebaseDraftItem& item = items[static_cast<std::size_t>(row)];
    const int actionIndex = m_action->findData(static_cast<int>(item.action));
    if (m_action->currentIndex() != actionIndex) {
        m_action->setCurrentIndex(actionIndex);
    }
    const bool reword = item.action == InteractiveRebaseAction::reword;
    m_message->setVisible(reword);
    const QString message = QString::fromStdString(item.message);
    // The text is replaced only when it differs, because setPlainText() would throw the cursor
    // back to the start and clear the undo history while the user types. Signals are blocked so
    // that filling the editor is not taken for an edit and written to the store.
    if (m_message->toPlainText() != message) {
        const QSignalBlocker blocker(m_message);
        m_message->setPlainText(message);
    }
}

// Withdraws the request from the store instead of closing the sheet directly. The ids are compared
// so that a sheet still around after a newer request has taken its place cannot dismiss that one;
// with no request present nothing happens.
void InteractiveRebaseView::cancel() {
    const std::optional<store::InteractiveRebaseRequest>& shown =
        m_store.interactiveRebaseRequest();
    if (shown && shown->id == m_request.id) {
        m_store.assignInteractiveRebaseRequest(std::nullopt);
    }
}

}  // namespace corvane::views
