#include "views/kit/middle_elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include "views/kit/plain_label.h"

namespace corvane::views {

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    // Views set their headers again at every change of their state: the same text keeps its
    // shortened form, which is measured again only when the text, the width or the font changes.
    if (text == m_fullText) {
        return;
    }
    m_fullText = text;
    // Names and paths are repository data: the tooltip must not read them as rich text.
    setToolTip(plainToolTip(text));
    elide();
}

QSize MiddleElidedLabel::sizeHint() const {
    // As wide as the whole text, so that the label grows back when there is room again.
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right() + 2,
            QLabel::sizeHint().height()};
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    // Any width will do: the text is shortened to fit it.
    return {0, QLabel::minimumSizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void MiddleElidedLabel::elide() {
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, contentsRect().width()));
}

}  // namespace corvane::views
