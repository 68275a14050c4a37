/*
 * Builds the sheet for cloning or initializing a repository and keeps it in step with the store.
 * The request's mode decides once, in the constructor, which of the two forms is built; widgets of
 * the other form stay null. User input goes straight to the store through assign calls, and the
 * store's changed signal brings it back through reload(), reloadBranches() or markChosenBranch().
 * Programmatic updates must not count as user input, so text fields listen to textEdited, and the
 * check boxes and the depth field are blocked while reload() sets them.
 */
#include "views/library/repository_setup_view.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/commands/git_operation_progress_view.h"
#include "views/kit/focus_wheel.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/system_colors.h"
#include "views/kit/text_styles.h"
#include "views/sync/ask_pass_prompt_view.h"

namespace corvane::views {

using bindings::SyncOperationStatus;
using store::RepositorySetupMode;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// The spin box's range and the clamp in reload() share these bounds. A shallow clone needs at
// least one commit, so zero is not offered.
constexpr int minimumDepth = 1;
constexpr int maximumDepth = 10000;

// Plain text keeps Qt from reading markup into messages, such as an error that contains angle
// brackets. Word wrap lets a long message grow downwards instead of widening the sheet.
QLabel* setupCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::caption, label->font()));
    return label;
}

// A field that follows the store: the store's value is written in only when it differs, so the
// cursor and selection stay where the user left them while typing.
void follow(QLineEdit& field, const QString& value) {
    if (field.text() != value) {
        // setText() emits textChanged but not textEdited, so this does not call back into the
        // store.
        field.setText(value);
    }
}

// The clone's progress as the shared progress view draws it: while git names no percentage, or
// no phase, the line says that the repository is being cloned.
bindings::SyncProgress shownProgress(const bindings::CloneProgress& clone) {
    bindings::SyncProgress progress;
    progress.operationId = clone.operationId;
    progress.status = clone.status;
    progress.command = clone.command;
    progress.output = clone.output;
    progress.outputBytes = clone.outputBytes;
    progress.percent = clone.percent;
    progress.phase = clone.percent && !clone.phase.empty()
                         ? clone.phase
                         : LocalizedText::statusCloningRepository().toStdString();
    return progress;
}

}  // namespace

