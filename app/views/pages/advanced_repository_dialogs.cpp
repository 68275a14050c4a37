/*
 * Hands three sheets to the base class, each as a function giving the id of the store's current
 * request, a factory for the widget, and the store property it depends on. A request set in the
 * store therefore leads to a sheet without the asking code knowing this class. The two worktree
 * sheets are widgets of their own, while the reflog question is put together here as a general
 * confirmation dialog whose buttons call back into the store.
 */
#include "views/pages/advanced_repository_dialogs.h"

#include "text/localized_text.h"
#include "views/kit/confirmation_dialog.h"
#include "views/pages/worktree_sheets.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

AdvancedRepositoryDialogs::AdvancedRepositoryDialogs(store::RepositoryStore& store,
                                                     TabSheetHost& host)
    : StoreSheetPresentations(store, host) {
    // The first function returns an empty id while the store holds no request. The factory
    // dereferences the optional unchecked, so it may run only while a request is set; the same
    // holds for the two presentations below.
    addPresentation(
        {[this] {
             const auto& confirmation = m_store.worktreeRemoveConfirmation();
             return confirmation ? confirmation->id : QString();
         },
         [this] { return new WorktreeRemoveView(m_store, *m_store.worktreeRemoveConfirmation()); },
         {StoreProperty::worktreeRemoveConfirmation}});
    addPresentation({[this] {
                         const auto& confirmation = m_store.reflogActionConfirmation();
                         return confirmation ? confirmation->id : QString();
                     },
                     [this] { return makeReflogConfirmation(); },
                     {StoreProperty::reflogActionConfirmation}});
    addPresentation(
        {[this] {
             const auto& request = m_store.worktreeCreateRequest();
             return request ? request->id : QString();
         },
         [this] { return new WorktreeCreateView(m_store, *m_store.worktreeCreateRequest()); },
         {StoreProperty::worktreeCreateRequest}});
}

QWidget* AdvancedRepositoryDialogs::makeReflogConfirmation() {
    // The callbacks below capture the store through this local reference and not this object, so
    // they depend only on the store outliving the dialog.
    store::RepositoryStore& store = m_store;
    const store::ReflogActionConfirmation& confirmation = *store.reflogActionConfirmation();
    // Copied, because the confirmation is a reference into the store and may be cleared or
    // replaced while the dialog is open; the closure later compares this id with whatever the
    // store then holds.
    const QString id = confirmation.id;
    const bool redo = confirmation.action == store::ReflogAction::redo;
    const QString title = redo ? LocalizedText::actionRedo() : LocalizedText::actionUndo();
    // Closing clears only the question it was shown for, and only in the tab in front.
    auto clear = [&store, id] {
        if (store.isTabVisible() && store.reflogActionConfirmation() &&
            store.reflogActionConfirmation()->id == id) {
            store.assignReflogActionConfirmation(std::nullopt);
        }
    };
    ConfirmationContent content;
    content.title = title;
    content.message = LocalizedText::reflogActionWarning(
        redo ? text::ReflogAction::redo : text::ReflogAction::undo, confirmation.targetOID);
    content.buttons.push_back({title, ConfirmationButtonRole::destructive,
                               [&store] { store.confirmReflogAction(); }, true});
    content.buttons.push_back(
        {LocalizedText::actionCancel(), ConfirmationButtonRole::cancel, clear, false});
    // Cancel and dismissal share one closure. Running it twice is harmless: once the question is
    // cleared, the id test no longer matches.
    content.onDismiss = clear;
    return new ConfirmationDialog(std::move(content),
                                  [&store] { return store.repositoryGeneration(); });
}

}  // namespace corvane::views
