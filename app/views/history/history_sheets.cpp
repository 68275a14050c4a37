/*
 * Registers three sheets with the base class, each as a function giving the request's id, a
 * function making the view, and the store property that announces a change. An empty id stands for
 * no request. The view functions dereference the optional request without testing it, so they may
 * run only while the matching id function finds a request.
 */
#include "views/history/history_sheets.h"

#include "views/history/history_operation_view.h"
#include "views/history/interactive_rebase_view.h"
#include "views/reflog/reflog_recovery_view.h"

namespace corvane::views {

using store::StoreProperty;

HistorySheets::HistorySheets(store::RepositoryStore& store, TabSheetHost& host)
    : StoreSheetPresentations(store, host) {
    // The id belongs to one request, so a request that replaces another can be told from it.
    addPresentation(
        {[this] {
             const auto& request = m_store.historyOperationRequest();
             return request ? request->id : QString();
         },
         [this] { return new HistoryOperationView(m_store, *m_store.historyOperationRequest()); },
         {StoreProperty::historyOperationRequest}});
    addPresentation(
        {[this] {
             const auto& request = m_store.interactiveRebaseRequest();
             return request ? request->id : QString();
         },
         [this] { return new InteractiveRebaseView(m_store, *m_store.interactiveRebaseRequest()); },
         {StoreProperty::interactiveRebaseRequest}});
    addPresentation(
        {[this] {
             const auto& request = m_store.reflogRecoveryRequest();
             return request ? request->id : QString();
         },
         [this] { return new ReflogRecoveryView(m_store, *m_store.reflogRecoveryRequest()); },
         {StoreProperty::reflogRecoveryRequest}});
}

}  // namespace corvane::views