// Every widget that reload() touches must exist before the first reload at the end, so the form,
// the progress view, the error line and the buttons are built first and filled last.
RepositorySetupView::RepositorySetupView(store::RepositoryStore& store,
                                         store::RepositorySetupRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("repository.setup"));
    setMinimumSize(580, 390);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(platform::symbolIcon(isClone() ? QStringLiteral("square.and.arrow.down")
                                                     : QStringLiteral("folder.badge.plus"))
                          .pixmap(20, 20));
    const QString title =
        isClone() ? LocalizedText::repositoryClone() : LocalizedText::repositoryInitialize();
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title, m_title->font()));
    setAccessibleName(title);
    titleRow->addWidget(symbol);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);

    // Both builders return one container, so reload() can disable a whole form with a single call
    // while the buttons below it stay usable.
    m_form = isClone() ? buildCloneForm() : buildInitializeForm();
    layout->addWidget(m_form);

    // Only a clone reports progress. m_progress stays null for an initialization, and reload()
    // uses it in its clone branch alone.
    if (isClone()) {
        m_progress = new GitOperationProgressView(this);
        m_progress->transcript()->setMinimumHeight(100);
        m_progress->transcript()->setMaximumHeight(180);
        m_progress->hide();
        layout->addWidget(m_progress);
    }

    m_error = setupCaption({}, this);
    m_error->setObjectName(QStringLiteral("repository.setup.error"));
    // Selectable text lets the user copy git's or the store's message.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, systemRed());
    m_error->setPalette(red);
    m_error->hide();
    layout->addWidget(m_error);
    // The stretch takes the spare height, so the buttons stay at the bottom whether or not the
    // progress and the error are shown.
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // reload() swaps these buttons: Cancel and the confirming button while nothing runs, the
    // operation's own cancel button during a clone.
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_store.dismissRepositorySetup(); });
    buttons->addWidget(m_cancel);
    m_confirm =
        new QPushButton(LocalizedText::forAction(isClone() ? LocalizedText::actionClone()
                                                           : LocalizedText::actionInitialize()),
                        this);
    // Return starts the setup. The other buttons give up auto-default so that they don't take over
    // this role when they have the focus.
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, [this] { m_store.startRepositorySetup(); });
    buttons->addWidget(m_confirm);
    if (isClone()) {
        m_cancelOperation =
            new QPushButton(LocalizedText::forAction(LocalizedText::actionCancelOperation()), this);
        m_cancelOperation->setAutoDefault(false);
        QPalette destructive = m_cancelOperation->palette();
        destructive.setColor(QPalette::ButtonText, systemRed());
        m_cancelOperation->setPalette(destructive);
        // The store checks again that the clone still runs before it cancels anything.
        connect(m_cancelOperation, &QPushButton::clicked, this,
                [this] { m_store.cancelRepositorySetup(); });
        buttons->addWidget(m_cancelOperation);
    }
    layout->addLayout(buttons);

    onEscape = [this] { escape(); };
    // git's questions for a user name or password during the clone come up over this sheet.
    m_prompts = new AskPassPromptPresenter(m_store, *this);
    // With this as the context object, Qt drops the connection when the sheet is destroyed, so the
    // lambda never runs on a dead sheet.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            // The menu is rebuilt only when the list itself changes; reloadBranches() ends with a
            // full reload().
            case StoreProperty::cloneBranches:
                reloadBranches();
                break;
            // This comes with each letter typed into the branch field, so it updates just what
            // depends on the branch: the field, the mark in the menu and the confirming button.
            case StoreProperty::cloneBranch:
                follow(*m_branch, m_store.cloneBranch());
                markChosenBranch();
                m_confirm->setEnabled(m_store.canStartRepositorySetup());
                break;
            // These all lead to the same reload(), which reads everything again, so the order in
            // which the store announces them does not matter. A new store property that the sheet
            // shows has to be added here, or its changes go unnoticed.
            case StoreProperty::isMutating:
            case StoreProperty::repositorySetupRequest:
            case StoreProperty::cloneProgress:
            case StoreProperty::repositorySetupError:
            case StoreProperty::cloneSourceURL:
            case StoreProperty::cloneDestinationPath:
            case StoreProperty::isLoadingCloneBranches:
            case StoreProperty::cloneBranchesFailed:
            case StoreProperty::cloneUseDepth:
            case StoreProperty::cloneDepth:
            case StoreProperty::cloneRecurseSubmodules:
            case StoreProperty::initializeRepositoryPath:
            case StoreProperty::initialRepositoryBranch:
                reload();
                break;
            default:
                break;
        }
    });
    // The signal reports only later changes, so what the store already holds is read once here.
    if (isClone()) {
        reloadBranches();
    }
    reload();
    // Just one of these two fields exists, the one its form's builder made.
    initialFocus = isClone() ? m_source : m_directory;
}

// Any mode other than clone counts as initialize. The request does not change after construction,
// so the answer stays the same for the sheet's whole life.
bool RepositorySetupView::isClone() const {
    return m_request.mode == RepositorySetupMode::clone;
}

