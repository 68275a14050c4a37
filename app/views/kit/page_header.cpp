/*
 * Lays out a symbol, a stacked title and subtitle, and a row of trailing controls, and restyles
 * them when the header's palette or font changes. The setters touch only text and visibility;
 * fonts and colours go through applyStyle, which the constructor runs last because it needs the
 * labels to exist.
 */
#include "views/kit/page_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "views/kit/elided_label.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

PageHeader::PageHeader(const QString& symbol, const QString& title, QWidget* parent)
    : QWidget(parent), m_symbol(symbol) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    m_symbolLabel = new QLabel(this);
    m_symbolLabel->setFixedSize(22, 22);
    layout->addWidget(m_symbolLabel, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("pageHeader.title"));
    texts->addWidget(m_title);
    m_subtitle = new ElidedLabel(QString(), 1, this);
    m_subtitle->setElideMode(Qt::ElideMiddle);
    m_subtitle->setObjectName(QStringLiteral("pageHeader.subtitle"));
    // An explicit hide keeps the empty subtitle hidden when the header is shown, until setSubtitle
    // gets a text.
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    // The stretch of 1 gives the texts the spare width, which pushes the trailing controls to the
    // edge.
    layout->addLayout(texts, 1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(6);
    layout->addLayout(m_trailing);
    setTitle(title);
    applyStyle();
}

void PageHeader::setTitle(const QString& title) {
    m_title->setText(title);
}

void PageHeader::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString PageHeader::title() const {
    return m_title->text();
}

QString PageHeader::subtitle() const {
    return m_subtitle->text();
}

void PageHeader::addTrailingWidget(QWidget* widget) {
    // The header becomes the widget's parent and deletes it with itself.
    m_trailing->addWidget(widget, 0, Qt::AlignVCenter);
}

void PageHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyStyle changes only the labels' fonts and palettes, not the header's own, so it does not
    // trigger this branch again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyStyle();
    }
}

void PageHeader::applyStyle() {
    // Starts from the header's font, not the labels', so repeated runs do not build on an already
    // styled font.
    const QFont base = font();
    m_title->setFont(textFont(TextStyle::title, base));
    m_subtitle->setFont(textFont(TextStyle::small, base));
    QPalette subdued = m_subtitle->palette();
    subdued.setColor(QPalette::WindowText, colorFor(ColorRole::secondary, palette()));
    m_subtitle->setPalette(subdued);
    const qreal ratio = devicePixelRatioF();
    // The colour is part of the pixmap, so a new palette needs a new pixmap.
    m_symbolLabel->setPixmap(tintedPixmap(platform::symbolIcon(m_symbol), QSize(20, 20), ratio,
                                          colorFor(ColorRole::accent, palette())));
}

}  // namespace corvane::views
