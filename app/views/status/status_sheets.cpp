/*
 * Shows at most one sheet of its own at a time, chosen from the state of the store. A change of a
 * relevant property runs reload(), which asks wantedKind() what should show, compares that with
 * the sheet it last presented, and if they differ dismisses the old one and presents what
 * makeSheet() builds. The sheets and dialogs act on the store, and their requests disappear there,
 * which brings control back to reload(). A change of isMutating alone replaces nothing and only
 * updates an open confirmation dialog.
 */
#include "views/status/status_sheets.h"

#include "views/commit/commit_identity_editor.h"
#include "views/commit/commit_operation_view.h"
#include "views/confirmations/confirmations.h"
#include "views/conflicts/conflict_editor_view.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "views/status/file_discard_view.h"
#include "views/status/ignore_preview_view.h"

namespace corvane::views {

using store::StoreProperty;

// The host is the Qt parent and deletes this object, so the reference to it stays usable for as
// long as events arrive; the store has to outlive both.
StatusSheets::StatusSheets(store::RepositoryStore& store, views::TabSheetHost& host)
    : QObject(&host), m_store(store), m_host(host) {
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::isCommitOutputPresented:
            case StoreProperty::isCommitIdentityEditorPresented:
            case StoreProperty::conflictEditorRequest:
            case StoreProperty::fileDiscardConfirmation:
            case StoreProperty::ignoreConfirmation:
            case StoreProperty::discardConfirmation:
            case StoreProperty::conflictResolutionConfirmation:
            case StoreProperty::isOperationAbortConfirmationPresented:
            case StoreProperty::isTabVisible:
            case StoreProperty::presentedError:
                // The cases above are what wantedKind() reads, plus presentedError. A new kind of
                // sheet needs its property here, or it would appear only when some other listed
                // property changes.
                reload();
                break;
            case StoreProperty::isMutating:
                // A question's answer starts git work: it waits, disabled, for the running
                // change to end instead of being taken and dropped.
                if (auto* dialog = qobject_cast<views::ConfirmationDialog*>(m_sheet.data())) {
                    dialog->setMutationRunning(m_store.isMutating());
                }
                break;
            default:
                break;
        }
    });
    // Picks up a request that was already pending before the signal was connected.
    reload();
}

// The order of the checks is the priority, and the first match wins: with commit output and an
// ignore request both pending, the output shows first and the ignore sheet follows once the output
// is no longer presented.
StatusSheets::Kind StatusSheets::wantedKind() const {
    // A hidden tab wants no sheet, but its requests stay in the store, so the sheet is built again
    // when the tab becomes visible.
    if (!m_store.isTabVisible()) {
        return Kind::none;
    }
    if (m_store.isCommitOutputPresented()) {
        return Kind::commitOutput;
    }
    if (m_store.isCommitIdentityEditorPresented()) {
        return Kind::identityEditor;
    }
    if (m_store.conflictEditorRequest()) {
        return Kind::conflictEditor;
    }
    if (m_store.fileDiscardConfirmation()) {
        return Kind::fileDiscard;
    }
    if (m_store.ignoreConfirmation()) {
        return Kind::ignoreRules;
    }
    if (m_store.discardConfirmation()) {
        return Kind::discardQuestion;
    }
    if (m_store.conflictResolutionConfirmation()) {
        return Kind::conflictResolutionQuestion;
    }
    if (m_store.isOperationAbortConfirmationPresented()) {
        return Kind::abortQuestion;
    }
    return Kind::none;
}

