#include "app_support/app_testing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QWheelEvent>

#include "shell/main_window_content.h"

namespace corvane::test {

void wheelOver(QWidget& widget, int steps) {
    const QPointF middle = QRectF(widget.rect()).center();
    QWheelEvent wheel(middle, widget.mapToGlobal(middle), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

std::filesystem::path saveScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(CORVANE_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + ".png");
    // A tab's pages come over a few turns of the event loop; the picture shows them all.
    if (auto* content = qobject_cast<shell::MainWindowContent*>(&widget)) {
        content->finishBuilding();
    }
    for (shell::MainWindowContent* content : widget.findChildren<shell::MainWindowContent*>()) {
        content->finishBuilding();
    }
    // A text set just before the picture has its new size only once the layouts run, which on
    // screen happens before the next paint; a grab does not wait for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.grab().save(QString::fromStdString(path.string()), "PNG");
    return path;
}

bool showsContent(const QImage& image) {
    if (image.isNull() || image.width() < 2 || image.height() < 2) {
        return false;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace corvane::test
