#pragma once

#include <QPointer>

#include "views/kit/sheet_panel.h"

class QCheckBox;
class QPushButton;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

// The Export Diagnostics sheet: what the report holds and leaves out, the choice of including
// the unredacted command details, and the export through the store's save panel.
class DiagnosticsExportView : public SheetPanel {
    Q_OBJECT

  public:
    explicit DiagnosticsExportView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QCheckBox* includeSensitive() const { return m_includeSensitive; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* cancelButton() const { return m_cancel; }

  private:
    QPointer<store::RepositoryStore> m_store;
    QCheckBox* m_includeSensitive;
    QPushButton* m_export;
    QPushButton* m_cancel;
};

}  // namespace corvane::views
