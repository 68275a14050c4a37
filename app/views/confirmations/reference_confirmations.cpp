/*
 * Keeps one sheet in step with the question the store has open. A change signal leads to reload(),
 * which asks wantedKind() and wantedID() what should be shown, leaves a matching sheet alone, and
 * otherwise takes the old one down and has makeSheet() build the next. The buttons' callbacks go
 * straight to the store, whose next change signal comes back here, so no answer is kept in this
 * class. A change of isMutating alone only updates the sheet that is there.
 */
#include "views/confirmations/reference_confirmations.h"

#include <QPushButton>

#include "store/store_text.h"
#include "text/visible_name.h"
#include "views/confirmations/branch_delete_view.h"
#include "views/confirmations/confirmations.h"
#include "views/confirmations/deletion_confirmation_view.h"
#include "views/confirmations/tag_delete_view.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"

namespace corvane::views {

using store::StoreProperty;

// The host is the QObject parent and so owns this object; the store is only referred to and has to
// outlive its use here.
ReferenceConfirmations::ReferenceConfirmations(store::RepositoryStore& store, TabSheetHost& host)
    : QObject(&host), m_store(store), m_host(host) {
    // With `this` as context the connection ends with this object, so the lambda cannot run after
    // its destruction.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::branchSwitchConfirmation:
            case StoreProperty::branchIntegrationConfirmation:
            case StoreProperty::branchDeleteConfirmation:
            case StoreProperty::remoteDeleteConfirmation:
            case StoreProperty::tagCheckoutConfirmation:
            case StoreProperty::tagDeleteConfirmation:
            case StoreProperty::stashActionConfirmation:
            case StoreProperty::isTabVisible:
            case StoreProperty::presentedError:
                reload();
                break;
            case StoreProperty::isMutating:
                // Rebuilding is not needed here, so the sheet stays in place with its focus.
                reloadMutationRunning();
                break;
            default:
                break;
        }
    });
    // Picks up a question that was already open before the connection was made.
    reload();
}

// The order of the checks is the priority when several questions are open. With a branch switch
// and a tag deletion both pending, the switch is shown; once it is cleared, the store's change
// signal leads to another reload() and the tag deletion follows. A tab that is not visible wants
// nothing, although its questions stay in the store.
ReferenceConfirmations::Kind ReferenceConfirmations::wantedKind() const {
    if (!m_store.isTabVisible()) {
        return Kind::none;
    }
    if (m_store.branchSwitchConfirmation()) {
        return Kind::branchSwitch;
    }
    if (m_store.branchIntegrationConfirmation()) {
        return Kind::branchIntegration;
    }
    if (m_store.branchDeleteConfirmation()) {
        return Kind::branchDeletion;
    }
    if (m_store.remoteDeleteConfirmation()) {
        return Kind::remoteDeletion;
    }
    if (m_store.tagCheckoutConfirmation()) {
        return Kind::tagCheckout;
    }
    if (m_store.tagDeleteConfirmation()) {
        return Kind::tagDeletion;
    }
    if (m_store.stashActionConfirmation()) {
        return Kind::stashAction;
    }
    return Kind::none;
}

// The kind must come from wantedKind() with no store change in between: the question is
// dereferenced without a check. Kind::none gives an empty id.
QString ReferenceConfirmations::wantedID(Kind kind) const {
    switch (kind) {
        case Kind::branchSwitch:
            return m_store.branchSwitchConfirmation()->id;
        case Kind::branchIntegration:
            return m_store.branchIntegrationConfirmation()->id;
        case Kind::branchDeletion:
            return m_store.branchDeleteConfirmation()->id;
        case Kind::remoteDeletion:
            return m_store.remoteDeleteConfirmation()->id;
        case Kind::tagCheckout:
            return m_store.tagCheckoutConfirmation()->id;
        case Kind::tagDeletion:
            return m_store.tagDeleteConfirmation()->id;
        case Kind::stashAction:
            return m_store.stashActionConfirmation()->id;
        case Kind::none:
            break;
    }
    return {};
}

