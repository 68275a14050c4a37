/*
 * Holds the zoom state a preview last published and shows it in a toolbar. The buttons only call
 * the controller; its subclass works out the new scale and calls publish, whose signal makes the
 * toolbar read the state back. Whether a preview has anything to zoom is told separately through
 * setControlsEnabled, and both zoom buttons also obey the limits.
 */
#include "views/previews/preview_zoom.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>

#include <cmath>

#include "platform/icons.h"
#include "text/localized_text.h"

namespace corvane::views {

using text::LocalizedText;

void PreviewZoomController::publish(double scale, bool atMinimum, bool atMaximum) {
    // Publishing an unchanged state is silent, so a preview may publish after every relayout. The
    // fields are stored before the signal, as its receivers read them from the controller.
    if (scale == m_scale && atMinimum == m_atMinimum && atMaximum == m_atMaximum) {
        return;
    }
    m_scale = scale;
    m_atMinimum = atMinimum;
    m_atMaximum = atMaximum;
    emit changed();
}

QString PreviewInteractionToolbar::percentText(double scale) {
    // 1.25 gives 125 and 0.333 gives 33. A scale that is not finite shows as 0, since converting
    // it to an integer is undefined.
    const double percent = std::isfinite(scale) ? std::round(scale * 100.0) : 0.0;
    return QLocale().toString(static_cast<qlonglong>(percent)) + QLocale().percent();
}

// The controller is used by reference and must outlive the toolbar. `space` starts the object
// names, so "pdfPreview" gives "pdfPreview.zoomIn".
PreviewInteractionToolbar::PreviewInteractionToolbar(PreviewZoomController& controller,
                                                     const QString& space, QWidget* accessory,
                                                     QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(space + QStringLiteral(".toolbar"));
    setFixedHeight(32);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    const auto makeButton = [&](const QString& symbol, const QString& help, const char* suffix) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        // A button without a symbol gets its text from the caller, as the actual size button does.
        if (!symbol.isEmpty()) {
            button->setIcon(platform::symbolIcon(symbol));
        }
        button->setToolTip(help);
        // A button with only an icon has no text for a screen reader, so the tooltip serves as its
        // name.
        button->setAccessibleName(help);
        button->setObjectName(space + QLatin1String(suffix));
        return button;
    };
    m_zoomOut = makeButton(QStringLiteral("minus.magnifyingglass"),
                           LocalizedText::imagePreviewZoomOut(), ".zoomOut");
    m_scale = new QLabel(this);
    m_scale->setObjectName(space + QStringLiteral(".scale"));
    m_scale->setAccessibleName(LocalizedText::filePreviewZoom());
    m_scale->setAlignment(Qt::AlignCenter);
    m_scale->setMinimumWidth(44);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() * 0.85);
    m_scale->setFont(digits);
    m_zoomIn = makeButton(QStringLiteral("plus.magnifyingglass"),
                          LocalizedText::imagePreviewZoomIn(), ".zoomIn");
    m_fit = makeButton(QStringLiteral("arrow.down.right.and.arrow.up.left"),
                       LocalizedText::imagePreviewFit(), ".fit");
    m_actual = makeButton(QString(), LocalizedText::imagePreviewSize(), ".actualSize");
    m_actual->setText(percentText(1.0));
    row->addWidget(m_zoomOut);
    row->addWidget(m_scale);
    row->addWidget(m_zoomIn);
    row->addStretch(1);
    if (accessory != nullptr) {
        // The toolbar becomes the accessory's parent and deletes it with itself.
        accessory->setParent(this);
        row->addWidget(accessory);
    }
    row->addWidget(m_fit);
    row->addWidget(m_actual);
    // The two factors are reciprocal: 1.0 goes to 1.25 and back to 1.0, unless a limit cuts a step
    // short.
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { m_controller.zoomBy(0.8); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { m_controller.zoomBy(1.25); });
    connect(m_fit, &QToolButton::clicked, this, [this] { m_controller.fitToWindow(); });
    connect(m_actual, &QToolButton::clicked, this, [this] { m_controller.actualSize(); });
    connect(&m_controller, &PreviewZoomController::changed, this,
            &PreviewInteractionToolbar::refresh);
    // Shows the state already published, as the signal comes only with the next change.
    refresh();
}

void PreviewInteractionToolbar::setControlsEnabled(bool enabled) {
    // Kept as a flag, so that a later change of scale does not enable the buttons again.
    m_enabled = enabled;
    refresh();
}

void PreviewInteractionToolbar::refresh() {
    m_scale->setText(percentText(m_controller.scale()));
    m_zoomOut->setEnabled(m_enabled && !m_controller.atMinimum());
    m_zoomIn->setEnabled(m_enabled && !m_controller.atMaximum());
    m_fit->setEnabled(m_enabled);
    m_actual->setEnabled(m_enabled);
}

}  // namespace corvane::views