// Creates the fields empty and connects them; their values come from reload(). The fields write
// each edit to the store, so starting the clone needs no collecting of values.
QWidget* RepositorySetupView::buildCloneForm() {
    auto* form = new QWidget(this);
    auto* rows = new QFormLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_source = new QLineEdit(form);
    m_source->setObjectName(QStringLiteral("repository.clone.sourceURL"));
    m_source->setAccessibleName(LocalizedText::cloneRepositoryUrl());
    // The store starts the branch listing itself whenever the value changes.
    connect(m_source, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignCloneSourceURL(text); });
    rows->addRow(LocalizedText::cloneRepositoryUrl(), m_source);

    auto* directoryRow = new QWidget(form);
    auto* directoryLayout = new QHBoxLayout(directoryRow);
    directoryLayout->setContentsMargins(0, 0, 0, 0);
    directoryLayout->setSpacing(8);
    // The destination is only ever the folder the user picked, never typed or made from the URL.
    m_destination = new MiddleElidedLabel(directoryRow);
    m_destination->setObjectName(QStringLiteral("repository.clone.directory"));
    m_destination->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label takes the spare width, which keeps the choose button at the right edge whatever
    // the path's length.
    m_destination->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    directoryLayout->addWidget(m_destination, 1);
    m_choose = new QPushButton(LocalizedText::forAction(LocalizedText::actionChooseEllipsis()),
                               directoryRow);
    m_choose->setAutoDefault(false);
    // Nothing is returned here: the picked folder arrives as a change of cloneDestinationPath,
    // which reload() shows.
    connect(m_choose, &QPushButton::clicked, this, [this] { m_store.chooseCloneDestination(); });
    directoryLayout->addWidget(m_choose);
    rows->addRow(LocalizedText::repositoryDirectory(), directoryRow);

    auto* branchRow = new QWidget(form);
    auto* branchLayout = new QHBoxLayout(branchRow);
    branchLayout->setContentsMargins(0, 0, 0, 0);
    branchLayout->setSpacing(8);
    m_branch = new QLineEdit(branchRow);
    m_branch->setObjectName(QStringLiteral("repository.clone.branch"));
    m_branch->setPlaceholderText(LocalizedText::cloneDefaultBranch());
    m_branch->setAccessibleName(LocalizedText::cloneBranchOptional());
    // A branch can be typed as well as picked, so cloning does not depend on the listing having
    // succeeded.
    connect(m_branch, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignCloneBranch(text); });
    branchLayout->addWidget(m_branch, 1);
    m_branchesSpinner = new QProgressBar(branchRow);
    m_branchesSpinner->setObjectName(QStringLiteral("repository.clone.branchesLoading"));
    // An empty range from 0 to 0 makes Qt draw a busy indicator instead of a percentage.
    m_branchesSpinner->setRange(0, 0);
    m_branchesSpinner->setTextVisible(false);
    m_branchesSpinner->setFixedSize(48, 12);
    m_branchesSpinner->setToolTip(LocalizedText::cloneBranchesLoading());
    m_branchesSpinner->setAccessibleName(LocalizedText::cloneBranchesLoading());
    branchLayout->addWidget(m_branchesSpinner);
    m_branchesButton = new QToolButton(branchRow);
    m_branchesButton->setObjectName(QStringLiteral("repository.clone.branchesMenu"));
    m_branchesButton->setIcon(platform::symbolIcon(QStringLiteral("chevron.down")));
    m_branchesButton->setAutoRaise(true);
    m_branchesButton->setPopupMode(QToolButton::InstantPopup);
    // The chevron icon already shows that the button opens a menu; Qt's own arrow would be a
    // second one.
    m_branchesButton->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_branchesButton->setToolTip(LocalizedText::cloneChooseBranch());
    m_branchesButton->setAccessibleName(LocalizedText::cloneChooseBranch());
    // setMenu() does not take ownership, so the menu is given the button as its parent and goes
    // away with it.
    m_branchesMenu = new QMenu(m_branchesButton);
    m_branchesButton->setMenu(m_branchesMenu);
    branchLayout->addWidget(m_branchesButton);
    rows->addRow(LocalizedText::cloneBranchOptional(), branchRow);

    // Holds the loading or failure message and the retry button; reload() hides the whole row when
    // there is neither.
    m_branchStatusRow = new QWidget(form);
    auto* statusLayout = new QHBoxLayout(m_branchStatusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_branchStatus = setupCaption({}, m_branchStatusRow);
    m_branchStatus->setForegroundRole(QPalette::PlaceholderText);
    statusLayout->addWidget(m_branchStatus, 1);
    m_retry =
        new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), m_branchStatusRow);
    m_retry->setAutoDefault(false);
    m_retry->setFont(textFont(TextStyle::small, m_retry->font()));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_store.scheduleCloneBranchesLoad(); });
    statusLayout->addWidget(m_retry);
    rows->addRow(m_branchStatusRow);

    m_shallow = new QCheckBox(LocalizedText::cloneShallow(), form);
    // Unlike textEdited, toggled also fires on setChecked(), which is why reload() blocks this
    // box's signals.
    connect(m_shallow, &QCheckBox::toggled, this,
            [this](bool on) { m_store.assignCloneUseDepth(on); });
    rows->addRow(m_shallow);

    m_depthRow = new QWidget(form);
    auto* depthLayout = new QHBoxLayout(m_depthRow);
    depthLayout->setContentsMargins(0, 0, 0, 0);
    m_depthLabel = new QLabel(m_depthRow);
    m_depthLabel->setTextFormat(Qt::PlainText);
    depthLayout->addWidget(m_depthLabel);
    m_depth = new SpinBox(m_depthRow);
    m_depth->setObjectName(QStringLiteral("repository.clone.depth"));
    m_depth->setRange(minimumDepth, maximumDepth);
    m_depth->setSingleStep(1);
    // valueChanged fires on setValue() too, so reload() blocks it as well.
    connect(m_depth, &QSpinBox::valueChanged, this,
            [this](int depth) { m_store.assignCloneDepth(depth); });
    depthLayout->addWidget(m_depth);
    depthLayout->addStretch(1);
    rows->addRow(m_depthRow);

    m_submodules = new QCheckBox(LocalizedText::cloneRecurseSubmodules(), form);
    connect(m_submodules, &QCheckBox::toggled, this,
            [this](bool on) { m_store.assignCloneRecurseSubmodules(on); });
    rows->addRow(m_submodules);
    return form;
}

