#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace corvane::views {

// A bar under a divider that warns about what a view shows: an orange warning symbol, a caption
// in plain text, and the controls that act on the warning at the trailing edge.
class WarningBar : public QWidget {
    Q_OBJECT

  public:
    // `inset`: the space before the symbol and after the last control.
    explicit WarningBar(int inset, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    // Places a control after those added before, at the trailing edge.
    void addTrailingWidget(QWidget* widget);

  private:
    QLabel* m_text;
    QHBoxLayout* m_row;
};

}  // namespace corvane::views
