/*
 * Lays out a centred column in one of two forms, chosen by the constructor: a symbol with a title,
 * a description and perhaps a Retry button, or a busy bar with a caption. Equal stretches above
 * and below keep the column in the middle. The loading form leaves the description and Retry
 * pointers null.
 */
#include "views/history/history_placeholder.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using text::LocalizedText;

HistoryPlaceholder::HistoryPlaceholder(const QString& symbol, const QString& title,
                                       std::function<void()> retry, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(tintedPixmap(platform::symbolIcon(symbol), QSize(32, 32), devicePixelRatioF(),
                                 colorFor(ColorRole::secondary, palette())));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    m_title = new QLabel(title, this);
    // Plain text shows markup characters in the title as they are instead of interpreting them.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::headline, font()));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_description = new QLabel(this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setForegroundRole(QPalette::PlaceholderText);
    // Hidden until setDescription() brings text, so the layout reserves no space for it.
    m_description->hide();
    layout->addWidget(m_description);
    // An empty function tests false; no button is made then, and retryButton() returns null.
    if (retry) {
        m_retry = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), this);
        connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] { retry(); });
        layout->addWidget(m_retry, 0, Qt::AlignCenter);
    }
    layout->addStretch(1);
}

HistoryPlaceholder::HistoryPlaceholder(const QString& loadingCaption, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* busy = new QProgressBar(this);
    // An equal minimum and maximum of 0 makes the bar show activity instead of progress.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    layout->addWidget(busy, 0, Qt::AlignCenter);
    m_title = new QLabel(loadingCaption, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::caption, font()));
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    layout->addStretch(1);
}

// Meant for a placeholder built with a symbol, as that constructor makes the label. Empty text
// hides it again.
void HistoryPlaceholder::setDescription(const QString& text) {
    m_description->setText(text);
    m_description->setVisible(!text.isEmpty());
}

}  // namespace corvane::views