// The counterpart of buildCloneForm() for a new repository. It fills the same m_choose, so
// chooseButton() works in both modes, though the button asks the store for a different location.
QWidget* RepositorySetupView::buildInitializeForm() {
    auto* form = new QWidget(this);
    auto* rows = new QFormLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    auto* directoryRow = new QWidget(form);
    auto* directoryLayout = new QHBoxLayout(directoryRow);
    directoryLayout->setContentsMargins(0, 0, 0, 0);
    directoryLayout->setSpacing(8);
    m_directory = new QLineEdit(directoryRow);
    m_directory->setObjectName(QStringLiteral("repository.initialize.directoryPath"));
    m_directory->setPlaceholderText(LocalizedText::repositoryDirectoryPath());
    m_directory->setAccessibleName(LocalizedText::repositoryDirectoryPath());
    // Here the path may be typed, unlike the clone's destination.
    connect(m_directory, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignInitializeRepositoryPath(text); });
    directoryLayout->addWidget(m_directory, 1);
    m_choose = new QPushButton(LocalizedText::forAction(LocalizedText::actionChooseEllipsis()),
                               directoryRow);
    m_choose->setAutoDefault(false);
    connect(m_choose, &QPushButton::clicked, this, [this] { m_store.chooseInitializeLocation(); });
    directoryLayout->addWidget(m_choose);
    rows->addRow(LocalizedText::repositoryDirectory(), directoryRow);

    m_initialBranch = new QLineEdit(form);
    m_initialBranch->setObjectName(QStringLiteral("repository.initialize.initialBranch"));
    m_initialBranch->setAccessibleName(LocalizedText::repositoryInitialBranch());
    connect(m_initialBranch, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignInitialRepositoryBranch(text); });
    rows->addRow(LocalizedText::repositoryInitialBranch(), m_initialBranch);
    return form;
}

// Prefers at least 640 by 500 but grows with the content: a layout that asks for 600 by 560 gives
// 640 by 560. The smaller minimum set in the constructor still lets the sheet shrink below this.
QSize RepositorySetupView::sizeHint() const {
    const QSize content = SheetPanel::sizeHint();
    return {std::max(640, content.width()), std::max(500, content.height())};
}

// Brings every widget except the branch menu's items in line with the store. It keeps no state but
// m_wasRunning, so it can run any number of times.
void RepositorySetupView::reload() {
    const bool running = m_store.isRepositorySetupRunning();
    // Disabling the container also disables its children, so no field or choose button can change
    // the input of a run that has started.
    m_form->setEnabled(!running);
    if (isClone()) {
        follow(*m_source, m_store.cloneSourceURL());
        const QString destination = m_store.cloneDestinationPath();
        m_destination->setFullText(destination.isEmpty() ? QStringLiteral("—") : destination);
        follow(*m_branch, m_store.cloneBranch());
        // Loading outranks failure. During a retry the row shows the loading text without the
        // retry button, even if the failure flag is still set. A finished listing with no branches
        // and no failure shows neither row nor menu button.
        const bool loading = m_store.isLoadingCloneBranches();
        m_branchesSpinner->setVisible(loading);
        m_branchesButton->setVisible(!loading && !m_store.cloneBranches().isEmpty());
        const bool failed = !loading && m_store.cloneBranchesFailed();
        m_branchStatusRow->setVisible(loading || failed);
        m_branchStatus->setText(loading ? LocalizedText::cloneBranchesLoading()
                                        : LocalizedText::cloneBranchesUnavailable());
        m_retry->setVisible(failed);
        {
            // Without the blockers, setting these widgets would write back to the store in the
            // middle of reading it. The blockers end with this scope, so later clicks are reported
            // again.
            const QSignalBlocker shallowQuiet(m_shallow);
            m_shallow->setChecked(m_store.cloneUseDepth());
            const QSignalBlocker depthQuiet(m_depth);
            // Clamping comes before the cast to int: a stored 4294967297 becomes 10000, while a
            // bare cast would wrap it to 1. A stored 0 is shown as 1, and the blocker keeps that
            // correction out of the store.
            m_depth->setValue(
                int(std::clamp<std::int64_t>(m_store.cloneDepth(), minimumDepth, maximumDepth)));
            const QSignalBlocker submodulesQuiet(m_submodules);
            m_submodules->setChecked(m_store.cloneRecurseSubmodules());
        }
        m_depthLabel->setText(LocalizedText::cloneDepth(m_store.cloneDepth()));
        m_depthRow->setVisible(m_store.cloneUseDepth());
        const std::optional<bindings::CloneProgress>& progress = m_store.cloneProgress();
        // Visibility follows the progress value and not the running state, so the transcript stays
        // readable for as long as the store keeps it.
        m_progress->setVisible(progress.has_value());
        if (progress) {
            m_progress->setProgress(shownProgress(*progress));
        }
    } else {
        follow(*m_directory, m_store.initializeRepositoryPath());
        follow(*m_initialBranch, m_store.initialRepositoryBranch());
    }
    const std::optional<QString>& error = m_store.repositorySetupError();
    // The hidden label is emptied too, so an old message does not linger in it.
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));

    // Running, a clone can only be stopped and an initialization only waited for.
    m_cancel->setVisible(!running);
    m_confirm->setVisible(!running);
    m_confirm->setEnabled(m_store.canStartRepositorySetup());
    // This button is null for an initialization, so while one runs the sheet shows no button at
    // all.
    if (m_cancelOperation) {
        m_cancelOperation->setVisible(running);
        // The focus moves only on the change from idle to running. Each progress report calls
        // reload() again, and without this check it would pull the focus away from wherever the
        // user has put it since.
        if (running && !m_wasRunning) {
            // The form gave up the focus as it was disabled; Escape still finds the sheet.
            m_cancelOperation->setFocus(Qt::OtherFocusReason);
        }
    }
    // Stored last, because the check above needs the value from the previous reload.
    m_wasRunning = running;
}

