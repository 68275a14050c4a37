#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QProgressBar;

namespace corvane::shell {

// A capsule with a small busy indicator and one line of text, shown over the bottom trailing
// corner of a tab's workspace while a git write runs whose progress no open sheet shows.
class OperationProgressChip : public QFrame {
    Q_OBJECT

  public:
    explicit OperationProgressChip(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QLabel* messageLabel() const { return m_message; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QProgressBar* m_spinner;
    QLabel* m_message;
};

}  // namespace corvane::shell
