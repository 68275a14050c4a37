/*
 * Keeps the host's sheet in step with the store: reload picks the first presentation with a
 * non-empty identity and, when that differs from what is shown, dismisses the old sheet and builds
 * the new one. Adding a presentation or changing a relevant property leads there, while a change
 * of isMutating only updates the dialog in place. A repeated reload with the same choice leaves
 * the open sheet and its input alone.
 */
#include "views/kit/store_sheet_presentations.h"

#include <algorithm>

#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"

namespace corvane::views {

using store::StoreProperty;

StoreSheetPresentations::StoreSheetPresentations(store::RepositoryStore& store, TabSheetHost& host)
    : QObject(&host), m_store(store), m_host(host) {
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::isMutating) {
            reloadMutationRunning();
            return;
        }
        if (property == StoreProperty::isTabVisible || property == StoreProperty::presentedError) {
            reload();
            return;
        }
        const bool triggers = std::any_of(
            m_presentations.begin(), m_presentations.end(), [property](const Presentation& shown) {
                return std::find(shown.triggers.begin(), shown.triggers.end(), property) !=
                       shown.triggers.end();
            });
        if (triggers) {
            reload();
        }
    });
}

void StoreSheetPresentations::addPresentation(Presentation presentation) {
    m_presentations.push_back(std::move(presentation));
    reload();
}

void StoreSheetPresentations::reload() {
    // An index equal to the number of presentations means that no sheet is wanted.
    std::size_t wanted = m_presentations.size();
    QString identity;
    if (m_store.isTabVisible() && !m_store.presentedError()) {
        for (std::size_t index = 0; index < m_presentations.size(); ++index) {
            identity = m_presentations[index].identity();
            if (!identity.isEmpty()) {
                wanted = index;
                break;
            }
        }
    }
    // The host must still hold this very sheet: if it was closed there while the store keeps its
    // value, the next reload builds it anew.
    if (m_sheet && m_host.sheet() == m_sheet && wanted == m_shownIndex &&
        identity == m_shownIdentity) {
        return;
    }
    if (m_sheet && m_host.sheet() == m_sheet) {
        m_host.dismiss();
    }
    // The host deletes a dismissed sheet later, so until then the pointer would still lead to it.
    m_sheet.clear();
    m_shownIndex = wanted;
    m_shownIdentity = identity;
    if (wanted == m_presentations.size()) {
        return;
    }
    m_sheet = m_presentations[wanted].make();
    // Runs before the sheet is shown, so a confirmation dialog opened during a mutation starts in
    // the right state.
    reloadMutationRunning();
    m_host.present(m_sheet);
}

void StoreSheetPresentations::reloadMutationRunning() {
    if (auto* dialog = qobject_cast<ConfirmationDialog*>(m_sheet.data())) {
        dialog->setMutationRunning(m_store.isMutating());
    }
}

}  // namespace corvane::views
