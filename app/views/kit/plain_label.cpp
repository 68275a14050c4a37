/*
 * Builds labels and tooltips that show text literally, the label through its text format and the
 * tooltip through escaping.
 */
#include "views/kit/plain_label.h"

namespace corvane::views {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString plainToolTip(const QString& text) {
    // Inside the paragraph tags an empty text would no longer be an empty tooltip.
    if (text.isEmpty()) {
        return {};
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace corvane::views
