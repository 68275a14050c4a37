#pragma once

#include <QLayout>

#include <vector>

namespace corvane::views {

// Lays its items out left to right and starts another row where the next item would not fit, so
// that a bar of controls stays whole in a narrow pane instead of clipping its last controls.
// Items keep their size hints; controls that belong together go in one widget.
class WrappingRowLayout : public QLayout {
  public:
    WrappingRowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing);
    ~WrappingRowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items in `rect` (or only measures) and answers the height used.
    int arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};

}  // namespace corvane::views
