#pragma once

#include <QWidget>

#include "store/repository_store.h"

class QLabel;
class QPlainTextEdit;

namespace corvane::views {

class OperationStatusLine;

// The lower half of the sync dialog while a run is on or has ended: how far git has come, and
// the command with its output as the store receives it.
class SyncProgressPanel : public QWidget {
    Q_OBJECT

  public:
    explicit SyncProgressPanel(store::RepositoryStore& store, QWidget* parent = nullptr);

    OperationStatusLine* statusLine() const { return m_statusLine; }
    QPlainTextEdit* output() const { return m_output; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    OperationStatusLine* m_statusLine;
    QPlainTextEdit* m_output;
};

}  // namespace corvane::views
