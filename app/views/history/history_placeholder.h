#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace corvane::views {

// The history views' empty, failed, cancelled and loading states: a symbol or a busy indicator,
// a title, an optional description and an optional Retry button, centred in the area.
class HistoryPlaceholder : public QWidget {
    Q_OBJECT

  public:
    // A state with a symbol and a title; `retry` adds the Retry button.
    HistoryPlaceholder(const QString& symbol, const QString& title,
                       std::function<void()> retry = {}, QWidget* parent = nullptr);
    // A loading state: a busy indicator above the caption.
    explicit HistoryPlaceholder(const QString& loadingCaption, QWidget* parent = nullptr);

    void setDescription(const QString& text);
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }
    QPushButton* retryButton() const { return m_retry; }

  private:
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_retry = nullptr;
};

}  // namespace corvane::views
