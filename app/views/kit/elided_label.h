#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace corvane::views {

// The lines a plain text takes when wrapped to `width`, at most `maximumLines`: when the text
// needs more, the last line shown ends in an ellipsis (or, for a single line with
// Qt::ElideMiddle, loses its middle). The text is never read as rich text.
QStringList elidedLines(const QString& text, const QFont& font, int width, int maximumLines,
                        Qt::TextElideMode mode = Qt::ElideRight);

// A label of plain text wrapped to its width over at most a given number of lines; what does
// not fit is elided and the whole text becomes the tooltip. Names, paths and git's messages
// shown here stay plain text.
class ElidedLabel : public QWidget {
    Q_OBJECT

  public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    ElidedLabel(const QString& text, int maximumLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);
    void setElideMode(Qt::TextElideMode mode);
    // The lines shown at the current width.
    QStringList shownLines() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refreshToolTip();

    QString m_text;
    int m_maximumLines = 1;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

}  // namespace corvane::views
