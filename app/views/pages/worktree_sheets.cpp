/*
 * Builds the two worktree sheets, one that creates a worktree and one that confirms a removal. In
 * the creation sheet each edit goes to the store, and the store's change signal leads to reload,
 * which writes the values back into the fields. The removal sheet keeps only the force tick itself
 * and hands it over on confirmation. Neither sheet closes itself when cancelled: it clears its
 * request in the store, and only if the id there is still its own. Both ask the store for
 * permission when drawing the confirm button and again when it is clicked.
 */
#include "views/pages/worktree_sheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "platform/icons.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "views/confirmations/deletion_confirmation_view.h"
#include "views/kit/combo_box.h"
#include "views/kit/page_controls.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"

namespace corvane::views {

using store::StoreProperty;
using store::WorktreeBranchMode;
using text::LocalizedText;

// The request is kept for its id, which cancel compares with the one in the store; the field
// values come from the store and not from the request.
WorktreeCreateView::WorktreeCreateView(store::RepositoryStore& store,
                                       store::WorktreeCreateRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("worktreeCreate"));
    setFixedWidth(520);
    QVBoxLayout* layout = sheetLayout(this);
    layout->addWidget(sheetTitleLabel(LocalizedText::worktreeCreate(), this));

    // All the inputs sit in this one widget, so reload can disable them with a single call during
    // a mutation while the captions below stay as they are.
    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    QFormLayout* fixed = sheetForm();
    auto* pathRow = new QHBoxLayout;
    m_path = new QLineEdit(m_form);
    m_path->setObjectName(QStringLiteral("worktree.path"));
    pathRow->addWidget(m_path, 1);
    m_choose =
        pageIconButton(QStringLiteral("folder"), LocalizedText::actionChooseEllipsis(), m_form);
    pathRow->addWidget(m_choose);
    fixed->addRow(LocalizedText::worktreePath(), pathRow);
    m_mode = new ComboBox(m_form);
    m_mode->setObjectName(QStringLiteral("worktree.branchMode"));
    // Each item carries its mode as an int. The handler reads it back and reload finds the item by
    // it, so the order of the items is free to change.
    m_mode->addItem(LocalizedText::worktreeNewBranchMode(),
                    static_cast<int>(WorktreeBranchMode::newBranch));
    m_mode->addItem(LocalizedText::worktreeExistingBranchMode(),
                    static_cast<int>(WorktreeBranchMode::existingBranch));
    m_mode->addItem(LocalizedText::worktreeDetached(),
                    static_cast<int>(WorktreeBranchMode::detached));
    fixed->addRow(LocalizedText::worktreeBranchMode(), m_mode);
    form->addLayout(fixed);

    // This group, the start row and the new branch rows each have a widget of their own, so reload
    // can hide fields, labels and hints together according to the mode.
    m_existingRows = new QWidget(m_form);
    QFormLayout* existing = sheetForm(m_existingRows);
    m_existing = new ComboBox(m_existingRows);
    existing->addRow(LocalizedText::branchName(), m_existing);
    existing->addRow(secondaryCaption(LocalizedText::worktreeExistingHint(), m_existingRows));
    form->addWidget(m_existingRows);

    m_startRow = new QWidget(m_form);
    QFormLayout* start = sheetForm(m_startRow);
    auto* startLine = new QHBoxLayout;
    m_startPoint = new QLineEdit(m_startRow);
    startLine->addWidget(m_startPoint, 1);
    m_startMenu = pageIconButton(QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
                                 LocalizedText::branchStartPoint(), m_startRow);
    m_startMenu->setPopupMode(QToolButton::InstantPopup);
    auto* startMenu = new QMenu(m_startMenu);
    m_startMenu->setMenu(startMenu);
    startLine->addWidget(m_startMenu);
    start->addRow(LocalizedText::branchStartPoint(), startLine);
    form->addWidget(m_startRow);

