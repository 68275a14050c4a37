/*
 * Switches one row of widgets between two looks: a progress bar for running work, and a coloured
 * symbol with text for a status that has settled. Updates come in through showProgress, whose
 * status picks showRunning or showStatus. Both write the shared label, and each hides what the
 * other one shows, so the two looks can follow each other in any order.
 */
#include "views/commands/operation_status_line.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using bindings::SyncOperationStatus;
using text::LocalizedText;

OperationStatusLine::OperationStatusLine(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_symbol = new QLabel(this);
    m_label = new QLabel(this);
    // The label shows phase text that comes from outside, and plain text keeps Qt from reading
    // markup into it.
    m_label->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setMinimumWidth(160);
    // The percentage in digits of one width, so the text does not jitter as it counts.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF());
    m_bar->setFont(digits);
    layout->addWidget(m_symbol);
    layout->addWidget(m_label);
    layout->addWidget(m_bar, 1);
    // Takes the width the bar leaves when a final status shows in its place.
    layout->addStretch(0);
    showStarting();
}

void OperationStatusLine::showStarting() {
    showRunning({}, std::nullopt);
}

void OperationStatusLine::showProgress(const bindings::SyncProgress& progress) {
    // There is no default case, so a status not listed here would leave the line as it was.
    switch (progress.status) {
        case SyncOperationStatus::running:
            showRunning(QString::fromStdString(progress.phase), progress.percent);
            return;
        case SyncOperationStatus::succeeded:
            showStatus(QStringLiteral("checkmark.circle.fill"), LocalizedText::syncSucceeded(),
                       systemGreen());
            return;
        case SyncOperationStatus::failed:
            showStatus(QStringLiteral("xmark.circle.fill"), LocalizedText::syncFailed(),
                       systemRed());
            return;
        case SyncOperationStatus::cancelled:
            showStatus(QStringLiteral("stop.circle.fill"), LocalizedText::syncCancelled(),
                       systemOrange());
            return;
        case SyncOperationStatus::idle:
            showStatus(QStringLiteral("circle"), LocalizedText::syncRunning(),
                       palette().color(QPalette::PlaceholderText));
            return;
    }
}

void OperationStatusLine::showRunning(const QString& phase, std::optional<std::uint8_t> percent) {
    m_symbol->hide();
    m_label->setText(phase.isEmpty() ? LocalizedText::syncRunning() : phase);
    // An empty palette drops the colour an earlier showStatus set, so the label inherits its
    // colour again.
    m_label->setPalette(QPalette());
    if (percent) {
        m_bar->setRange(0, 100);
        // The value is capped, so a percent of 130 gives a full bar, and the text below says 100%.
        m_bar->setValue(std::min<int>(*percent, 100));
        m_bar->setFormat(QString::number(std::min<int>(*percent, 100)) + u'%');
        m_bar->setTextVisible(true);
    } else {
        // Minimum and maximum both at 0 make Qt draw a busy indicator; a later percentage sets the
        // range back to 0 to 100.
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
    }
    m_bar->show();
}

void OperationStatusLine::showStatus(const QString& symbol, const QString& text,
                                     const QColor& color) {
    m_bar->hide();
    m_symbol->setPixmap(platform::symbolIcon(symbol).pixmap(14, 14));
    m_symbol->show();
    m_label->setText(text);
    QPalette colored = m_label->palette();
    colored.setColor(QPalette::WindowText, color);
    m_label->setPalette(colored);
}

}  // namespace corvane::views
