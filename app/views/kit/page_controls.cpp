/*
 * Builds the small buttons, labels and bar layouts of pages and sheets and keeps no state between
 * calls. The helpers stack: captionLabel sets the text and font, secondaryCaption and
 * coloredCaption add a colour, and errorCaption builds on coloredCaption, so a change low in the
 * chain reaches those above. Widgets made here belong to the parent passed in, or to the caller
 * when it is null.
 */
#include "views/kit/page_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/kit/plain_label.h"

namespace corvane::views {

QToolButton* pageIconButton(const QString& symbol, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(platform::symbolIcon(symbol));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

QPushButton* pageActionButton(const QString& symbol, const QString& text, QWidget* parent) {
    auto* button =
        new QPushButton(platform::symbolIcon(symbol), text::LocalizedText::forAction(text), parent);
    // In a QDialog a push button starts out auto-default and would take Return while it has the
    // focus.
    button->setAutoDefault(false);
    return button;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(textFont(TextStyle::caption, label->font()));
    return label;
}

QLabel* secondaryCaption(const QString& text, QWidget* parent) {
    QLabel* label = captionLabel(text, parent);
    // A palette role instead of a fixed colour, so the caption follows a theme change by itself.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* sheetTitleLabel(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    // QLabel guesses the format by default, so a title such as "<b>x</b>" would lose its tags and
    // turn bold.
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextStyle::title, title->font()));
    return title;
}

QLabel* coloredCaption(const QString& text, ColorRole role, QWidget* parent) {
    QLabel* label = captionLabel(text, parent);
    setLabelColor(*label, role);
    return label;
}

QLabel* errorCaption(QWidget* parent) {
    QLabel* label = coloredCaption(QString(), ColorRole::red, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(false);
    setLabelColor(*label, ColorRole::secondary);
    return label;
}

QHBoxLayout* pageBarLayout(QWidget* bar) {
    bar->setFixedHeight(42);
    // Passing the bar installs the layout on it, so the bar must not have a layout yet.
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(8);
    return layout;
}

QPushButton* sheetButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text::LocalizedText::forAction(text), parent);
    button->setAutoDefault(false);
    return button;
}

QPushButton* sheetDefaultButton(const QString& text, QWidget* parent) {
    QPushButton* button = sheetButton(text, parent);
    // Explicit default: since sheetButton turned auto-default off, moving the focus between such
    // buttons does not take it away.
    button->setDefault(true);
    return button;
}

QPushButton* segmentButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setAutoDefault(false);
    return button;
}

QString pageText(const std::string& text) {
    // Bytes that are not valid UTF-8 become replacement characters, so a path with such bytes
    // cannot be recovered from the result.
    return QString::fromStdString(text);
}

QByteArray pathBytes(const std::vector<std::uint8_t>& bytes) {
    // Copies with an explicit length, so the result outlives the vector and a zero byte does not
    // end it: 61 00 62 gives size 3.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

}  // namespace corvane::views
