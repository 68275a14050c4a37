/*
 * Builds a divider above a row of at least 32 pixels, holding a tinted symbol and a caption. The
 * row's layout is kept so that controls can be added after construction.
 */
#include "views/kit/warning_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

WarningBar::WarningBar(int inset, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto* bar = new QWidget(this);
    bar->setMinimumHeight(32);
    m_row = new QHBoxLayout(bar);
    m_row->setContentsMargins(inset, 0, inset, 0);
    m_row->setSpacing(8);
    auto* symbol = new QLabel(bar);
    symbol->setPixmap(tintedPixmap(platform::symbolIcon(QStringLiteral("exclamationmark.triangle")),
                                   QSize(14, 14), devicePixelRatioF(),
                                   colorFor(ColorRole::orange, palette())));
    m_row->addWidget(symbol);
    m_text = new QLabel(bar);
    // Markup in the caption is shown as typed instead of being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(textFont(TextStyle::caption, font()));
    // Naming a palette role rather than a fixed colour lets the caption follow palette changes.
    m_text->setForegroundRole(QPalette::PlaceholderText);
    // The caption takes all spare width, which pushes later widgets to the trailing edge.
    m_row->addWidget(m_text, 1);
    outer->addWidget(bar);
}

void WarningBar::addTrailingWidget(QWidget* widget) {
    m_row->addWidget(widget);
}

}  // namespace corvane::views