// Creates the widget without a parent; reload() hands it to the host. The question kinds
// dereference their optional in the store, so call this only with a kind that wantedKind() has
// just returned.
QWidget* StatusSheets::makeSheet(Kind kind) {
    switch (kind) {
        case Kind::commitOutput:
            return new CommitOperationView(m_store);
        case Kind::identityEditor:
            return new CommitIdentityEditor(m_store);
        case Kind::conflictEditor:
            return new ConflictEditorView(m_store);
        case Kind::fileDiscard:
            return new FileDiscardView(m_store);
        case Kind::ignoreRules:
            return new IgnorePreviewView(m_store);
        case Kind::discardQuestion: {
            // This refers into the store, so nothing the dialog runs later may use it; the id is
            // copied into the dismiss closure for that reason.
            const store::DiscardConfirmation& question = *m_store.discardConfirmation();
            // A confirmation may ask again with a new question; closing this dialog ends only
            // its own.
            auto dismiss = [this, id = question.id] {
                if (m_store.discardConfirmation() && m_store.discardConfirmation()->id == id) {
                    m_store.assignDiscardConfirmation(std::nullopt);
                }
            };
            // No refusal by repository generation here: a refresh for another file's change must
            // not swallow the answer. The store compares the files themselves, and the core
            // checks their contents against the prepared plan before it writes.
            return new views::ConfirmationDialog(views::discardDialog(
                static_cast<std::int64_t>(question.trackedItems.size()),
                static_cast<std::int64_t>(question.untrackedItems.size()),
                [this] { m_store.confirmDiscardTrackedChanges(); },
                [this] { m_store.confirmDeleteUntrackedFiles(); }, dismiss, question.isAskedAgain));
        }
        case Kind::conflictResolutionQuestion: {
            const store::ConflictResolutionConfirmation& question =
                *m_store.conflictResolutionConfirmation();
            QString action;
            switch (question.resolution) {
                case bindings::ConflictResolution::ours:
                    action = text::LocalizedText::conflictAcceptOurs();
                    break;
                case bindings::ConflictResolution::theirs:
                    action = text::LocalizedText::conflictAcceptTheirs();
                    break;
                case bindings::ConflictResolution::both:
                    action = text::LocalizedText::conflictAcceptBoth();
                    break;
                case bindings::ConflictResolution::markResolved:
                    action = text::LocalizedText::conflictMarkResolved();
                    break;
            }
            // The resolution selects both texts: markResolved warns about remaining markers, while
            // ours, theirs and both say that the file was edited since it was written.
            const bool marks = question.resolution == bindings::ConflictResolution::markResolved;
            // Unlike the discard question, this dialog and the abort dialog are given the
            // repository generation, so that an answer can be refused once the repository has
            // moved on.
            return new views::ConfirmationDialog(
                views::ConfirmationContent{
                    QString::fromStdString(question.conflict.displayPath),
                    marks ? text::LocalizedText::conflictMarkersRemain()
                          : text::LocalizedText::conflictEditedSinceWritten(),
                    {{action, views::ConfirmationButtonRole::destructive,
                      [this] { m_store.confirmConflictResolution(); }, true},
                     {text::LocalizedText::actionCancel(),
                      views::ConfirmationButtonRole::cancel,
                      {},
                      false}},
                    [this] { m_store.dismissConflictResolutionConfirmation(); }},
                [this] { return m_store.repositoryGeneration(); });
        }
        case Kind::abortQuestion:
            return new views::ConfirmationDialog(
                views::operationAbortDialog(
                    [this] { m_store.confirmOperationAbort(); },
                    [this] { m_store.assignIsOperationAbortConfirmationPresented(false); }),
                [this] { return m_store.repositoryGeneration(); });
        // reload() returns before it would ask for this kind, so the null result is never
        // presented.
        case Kind::none:
            break;
    }
    return nullptr;
}

void StatusSheets::reload() {
    if (m_store.presentedError()) {
        // The error alert is shown over everything; this sheet returns after it.
        m_sheet.clear();
        // With the kind and pointer forgotten, the first reload() after the error is gone finds no
        // match and builds a new sheet, even for the same request.
        m_kind = Kind::none;
        return;
    }
    const Kind wanted = wantedKind();
    // Tells two requests of the same kind apart. Kinds without a branch below keep the default
    // value, so for them the kind alone decides.
    QString requestID;
    if (wanted == Kind::conflictEditor) {
        requestID = m_store.conflictEditorRequest()->id;
    } else if (wanted == Kind::fileDiscard) {
        requestID = m_store.fileDiscardConfirmation()->id;
    } else if (wanted == Kind::discardQuestion) {
        requestID = m_store.discardConfirmation()->id;
    } else if (wanted == Kind::conflictResolutionQuestion) {
        requestID = m_store.conflictResolutionConfirmation()->id;
    }
    // The ignore sheet follows a new request for another rule kind in place.
    if (wanted == m_kind && m_sheet && m_host.sheet() == m_sheet && requestID == m_requestID) {
        return;
    }
    // Dismisses only a sheet presented from here; if the host shows something else by now, that is
    // left alone.
    if (m_sheet && m_host.sheet() == m_sheet) {
        m_host.dismiss();
    }
    m_sheet.clear();
    m_kind = wanted;
    m_requestID = requestID;
    if (wanted == Kind::none) {
        return;
    }
    QWidget* sheet = makeSheet(wanted);
    if (auto* dialog = qobject_cast<views::ConfirmationDialog*>(sheet)) {
        // The signal reports only later changes, so a dialog opened while git work is running has
        // to be given the current state here.
        dialog->setMutationRunning(m_store.isMutating());
    }
    m_sheet = sheet;
    m_host.present(sheet);
}

}  // namespace corvane::views