QWidget* ReferenceConfirmations::makeSheet(Kind kind) {
    // The callbacks capture the store through this reference rather than `this`, so they do not
    // depend on this object.
    store::RepositoryStore& store = m_store;
    // Passed as a function, so the dialog can read the current number later instead of one fixed
    // when it was built.
    auto generation = [&store] { return store.repositoryGeneration(); };
    // Closing clears only the question it was shown for, and only in the tab in front: a tab
    // left with its question open finds it again when it comes back.
    const QString id = wantedID(kind);
    // Takes the getter and the setter of one question and returns its dismissal, which reads the
    // store at the time of closing. If question "a" has meanwhile been replaced by "b", closing
    // the sheet of "a" finds another id and leaves "b" open. The presence check has to come before
    // the id is read, since a confirmed question may already be gone.
    auto clearing = [&store, id](auto read, auto clear) {
        return [&store, id, read, clear] {
            if (store.isTabVisible() && (store.*read)() && (store.*read)()->id == id) {
                (store.*clear)(std::nullopt);
            }
        };
    };
    switch (kind) {
        case Kind::branchSwitch: {
            BranchSwitchActions actions;
            actions.confirmBranchSwitch = [&store](bool force) {
                store.confirmBranchSwitch(force);
            };
            actions.confirmStashAndSwitch = [&store] { store.confirmBranchSwitchWithStash(); };
            actions.confirmAutoStashSwitch = [&store] { store.confirmBranchSwitchWithAutoStash(); };
            actions.dismiss = clearing(&store::RepositoryStore::branchSwitchConfirmation,
                                       &store::RepositoryStore::assignBranchSwitchConfirmation);
            return new ConfirmationDialog(
                branchSwitchDialog(
                    store::visibleTextOf(store.branchSwitchConfirmation()->branch.displayName),
                    std::move(actions)),
                generation);
        }
        case Kind::branchIntegration: {
            const store::BranchIntegrationConfirmation& question =
                *store.branchIntegrationConfirmation();
            // The store and the views each have an enum of this name; the unqualified one is the
            // views'. Any kind other than rebaseOnto is shown as a merge.
            return new ConfirmationDialog(
                branchIntegrationDialog(
                    question.kind == store::BranchIntegrationKind::rebaseOnto
                        ? BranchIntegrationKind::rebaseOnto
                        : BranchIntegrationKind::mergeIntoCurrent,
                    text::visibleName(question.displayName),
                    [&store] { store.confirmBranchIntegration(); },
                    clearing(&store::RepositoryStore::branchIntegrationConfirmation,
                             &store::RepositoryStore::assignBranchIntegrationConfirmation)),
                generation);
        }
        case Kind::tagCheckout:
            return new ConfirmationDialog(
                tagCheckoutDialog(
                    store::visibleTextOf(store.tagCheckoutConfirmation()->tag.displayName),
                    [&store](bool force) { store.confirmTagCheckout(force); },
                    clearing(&store::RepositoryStore::tagCheckoutConfirmation,
                             &store::RepositoryStore::assignTagCheckoutConfirmation)),
                generation);
        case Kind::remoteDeletion: {
            const QString name =
                store::visibleTextOf(store.remoteDeleteConfirmation()->remote.displayName);
            const DeletionSheet sheet = remoteDeletionSheet(
                name, store.isMutating(), [&store] { store.confirmRemoteDeletion(); },
                clearing(&store::RepositoryStore::remoteDeleteConfirmation,
                         &store::RepositoryStore::assignRemoteDeleteConfirmation));
            // Kept so that reloadMutationRunning() can reach the button after the sheet is built.
            m_deletionConfirm = sheet.confirm;
            return sheet.view;
        }
        case Kind::stashAction: {
            const store::StashActionConfirmation& question = *store.stashActionConfirmation();
            const DeletionSheet sheet = stashActionSheet(
                question.action == store::StashActionConfirmation::Action::drop
                    ? StashConfirmationAction::drop
                    : StashConfirmationAction::pop,
                store::visibleTextOf(question.entry.reference), store.isMutating(),
                [&store] { store.confirmStashAction(); },
                clearing(&store::RepositoryStore::stashActionConfirmation,
                         &store::RepositoryStore::assignStashActionConfirmation));
            m_deletionConfirm = sheet.confirm;
            return sheet.view;
        }
        // The two views below get the store and the question itself, and m_deletionConfirm is not
        // set for them.
        case Kind::branchDeletion:
            return new BranchDeleteView(store, *store.branchDeleteConfirmation());
        case Kind::tagDeletion:
            return new TagDeleteView(store, *store.tagDeleteConfirmation());
        case Kind::none:
            break;
    }
    return nullptr;
}

void ReferenceConfirmations::reload() {
    if (m_store.presentedError()) {
        // The error alert is shown over everything; the question returns after it.
        m_sheet.clear();
        m_kind = Kind::none;
        return;
    }
    const Kind wanted = wantedKind();
    const QString id = wantedID(wanted);
    // The id matters as much as the kind: a second tag deletion with a new id needs a new sheet,
    // because the old one holds the old name and dismissal. The host is asked too, since it may
    // have stopped showing the sheet.
    if (wanted == m_kind && m_sheet && m_host.sheet() == m_sheet && id == m_id) {
        return;
    }
    // Only a sheet put up from here is dismissed; one the host shows for something else is left
    // alone.
    if (m_sheet && m_host.sheet() == m_sheet) {
        m_host.dismiss();
    }
    m_sheet.clear();
    m_kind = wanted;
    m_id = id;
    if (wanted == Kind::none) {
        return;
    }
    m_sheet = makeSheet(wanted);
    // Done before presenting, because a ConfirmationDialog is built without the mutation state and
    // would otherwise appear with its buttons not yet matching it.
    reloadMutationRunning();
    m_host.present(m_sheet);
}

// Does nothing when no sheet is shown, as both guarded pointers are then null or lead to no
// visible button.
void ReferenceConfirmations::reloadMutationRunning() {
    const bool running = m_store.isMutating();
    if (auto* dialog = qobject_cast<ConfirmationDialog*>(m_sheet.data())) {
        dialog->setMutationRunning(running);
    } else if (m_deletionConfirm) {
        // Only the destructive button is switched; Cancel stays usable. Return is covered as well,
        // since the deletion view clicks its button only when that is enabled.
        m_deletionConfirm->setEnabled(!running);
    }
}

}  // namespace corvane::views
