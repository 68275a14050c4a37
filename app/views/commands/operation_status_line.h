#pragma once

#include <QWidget>

#include "bindings/app_generated.h"

class QLabel;
class QProgressBar;

namespace corvane::views {

// How far a git operation has come: a bar labelled with git's phase while it runs (with a
// percentage once git reports one), else the final status in its colour.
class OperationStatusLine : public QWidget {
    Q_OBJECT

  public:
    explicit OperationStatusLine(QWidget* parent = nullptr);

    // Nothing published yet: the run has started, git has said nothing.
    void showStarting();
    void showProgress(const bindings::SyncProgress& progress);

    QLabel* label() const { return m_label; }
    QProgressBar* bar() const { return m_bar; }

  private:
    void showRunning(const QString& phase, std::optional<std::uint8_t> percent);
    void showStatus(const QString& symbol, const QString& text, const QColor& color);

    QLabel* m_symbol;
    QLabel* m_label;
    QProgressBar* m_bar;
};

}  // namespace corvane::views
