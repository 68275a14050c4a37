#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace corvane::bench {

// Notes when a widget of the window has finished painting: the first frame is on screen.
class FirstFrame : public QObject {
  public:
    bool shown() const { return m_shown; }
    void watch(QWidget* window) {
        m_window = window;
        qApp->installEventFilter(this);
    }
    std::optional<std::chrono::steady_clock::time_point> at;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!m_painting && event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == m_window) {
            m_painting = true;
            // Posted behind the paint events of this frame, so it runs once the frame is done.
            QTimer::singleShot(0, this, [this] {
                m_shown = true;
                at = std::chrono::steady_clock::now();
                qApp->removeEventFilter(this);
            });
        }
        return false;
    }

  private:
    QWidget* m_window = nullptr;
    bool m_painting = false;
    bool m_shown = false;
};

}  // namespace corvane::bench
