#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvane::shell {

// A capsule with a small busy indicator and one line of text, shown over the bottom trailing
// corner of a tab's workspace while a git write runs whose progress no open sheet shows. While
// that write is an external tool the tab waits for, the chip offers to stop it: a tool that never
// returns would otherwise keep the tab busy for good.
class OperationProgressChip : public QFrame {
    Q_OBJECT

  public:
    explicit OperationProgressChip(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    void setStoppable(bool stoppable);
    QLabel* messageLabel() const { return m_message; }
    QPushButton* stopButton() const { return m_stop; }

  signals:
    void stopRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QProgressBar* m_spinner;
    QLabel* m_message;
    QPushButton* m_stop;
};

}  // namespace corvane::shell
