/*
 * Describes the history's commit actions and builds the menu that offers them. One table of
 * sections sets which actions exist for the menu, their order and their grouping; the filler walks
 * it to add the items, and the parser walks the same table to turn a name back into an action.
 * Title, symbol, name and the enabling rule are each a function of the action alone or of the
 * action and two flags, so no state is shared beyond that constant table.
 */
#include "views/history/history_commit_actions.h"

#include <QAction>
#include <QMenu>

#include <memory>

#include "platform/icons.h"
#include "text/localized_text.h"

namespace corvane::views {

using store::HistoryCommitAction;
using text::LocalizedText;

QString historyCommitActionTitle(HistoryCommitAction action) {
    switch (action) {
        case HistoryCommitAction::cherryPick:
            return LocalizedText::historyCherryPick();
        case HistoryCommitAction::revert:
            return LocalizedText::historyRevert();
        case HistoryCommitAction::reset:
            return LocalizedText::historyReset();
        case HistoryCommitAction::interactiveRebase:
            return LocalizedText::rebaseInteractive();
        case HistoryCommitAction::createBranch:
            return LocalizedText::branchCreateHere();
        case HistoryCommitAction::createTag:
            return LocalizedText::tagCreate();
        case HistoryCommitAction::copyHash:
            return LocalizedText::historyCopyHash();
    }
    // Reached only by a value outside the enumerators, which gets a null string. The switch has no
    // default, so a compiler that checks switches can point out an action added without a title.
    return {};
}

// Cherry-pick and interactive rebase share a symbol, so a symbol can't identify an action; the
// name can.
QString historyCommitActionSymbol(HistoryCommitAction action) {
    switch (action) {
        case HistoryCommitAction::cherryPick:
            return QStringLiteral("arrow.triangle.branch");
        case HistoryCommitAction::revert:
            return QStringLiteral("arrow.uturn.backward.circle");
        case HistoryCommitAction::reset:
            return QStringLiteral("arrow.counterclockwise");
        case HistoryCommitAction::interactiveRebase:
            return QStringLiteral("arrow.triangle.branch");
        case HistoryCommitAction::createBranch:
            return QStringLiteral("point.topleft.down.curvedto.point.bottomright.up");
        case HistoryCommitAction::createTag:
            return QStringLiteral("tag");
        case HistoryCommitAction::copyHash:
            return QStringLiteral("doc.on.doc");
    }
    return {};
}

// These names are stored as the data of the menu items and are what parseHistoryCommitAction
// matches, so they stay untranslated and distinct.
QString historyCommitActionName(HistoryCommitAction action) {
    switch (action) {
        case HistoryCommitAction::cherryPick:
            return QStringLiteral("cherryPick");
        case HistoryCommitAction::revert:
            return QStringLiteral("revert");
        case HistoryCommitAction::reset:
            return QStringLiteral("reset");
        case HistoryCommitAction::interactiveRebase:
            return QStringLiteral("interactiveRebase");
        case HistoryCommitAction::createBranch:
            return QStringLiteral("createBranch");
        case HistoryCommitAction::createTag:
            return QStringLiteral("createTag");
        case HistoryCommitAction::copyHash:
            return QStringLiteral("copyHash");
    }
    return {};
}

// Compares the name, case included, with each action in the menu sections: "createTag" gives
// createTag, "createtag" gives nothing. An action left out of the sections can't be parsed, even
// if it has a name.
std::optional<HistoryCommitAction> parseHistoryCommitAction(const QString& name) {
    for (const auto& section : historyCommitMenuSections()) {
        for (HistoryCommitAction action : section) {
            if (historyCommitActionName(action) == name) {
                return action;
            }
        }
    }
    return std::nullopt;
}

const std::vector<std::vector<HistoryCommitAction>>& historyCommitMenuSections() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<std::vector<HistoryCommitAction>> sections{
        {HistoryCommitAction::cherryPick, HistoryCommitAction::revert, HistoryCommitAction::reset,
         HistoryCommitAction::interactiveRebase},
        {HistoryCommitAction::createBranch, HistoryCommitAction::createTag},
        {HistoryCommitAction::copyHash}};
    return sections;
}

bool isHistoryCommitActionEnabled(HistoryCommitAction action, bool isMutating,
                                  bool canInteractiveRebase) {
    switch (action) {
        case HistoryCommitAction::copyHash:
            return true;
        case HistoryCommitAction::interactiveRebase:
            return !isMutating && canInteractiveRebase;
        // Any action not listed above, including one added later, is held back while a mutation
        // runs.
        default:
            return !isMutating;
    }
}

// Appends to the menu without clearing it, so a caller that refills a menu must empty it first.
// The enabled states are those of the moment of filling and don't follow later changes of the
// flags.
void fillHistoryCommitMenu(
    QMenu& menu, const bindings::CommitSummary& commit, bool isMutating, bool canInteractiveRebase,
    const std::function<void(HistoryCommitAction, const bindings::CommitSummary&)>& perform) {
    menu.setToolTipsVisible(true);
    // One copy for all the actions: a subject can be kilobytes long, and the menu is filled
    // anew for every selected commit.
    const auto chosen = std::make_shared<const bindings::CommitSummary>(commit);
    // Separators go only between sections: three sections give seven items and two separators,
    // with none at the start or end.
    bool first = true;
    for (const auto& section : historyCommitMenuSections()) {
        if (!first) {
            menu.addSeparator();
        }
        first = false;
        for (HistoryCommitAction action : section) {
            QAction* item =
                menu.addAction(platform::symbolIcon(historyCommitActionSymbol(action)),
                               LocalizedText::forAction(historyCommitActionTitle(action)));
            item->setData(historyCommitActionName(action));
            item->setEnabled(
                isHistoryCommitActionEnabled(action, isMutating, canInteractiveRebase));
            // The connection outlives this call, so the lambda holds its own copy of `perform` and
            // a share of the commit; capturing the reference parameters would leave them dangling.
            // With the menu as context, the connection ends when the menu is destroyed.
            QObject::connect(item, &QAction::triggered, &menu,
                             [perform, action, chosen] { perform(action, *chosen); });
        }
    }
}

}  // namespace corvane::views
