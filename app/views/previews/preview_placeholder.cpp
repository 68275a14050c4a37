/*
 * Stacks a symbol, a bold title and a description between two stretches, which keep the group in
 * the middle at any height; actions added later go in above the closing stretch.
 */
#include "views/previews/preview_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/icons.h"

namespace corvane::views {

PreviewPlaceholder::PreviewPlaceholder(const QString& symbol, const QString& title, QWidget* parent)
    : QWidget(parent) {
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(10);
    m_column->addStretch();
    auto* icon = new QLabel(this);
    icon->setPixmap(platform::symbolIcon(symbol).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    m_column->addWidget(icon);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont font = m_title->font();
    font.setBold(true);
    m_title->setFont(font);
    m_column->addWidget(m_title);
    m_description = new QLabel(this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setForegroundRole(QPalette::PlaceholderText);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_description->setVisible(false);
    m_column->addWidget(m_description);
    m_column->addStretch();
}

void PreviewPlaceholder::setDescription(const QString& text) {
    m_description->setText(text);
    // A hidden label takes no room in the layout, so the symbol and title stay centred without it.
    m_description->setVisible(!text.isEmpty());
}

void PreviewPlaceholder::addAction(QWidget* action) {
    // The last item is the closing stretch. With the five items of the constructor the first
    // action goes in at index 4 and the next at 5, so actions keep the order they were added in.
    m_column->insertWidget(m_column->count() - 1, action, 0, Qt::AlignHCenter);
}

}  // namespace corvane::views