    m_newBranchRows = new QWidget(m_form);
    QFormLayout* newBranch = sheetForm(m_newBranchRows);
    m_newBranch = new QLineEdit(m_newBranchRows);
    m_newBranch->setObjectName(QStringLiteral("worktree.newBranch"));
    newBranch->addRow(LocalizedText::branchName(), m_newBranch);
    m_track = new QCheckBox(LocalizedText::worktreeTrackRemote(), m_newBranchRows);
    newBranch->addRow(m_track);
    newBranch->addRow(secondaryCaption(LocalizedText::worktreeTrackHint(), m_newBranchRows));
    form->addWidget(m_newBranchRows);
    layout->addWidget(m_form);

    m_authorization =
        secondaryCaption(LocalizedText::statusRepositoryAuthorizationRequired(), this);
    layout->addWidget(m_authorization);
    m_error = errorCaption(this);
    layout->addWidget(m_error);

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_confirm = sheetDefaultButton(LocalizedText::actionCreate(), this);
    m_confirm->setObjectName(QStringLiteral("worktree.confirmCreate"));
    layout->addLayout(sheetButtonRow(m_cancel, m_confirm));

    onFieldEdited(*m_path, this, [this](const QString& text) { m_store.assignWorktreePath(text); });
    connect(m_choose, &QToolButton::clicked, this, [this] { m_store.chooseWorktreeLocation(); });
    // activated fires only when the user picks an item. The setCurrentIndex calls in reload
    // therefore do not write back to the store; currentIndexChanged would.
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        m_store.assignWorktreeBranchMode(
            static_cast<WorktreeBranchMode>(m_mode->itemData(index).toInt()));
    });
    // The first entry of the picker carries an empty string, so picking it clears the chosen
    // branch in the store.
    connect(m_existing, &QComboBox::activated, this, [this](int index) {
        m_store.assignWorktreeExistingBranch(m_existing->itemData(index).toString());
    });
    onFieldEdited(*m_startPoint, this,
                  [this](const QString& text) { m_store.assignWorktreeStartPoint(text); });
    // The menu is filled each time it opens, so it offers the branches the store holds at that
    // moment. clear deletes the old actions together with their connections.
    connect(startMenu, &QMenu::aboutToShow, this, [this, startMenu] {
        startMenu->clear();
        // The helper runs only during this call and may capture by reference, but the triggered
        // handler runs later and so needs its own copy of the value.
        const auto item = [&](const QString& label, const QString& value) {
            connect(startMenu->addAction(label), &QAction::triggered, this,
                    [this, value] { m_store.assignWorktreeStartPoint(value); });
        };
        item(QStringLiteral("HEAD"), QStringLiteral("HEAD"));
        for (const bindings::BranchInfo& branch : m_store.localBranches()) {
            // The store takes the branch's bytes from its list by the full name shown.
            item(store::visibleTextOf(branch.displayName), pageText(branch.fullName));
        }
        startMenu->addSeparator();
        for (const bindings::RemoteBranchInfo& branch : m_store.remoteBranches()) {
            // Two remotes can each have a branch of the same name, so the label puts the remote in
            // front, as in origin/main, while the full name is what goes to the store.
            item(store::visibleTextOf(branch.remoteDisplayName + '/' + branch.displayName),
                 pageText(branch.fullName));
        }
    });
    onFieldEdited(*m_newBranch, this,
                  [this](const QString& text) { m_store.assignWorktreeNewBranch(text); });
    // toggled also fires on changes made by code, which is why reload blocks the signal while it
    // sets the box.
    connect(m_track, &QCheckBox::toggled, this,
            [this](bool checked) { m_store.assignWorktreeTrackRemote(checked); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The button shows the answer from the last reload, so the store is asked again at the
        // moment of the click.
        if (m_store.canCreateWorktree()) {
            m_store.createWorktree();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_path;
    // These are the store values that reload draws from, directly or through canCreateWorktree. A
    // property that reload starts to use must be added here, or the sheet will show an old value
    // until something else changes.
    reloadOnChanges(
        m_store, this,
        {StoreProperty::worktreePath, StoreProperty::worktreeBranchMode,
         StoreProperty::worktreeStartPoint, StoreProperty::worktreeNewBranch,
         StoreProperty::worktreeExistingBranch, StoreProperty::worktreeTrackRemote,
         StoreProperty::worktreeCreateError, StoreProperty::isMutating,
         StoreProperty::localBranches, StoreProperty::remoteBranches, StoreProperty::worktrees,
         StoreProperty::isLoadingWorktrees, StoreProperty::worktreesError},
        [this] { reload(); });
    reload();
}

// Redraws the whole sheet from the store, whichever property changed. It also runs while the user
// types, as each edit changes the store, so setting a value here must not send it back as a new
// edit.
void WorktreeCreateView::reload() {
    showFieldText(*m_path, m_store.worktreePath());
    showFieldText(*m_startPoint, m_store.worktreeStartPoint());
    showFieldText(*m_newBranch, m_store.worktreeNewBranch());
    const WorktreeBranchMode mode = m_store.worktreeBranchMode();
    m_mode->setCurrentIndex(m_mode->findData(static_cast<int>(mode)));
    {
        // Without the blocker, setChecked would emit toggled and call the store from inside a
        // reload. The braces limit the blocking to this one change.
        const QSignalBlocker blocker(m_track);
        m_track->setChecked(m_store.worktreeTrackRemote());
    }
    // Branches checked out in any worktree, this tab's included, are listed but not offered.
    auto* model = new QStandardItemModel(m_existing);
    // The first entry stands for no choice. It guarantees that index 0 exists even with no local
    // branches, which the fallback below relies on.
    auto* choose = new QStandardItem(LocalizedText::actionChoose());
    choose->setData(QString(), Qt::UserRole);
    model->appendRow(choose);
    const std::vector<bindings::WorktreeInfo>& worktrees = m_store.worktrees();
    for (const bindings::BranchInfo& branch : m_store.localBranches()) {
        auto* item = new QStandardItem(store::visibleTextOf(branch.displayName));
        // The label is a form made for display; the data is the text that goes to the store and
        // that findData compares with the store's choice.
        item->setData(pageText(branch.displayName), Qt::UserRole);
        // A detached worktree has no branch and matches nothing. With worktrees on main and topic,
        // those two entries are disabled and a third branch, docs, stays selectable.
        const bool checkedOut = std::any_of(worktrees.begin(), worktrees.end(),
                                            [&](const bindings::WorktreeInfo& worktree) {
                                                return worktree.branch == branch.displayName;
                                            });
        if (checkedOut) {
            // Only the enabled flag is removed, so the entry remains visible in the list but
            // cannot be picked.
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
        model->appendRow(item);
    }
    // The picker deletes the model it had made or was given as its child.
    m_existing->setModel(model);
    // The new model brings a new selection, so the choice has to be set again. A branch that is no
    // longer listed gives -1, which becomes 0, the entry for no choice.
    const int chosen = m_existing->findData(m_store.worktreeExistingBranch());
    m_existing->setCurrentIndex(chosen < 0 ? 0 : chosen);

    // An existing branch shows only its picker, a new branch shows the start point and the name
    // fields, and detached shows the start point alone.
    m_existingRows->setVisible(mode == WorktreeBranchMode::existingBranch);
    m_startRow->setVisible(mode != WorktreeBranchMode::existingBranch);
    m_newBranchRows->setVisible(mode == WorktreeBranchMode::newBranch);
    const bool mutating = m_store.isMutating();
    m_form->setEnabled(!mutating);
    m_authorization->setVisible(m_store.worktreeLocationNeedsAuthorization());
    m_error->setText(m_store.worktreeCreateError().value_or(QString()));
    m_error->setVisible(m_store.worktreeCreateError().has_value());
    m_cancel->setEnabled(!mutating);
    m_confirm->setEnabled(m_store.canCreateWorktree());
}

// Escape comes here too and is not stopped by the disabled Cancel button, so the mutation check is
// needed to keep the sheet open while the creation runs.
void WorktreeCreateView::cancel() {
    if (m_store.isMutating()) {
        return;
    }
    const std::optional<store::WorktreeCreateRequest>& shown = m_store.worktreeCreateRequest();
    // If the store has moved on to another request, clearing it would close a sheet that is not
    // this one.
    if (shown && shown->id == m_request.id) {
        m_store.assignWorktreeCreateRequest(std::nullopt);
    }
}

// The force box, its warning and the two buttons are created before the confirmation view, because
// its constructor takes them. The confirmation is kept both for the worktree it names and for its
// id.
WorktreeRemoveView::WorktreeRemoveView(store::RepositoryStore& store,
                                       store::WorktreeRemoveConfirmation confirmation,
                                       QWidget* parent)
    : SheetPanel(parent), m_store(store), m_confirmation(std::move(confirmation)) {
    setObjectName(QStringLiteral("worktreeRemove"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_force = new QCheckBox(LocalizedText::worktreeForceRemove(), content);
    m_force->setObjectName(QStringLiteral("worktree.forceRemove"));
    contentLayout->addWidget(m_force);
    m_forceWarning =
        coloredCaption(LocalizedText::worktreeForceRemoveWarning(), ColorRole::orange, content);
    contentLayout->addWidget(m_forceWarning);
    m_cancel = sheetButton(LocalizedText::actionCancel());
    m_confirm = sheetButton(LocalizedText::worktreeRemove());
    m_confirm->setObjectName(QStringLiteral("worktree.confirmRemove"));
    const QString path = pageText(m_confirmation.worktree.displayPath);
    m_view = new DeletionConfirmationView(LocalizedText::worktreeRemove(), path,
                                          LocalizedText::worktreeRemoveWarning(path), content,
                                          {m_cancel, m_confirm}, this);
    m_view->setKeyButtons(m_confirm, m_cancel);
    layout->addWidget(m_view);

    // The tick is not stored anywhere but in the box, so no store change follows it and reload
    // must be called from here to show or hide the warning.
    connect(m_force, &QCheckBox::toggled, this, [this] { reload(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The worktree list may have changed since the button was drawn, so permission is asked
        // again. The force flag is read at the click as well.
        if (m_store.canRemoveWorktree(m_confirmation.worktree)) {
            m_store.confirmWorktreeRemoval(m_force->isChecked());
        }
    });
    onEscape = [this] { cancel(); };
    // Focus starts on Cancel, so pressing Space right after the sheet opens does not start the
    // removal.
    initialFocus = m_cancel;
    reloadOnChanges(m_store, this,
                    {StoreProperty::isMutating, StoreProperty::worktrees,
                     StoreProperty::isLoadingWorktrees, StoreProperty::worktreesError},
                    [this] { reload(); });
    reload();
}

// The force tick affects only the warning; whether removal is permitted depends on the worktree
// alone.
void WorktreeRemoveView::reload() {
    m_forceWarning->setVisible(m_force->isChecked());
    m_confirm->setEnabled(m_store.canRemoveWorktree(m_confirmation.worktree));
}

// There is no mutation check as in the creation sheet, so this one can be cancelled at any time.
// The id check again protects a newer confirmation.
void WorktreeRemoveView::cancel() {
    const std::optional<store::WorktreeRemoveConfirmation>& shown =
        m_store.worktreeRemoveConfirmation();
    if (shown && shown->id == m_confirmation.id) {
        m_store.assignWorktreeRemoveConfirmation(std::nullopt);
    }
}

}  // namespace corvane::views
