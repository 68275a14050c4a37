#include "views/history/history_sheets.h"

#include "views/history/history_operation_view.h"

namespace corvane::views {

using store::StoreProperty;

HistorySheets::HistorySheets(store::RepositoryStore& store, TabSheetHost& host)
    : StoreSheetPresentations(store, host) {
    addPresentation({[this] {
                         const auto& request = m_store.historyOperationRequest();
                         return request ? request->id : QString();
                     },
                     [this] {
                         return new HistoryOperationView(m_store,
                                                         *m_store.historyOperationRequest());
                     },
                     {StoreProperty::historyOperationRequest}});
}

}  // namespace corvane::views