// Builds the branch menu anew from the store's list. clear() deletes the actions the menu owns, so
// the hash of raw pointers and the checked item must be reset along with it, before anything looks
// them up.
void RepositorySetupView::reloadBranches() {
    m_branchesMenu->clear();
    m_branchItems.clear();
    m_checkedItem = nullptr;
    // Picks the remote's default by assigning an empty branch. It is not entered in m_branchItems,
    // so it gets no checkmark.
    QAction* byDefault =
        m_branchesMenu->addAction(LocalizedText::forAction(LocalizedText::cloneDefaultBranch()));
    byDefault->setObjectName(QStringLiteral("repository.clone.defaultBranch"));
    connect(byDefault, &QAction::triggered, this, [this] { m_store.assignCloneBranch({}); });
    m_branchesMenu->addSeparator();
    for (const QString& name : m_store.cloneBranches()) {
        // Only the visible text goes through forAction(); the object name, the hash key and the
        // assigned branch keep the plain name.
        QAction* item = m_branchesMenu->addAction(LocalizedText::forAction(name));
        item->setObjectName(name);
        // The chosen branch is marked with an icon, and some platforms hide icons in menus unless
        // an action asks for them.
        item->setIconVisibleInMenu(true);
        // The name is captured by value, since the action outlives this loop.
        connect(item, &QAction::triggered, this, [this, name] { m_store.assignCloneBranch(name); });
        m_branchItems.insert(name, item);
    }
    // The mark must be set again because the new actions carry no icon. reload() then shows or
    // hides the menu button by whether the list is empty.
    markChosenBranch();
    reload();
}

// Moves the checkmark by touching two actions at most, however long the list is. The match is
// exact: with a branch "main", typing "mai" marks nothing, and the final "n" marks it.
void RepositorySetupView::markChosenBranch() {
    QAction* chosen = m_branchItems.value(m_store.cloneBranch());
    // Also ends here when both are null, as while typing a name that is not in the list.
    if (chosen == m_checkedItem) {
        return;
    }
    if (m_checkedItem) {
        m_checkedItem->setIcon({});
    }
    if (chosen) {
        chosen->setIcon(platform::symbolIcon(QStringLiteral("checkmark")));
    }
    m_checkedItem = chosen;
}

// Does what the visible buttons offer: dismisses an idle sheet and cancels a running clone. A
// running initialization ignores Escape, since it can't be stopped.
void RepositorySetupView::escape() {
    if (!m_store.isRepositorySetupRunning()) {
        m_store.dismissRepositorySetup();
    } else if (isClone()) {
        m_store.cancelRepositorySetup();
    }
}

}  // namespace corvane::views
