#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "store/store_types.h"

class QMenu;

namespace corvane::views {

// The seven commit actions as both commit menus offer them: titles, symbols, groups and the
// rule that enables them.
QString historyCommitActionTitle(store::HistoryCommitAction action);
QString historyCommitActionSymbol(store::HistoryCommitAction action);
QString historyCommitActionName(store::HistoryCommitAction action);
std::optional<store::HistoryCommitAction> parseHistoryCommitAction(const QString& name);
const std::vector<std::vector<store::HistoryCommitAction>>& historyCommitMenuSections();
bool isHistoryCommitActionEnabled(store::HistoryCommitAction action, bool isMutating,
                                  bool canInteractiveRebase);
// Adds the commit menu's groups and items for `commit`; a chosen item calls `perform`.
void fillHistoryCommitMenu(
    QMenu& menu, const bindings::CommitSummary& commit, bool isMutating, bool canInteractiveRebase,
    const std::function<void(store::HistoryCommitAction, const bindings::CommitSummary&)>& perform);

}  // namespace corvane::views
