#pragma once

#include <QPointer>

#include "views/kit/sheet_panel.h"

class QCheckBox;
class QGroupBox;
class QLabel;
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
    // The box of what the report holds, as it stands with the details checkbox.
    QGroupBox* includedBox() const;
    QGroupBox* excludedBox() const { return m_excluded; }
    QLabel* warningLabel() const { return m_warning; }
    // Why the last export was refused or failed; hidden when it was not.
    QWidget* refusal() const { return m_refusal; }
    QLabel* refusalText() const { return m_refusalText; }

  private:
    QPointer<store::RepositoryStore> m_store;
    QGroupBox* m_included;
    QGroupBox* m_includedWithDetails;
    QGroupBox* m_excluded;
    QCheckBox* m_includeSensitive;
    QLabel* m_warning;
    QPushButton* m_export;
    QPushButton* m_cancel;
    QWidget* m_refusal;
    QLabel* m_refusalText;
};

}  // namespace corvane::views
