#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace corvane::views {

// The empty-state screen of a preview: a symbol, a bold title and an optional description,
// centred, with room for an action below them. The description is plain text: it may quote a
// file name or an error.
class PreviewPlaceholder final : public QWidget {
    Q_OBJECT

  public:
    PreviewPlaceholder(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    // Hidden while it has no text.
    QLabel* description() const { return m_description; }
    void setDescription(const QString& text);
    // Adds a widget under the description, centred.
    void addAction(QWidget* action);

  private:
    QVBoxLayout* m_column = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
};

}  // namespace corvane::views
