#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextDocument;

namespace corvane::views {

// A word-wrapped label that measures its height for a width once per text and width. The plain
// label lays its whole text out twice on every such question, and one pass of its layout asks
// it several times (each box, the scroll area with and without its scroll bar), so that a long
// selectable text cost tens of milliseconds for every show or hide of a widget next to it.
class MeasuredLabel : public QLabel {
    Q_OBJECT

  public:
    explicit MeasuredLabel(QWidget* parent = nullptr);
    ~MeasuredLabel() override;

    int heightForWidth(int width) const override;
    // For a long text, a width of eighty characters with its height, and the least a line
    // takes: the plain label finds its hints by laying the whole text out at up to eight widths,
    // and takes its widest word as its least width, so that one unbroken word of kilobytes pushed
    // everything beside it out of sight. A short text has the plain label's own hints.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How many heights were measured rather than remembered since the label was made.
    int measurements() const { return m_measurements; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // What a height depends on besides the width; compared on every question, as a text or a
    // margin may be set through the plain label's own setters.
    struct Shape {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() const;
    // Forgets what was measured of another shape.
    void follow() const;
    bool isLong() const;
    int extraWidth() const;
    // The height of a long text at a width, laid out once in a document of its own: the plain
    // label lays its own out at the width and again at the width it had.
    int measuredHeight(int width) const;

    mutable Shape m_shape;
    mutable std::vector<std::pair<int, int>> m_heights;
    mutable std::optional<QSize> m_sizeHint;
    mutable std::unique_ptr<QTextDocument> m_document;
    mutable bool m_documentFilled = false;
    mutable int m_measurements = 0;
};

}  // namespace corvane::views
