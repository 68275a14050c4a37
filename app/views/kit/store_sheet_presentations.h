#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "store/repository_store.h"

namespace corvane::views {

class TabSheetHost;

// Presents sheets over a tab, each following one store value: holding a value presents its sheet
// (only while the tab is the visible one of its window), clearing it closes it; a value left when
// the tab is hidden comes back with the tab, and a presented error stays on top. A confirmation
// dialog among them has its confirm buttons disabled while a mutation runs.
class StoreSheetPresentations : public QObject {
    Q_OBJECT

  public:
    struct Presentation {
        // The identity of the value the store holds now (its request id), empty while it holds
        // none; a new identity replaces the sheet shown.
        std::function<QString()> identity;
        // Builds the sheet for the value held now; the host owns it.
        std::function<QWidget*()> make;
        // The store properties whose change may change the identity.
        std::vector<store::StoreProperty> triggers;
    };

    StoreSheetPresentations(store::RepositoryStore& store, TabSheetHost& host);

    // Adds a presentation after those already added; the first one holding a value is shown.
    void addPresentation(Presentation presentation);

    QWidget* shownSheet() const { return m_sheet; }

  protected:
    store::RepositoryStore& m_store;

  private:
    void reload();
    void reloadMutationRunning();

    TabSheetHost& m_host;
    std::vector<Presentation> m_presentations;
    std::size_t m_shownIndex = 0;
    QString m_shownIdentity;
    QPointer<QWidget> m_sheet;
};

}  // namespace corvane::views
