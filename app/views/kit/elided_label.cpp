/*
 * Wraps plain text and paints the lines itself, so markup in a name or message stays literal.
 * Painting, height and the elision test all take their lines from elidedLines, so they agree at a
 * given width. Changes of text, line limit, elide mode, size or font also refresh the tooltip,
 * which is empty while the shown lines match the whole text.
 */
#include "views/kit/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

#include "views/kit/plain_label.h"

namespace corvane::views {

QStringList elidedLines(const QString& text, const QFont& font, int width, int maximumLines,
                        Qt::TextElideMode mode) {
    QStringList lines;
    if (text.isEmpty() || maximumLines < 1) {
        return lines;
    }
    // Keeps the width positive for a widget that has no room yet.
    width = std::max(width, 1);
    const QFontMetrics metrics(font);
    // Line ends in the text count as breaks; other control characters show as spaces.
    QString shown = text;
    shown.replace(QChar(u'\r'), QChar(u' '));
    // A single line needs no layout, and this is the one path that uses `mode`; with more lines
    // the last is elided at the right.
    if (maximumLines == 1) {
        shown.replace(QChar(u'\n'), QChar(u' '));
        lines.append(metrics.elidedText(shown, mode, width));
        return lines;
    }
    // QTextLayout breaks lines at this separator, not at a newline character.
    shown.replace(QChar(u'\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // With maximumLines 3, this holds for the third line, when two are already stored. If the
        // rest fits, elidedText returns it uncut.
        if (lines.size() == maximumLines - 1) {
            // The last line allowed takes the rest of the text, elided.
            QString rest = shown.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QChar(u' '));
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        QString piece = shown.mid(line.textStart(), line.textLength());
        // The separator counts as part of the line it ends, so it has to be taken out of the
        // piece.
        piece.remove(QChar::LineSeparator);
        lines.append(piece.trimmed());
    }
    layout.endLayout();
    return lines;
}

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

ElidedLabel::ElidedLabel(const QString& text, int maximumLines, QWidget* parent)
    : ElidedLabel(parent) {
    // At least 1, because elidedLines returns nothing for a smaller limit.
    m_maximumLines = std::max(1, maximumLines);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    // The hints depend on the text, so the layout has to ask for them again; a repaint alone would
    // keep the old height.
    updateGeometry();
    refreshToolTip();
    update();
}

void ElidedLabel::setMaximumLines(int lines) {
    m_maximumLines = std::max(1, lines);
    updateGeometry();
    refreshToolTip();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_mode = mode;
    refreshToolTip();
    update();
}

QStringList ElidedLabel::shownLines() const {
    return elidedLines(m_text, font(), contentsRect().width(), m_maximumLines, m_mode);
}

bool ElidedLabel::isElided() const {
    const QStringList lines = shownLines();
    QString joined = lines.join(QChar(u' '));
    // Wrapping drops line ends and trims spaces, so both sides are compared with their whitespace
    // simplified.
    QString whole = m_text.simplified();
    return joined.simplified() != whole;
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // Asks for the text's width on one line, up to 400 pixels; longer text gets its height from
    // wrapping at 400.
    const int width = std::min(metrics.horizontalAdvance(m_text.simplified()), 400);
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    // Room for about four characters on one line, so a layout can shrink the label and leave the
    // rest to eliding.
    return {metrics.averageCharWidth() * 4, metrics.lineSpacing()};
}

int ElidedLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    const auto lines =
        static_cast<int>(elidedLines(m_text, font(), width, m_maximumLines, m_mode).size());
    // Empty text has no lines but still takes the height of one, so the label does not collapse.
    return std::max(1, lines) * metrics.lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    const QRect area = contentsRect();
    int top = area.top();
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(area.left(), top, area.width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += metrics.lineSpacing();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change what is cut although the text is the same.
    refreshToolTip();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another font changes both where lines break and how tall they are.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        refreshToolTip();
    }
}

void ElidedLabel::refreshToolTip() {
    // The empty string clears a tooltip left from a narrower width or a longer text.
    setToolTip(isElided() ? plainToolTip(m_text) : QString());
}

}  // namespace corvane::views
