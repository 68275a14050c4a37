/*
 * Asks for confirmation before a local branch, and optionally its remote branch, is deleted, and
 * then follows the deletion. The widgets are built first and handed to the base sheet, after which
 * the constructor connects them to the store. Clicks and toggles call the store and change no
 * widget directly; the store's change notices run reload, which sets the whole sheet from the
 * store's current state. The sheet keeps its own copy of the confirmation, whose id tells dismiss
 * whether the store is still asking the same question.
 */
#include "views/confirmations/branch_delete_view.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/commands/git_operation_progress_view.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"
#include "views/sync/ask_pass_prompt_view.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

// Static because it runs before the object exists: the base constructor already needs the content
// widget and the footer buttons. The widgets created without a parent get one when they are added
// to the content's layout; the last four buttons are left out of that layout and go to the base as
// its footer.
BranchDeleteView::Parts BranchDeleteView::makeParts() {
    Parts parts;
    parts.content = new QWidget;
    auto* layout = new QVBoxLayout(parts.content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    parts.worktreesError = coloredCaption(QString(), ColorRole::red, parts.content);
    layout->addWidget(parts.worktreesError);
    parts.retry = sheetButton(LocalizedText::actionRetry());
    layout->addWidget(parts.retry, 0, Qt::AlignLeading);

    parts.checking = new QWidget(parts.content);
    auto* checking = new QHBoxLayout(parts.checking);
    checking->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QProgressBar(parts.checking);
    // A range from zero to zero shows activity without a percentage.
    busy->setRange(0, 0);
    busy->setMaximumWidth(80);
    checking->addWidget(busy);
    checking->addWidget(plainLabel(LocalizedText::worktreeTitle(), parts.checking), 1);
    layout->addWidget(parts.checking);

    parts.guard = coloredCaption(QString(), ColorRole::secondary, parts.content);
    parts.guard->setFont(textFont(TextStyle::small));
    parts.guard->setText(LocalizedText::branchWorktreeGuard());
    layout->addWidget(parts.guard);
    parts.worktrees = plainLabel(QString(), parts.content);
    parts.worktrees->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    parts.worktrees->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(parts.worktrees);
    parts.showWorktrees = sheetButton(LocalizedText::worktreeTitle());
    layout->addWidget(parts.showWorktrees, 0, Qt::AlignLeading);

    parts.force = new QCheckBox(LocalizedText::forAction(LocalizedText::branchForceDeleteOption()));
    layout->addWidget(parts.force);
    // Left without text here: the remote branch's name is filled in by reload, which hides the box
    // when there is no such branch.
    parts.remote = new QCheckBox;
    layout->addWidget(parts.remote);
    parts.partial = coloredCaption(QString(), ColorRole::orange, parts.content);
    parts.partial->setText(LocalizedText::branchRemoteDeletedPartial());
    layout->addWidget(parts.partial);

    parts.progress = new GitOperationProgressView(parts.content);
    layout->addWidget(parts.progress);

    parts.cancel = sheetButton(LocalizedText::actionCancel());
    parts.cancel->setObjectName(QStringLiteral("branchDelete.cancel"));
    parts.destroy = sheetButton(LocalizedText::branchDelete());
    parts.destroy->setObjectName(QStringLiteral("branchDelete.delete"));
    parts.close = sheetButton(LocalizedText::actionClose());
    parts.cancelOperation = sheetButton(LocalizedText::actionCancelOperation());
    return parts;
}

// Delegates so that the parts have a name by the time the base class is built: the private
// constructor passes some of them to the base and keeps the full set in m_parts.
BranchDeleteView::BranchDeleteView(store::RepositoryStore& store,
                                   store::BranchDeleteConfirmation confirmation, QWidget* parent)
    : BranchDeleteView(store, std::move(confirmation), makeParts(), parent) {}

// The base is initialized before the members, so the branch name is read from the confirmation
// before that is moved into m_confirmation. The warning is passed empty, because its wording
// depends on store state that reload reads.
BranchDeleteView::BranchDeleteView(store::RepositoryStore& store,
                                   store::BranchDeleteConfirmation confirmation, Parts parts,
                                   QWidget* parent)
    : DeletionConfirmationView(
          LocalizedText::branchDelete(),
          text::visibleName(store::textOf(confirmation.branch.displayName)), QString(),
          parts.content, {parts.cancelOperation, parts.cancel, parts.close, parts.destroy}, parent),
      m_store(store),
      m_confirmation(std::move(confirmation)),
      m_parts(parts) {
    setObjectName(QStringLiteral("branchDelete"));
    // git may ask for credentials while the remote branch is deleted: asked over this sheet.
    new AskPassPromptPresenter(m_store, *this);
    // The boxes report the user's choice to the store and do not keep it themselves; reload writes
    // the store's value back to them.
    connect(m_parts.force, &QCheckBox::toggled, this,
            [this](bool checked) { m_store.assignBranchDeleteForce(checked); });
    connect(m_parts.remote, &QCheckBox::toggled, this,
            [this](bool checked) { m_store.assignBranchDeleteRemote(checked); });
    connect(m_parts.retry, &QPushButton::clicked, this,
            [this] { m_store.loadBranchDeleteWorktrees(); });
    connect(m_parts.showWorktrees, &QPushButton::clicked, this,
            [this] { m_store.showWorktreesForBranchDeletion(); });
    connect(m_parts.cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(m_parts.close, &QPushButton::clicked, this, [this] { dismiss(); });
    // Asked again at the click, since the button's enabled state is only as recent as the last
    // reload. The cancel operation button checks the running state for the same reason.
    connect(m_parts.destroy, &QPushButton::clicked, this, [this] {
        if (m_store.canConfirmBranchDeletion()) {
            m_store.confirmBranchDeletion();
        }
    });
    connect(m_parts.cancelOperation, &QPushButton::clicked, this, [this] {
        if (m_store.isBranchDeletionRunning()) {
            m_store.cancelRunningBranchDeletion();
        }
    });
    // A change to one of these properties refreshes the whole sheet, because many widgets depend
    // on several of them together. A property that reload comes to depend on must be added here,
    // or the sheet goes stale.
    reloadOnChanges(
        m_store, this,
        {StoreProperty::branchDeleteForce, StoreProperty::branchDeleteRemote,
         StoreProperty::branchDeleteProgress, StoreProperty::branchDeleteError,
         StoreProperty::branchDeleteWorktrees, StoreProperty::branchDeleteWorktreesError,
         StoreProperty::branchDeleteRemoteSucceeded, StoreProperty::remoteBranches,
         StoreProperty::isMutating},
        [this] { reload(); });
    // The first fill: until now the warning is empty and no part has been hidden.
    reload();
}

void BranchDeleteView::reload() {
    const bindings::BranchInfo& branch = m_confirmation.branch;
    // Once the remote branch is gone its remote-tracking branch goes too: the sheet keeps
    // naming what it deleted.
    if (std::optional<bindings::RemoteBranchInfo> found = m_store.upstreamRemoteBranch(branch);
        found || !m_store.branchDeleteRemoteSucceeded()) {
        // If the lookup finds nothing and the remote deletion has not succeeded, this clears the
        // name and hides the remote option. If it has succeeded, an empty result is ignored and
        // the last known name stays.
        m_remoteBranch = std::move(found);
    }
    const std::optional<bindings::RemoteBranchInfo>& remoteBranch = m_remoteBranch;
    warningLabel()->setText(
        LocalizedText::branchDeleteWarning(text::visibleName(store::textOf(branch.displayName)),
                                           branch.isMerged, remoteBranch.has_value()));
    const bool running = m_store.isBranchDeletionRunning();
    const std::optional<std::vector<bindings::WorktreeInfo>>& worktrees =
        m_store.branchDeleteWorktrees();
    const std::optional<QString>& worktreesError = m_store.branchDeleteWorktreesError();

    // The worktree check has four outcomes. An error shows its message and the retry button; no
    // list and no error shows the busy row; a list with entries shows the guard, the paths and the
    // button leading to them; an empty list shows none of these.
    m_parts.worktreesError->setVisible(worktreesError.has_value());
    m_parts.worktreesError->setText(worktreesError.value_or(QString()));
    m_parts.retry->setVisible(worktreesError.has_value());
    m_parts.checking->setVisible(!worktreesError && !worktrees);
    const bool blocked = !worktreesError && worktrees && !worktrees->empty();
    m_parts.guard->setVisible(blocked);
    m_parts.worktrees->setVisible(blocked);
    m_parts.showWorktrees->setVisible(blocked);
    if (blocked) {
        QStringList paths;
        for (const bindings::WorktreeInfo& worktree : *worktrees) {
            paths << text::visibleName(store::textOf(worktree.displayPath));
        }
        m_parts.worktrees->setText(paths.join(u'\n'));
    }

    // The options stay locked until the list is known to be empty, so a check that is pending or
    // failed without a list locks them as much as a worktree found does. A running deletion locks
    // them too.
    const bool optionsLocked = running || !worktrees || !worktrees->empty();
    {
        // Setting the box would emit toggled and send the value straight back to the store; the
        // blocker keeps a refresh from looking like a choice by the user.
        const QSignalBlocker blocker(m_parts.force);
        m_parts.force->setChecked(m_store.branchDeleteForce());
    }
    m_parts.force->setEnabled(!optionsLocked);
    m_parts.remote->setVisible(remoteBranch.has_value());
    if (remoteBranch) {
        // The remote and the branch are joined before the name is made visible: a remote origin
        // with the branch topic is offered as origin/topic.
        m_parts.remote->setText(LocalizedText::forAction(LocalizedText::branchDeleteRemoteOption(
            text::visibleName(store::textOf(remoteBranch->remoteDisplayName) + u'/' +
                              store::textOf(remoteBranch->displayName)))));
        const QSignalBlocker blocker(m_parts.remote);
        m_parts.remote->setChecked(m_store.branchDeleteRemote());
    }
    // Once the remote branch is deleted its option stays locked, while the force option can still
    // be changed for the local branch.
    m_parts.remote->setEnabled(!optionsLocked && !m_store.branchDeleteRemoteSucceeded());
    m_parts.partial->setVisible(m_store.branchDeleteRemoteSucceeded());

    const std::optional<bindings::SyncProgress>& progress = m_store.branchDeleteProgress();
    m_parts.progress->setVisible(progress.has_value());
    if (progress) {
        m_parts.progress->setProgress(*progress);
    }
    setError(m_store.branchDeleteError());

    // Success counts as finished only when nothing is running any more. The footer follows from
    // the two flags: running shows cancel operation alone, finished shows cancel and close, and
    // otherwise cancel and delete are shown.
    const bool finished =
        progress && progress->status == bindings::SyncOperationStatus::succeeded && !running;
    m_parts.cancelOperation->setVisible(running);
    m_parts.cancel->setVisible(!running);
    m_parts.close->setVisible(!running && finished);
    m_parts.destroy->setVisible(!running && !finished);
    m_parts.destroy->setEnabled(m_store.canConfirmBranchDeletion());
    // The button that Return presses is drawn as the default one, wherever the focus is.
    m_parts.destroy->setDefault(!running && !finished);
    m_parts.close->setDefault(!running && finished);
    // Return has no button while the deletion runs, and the other key button is the one that
    // cancels the operation. Afterwards Return closes a finished sheet or confirms the deletion,
    // and cancel takes the second place.
    if (running) {
        setKeyButtons(nullptr, m_parts.cancelOperation);
    } else {
        setKeyButtons(finished ? m_parts.close : m_parts.destroy, m_parts.cancel);
    }
}

// Asks the store to drop the confirmation and does not close the sheet itself. Nothing happens
// while the deletion runs, or when the store has moved on to another confirmation: a late click on
// this sheet must not cancel the newer one.
void BranchDeleteView::dismiss() {
    const std::optional<store::BranchDeleteConfirmation>& shown =
        m_store.branchDeleteConfirmation();
    if (!m_store.isBranchDeletionRunning() && shown && shown->id == m_confirmation.id) {
        m_store.cancelBranchDeletion();
    }
}

}  // namespace corvane::views
