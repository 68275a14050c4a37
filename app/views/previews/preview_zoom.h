#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace corvane::views {

// What the zoom toolbar drives: a scale (1.0 is 100%), whether it is at either limit, and the
// three commands. Limits, rounding and fitting are the implementation's; it publishes its state
// through `publish`, which notifies only on a change.
class PreviewZoomController : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    double scale() const { return m_scale; }
    bool atMinimum() const { return m_atMinimum; }
    bool atMaximum() const { return m_atMaximum; }

    // Multiplies the current scale; the result is clamped to the limits.
    virtual void zoomBy(double factor) = 0;
    // Fits the content and keeps fitting it as the visible area changes.
    virtual void fitToWindow() = 0;
    virtual void actualSize() = 0;

  signals:
    void changed();

  protected:
    void publish(double scale, bool atMinimum, bool atMaximum);

  private:
    double m_scale = 1.0;
    bool m_atMinimum = false;
    bool m_atMaximum = false;
};

// The row of zoom controls above a zoomable preview: zoom out, the scale in percent, zoom in, the
// host's accessory, fit to window and 100%. Object names start with the host's namespace
// ("imagePreview", "pdfPreview").
class PreviewInteractionToolbar final : public QWidget {
    Q_OBJECT

  public:
    PreviewInteractionToolbar(PreviewZoomController& controller, const QString& space,
                              QWidget* accessory = nullptr, QWidget* parent = nullptr);

    // When false every button is disabled; the scale still shows.
    void setControlsEnabled(bool enabled);
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* fitButton() const { return m_fit; }
    QToolButton* actualSizeButton() const { return m_actual; }
    QLabel* scaleLabel() const { return m_scale; }

    // The scale as the user's locale writes a whole percentage.
    static QString percentText(double scale);

  private:
    void refresh();

    PreviewZoomController& m_controller;
    bool m_enabled = true;
    QToolButton* m_zoomOut = nullptr;
    QLabel* m_scale = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_fit = nullptr;
    QToolButton* m_actual = nullptr;
};

}  // namespace corvane::views
