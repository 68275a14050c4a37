/*
 * Works out which state a tab's icon shows and paints that icon. The status is read from the tab's
 * store at each call, while the icons come from a cache shared by all tabs and filled on first
 * use. Painting uses the application palette, so the cache key holds the text colours along with
 * the status and the selection.
 */
#include "windows/repository_tab_title.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include "store/repository_store.h"
#include "windows/repository_tab_workspace.h"

namespace corvane::windows {

// The order of the tests is the priority: a store that waits for credentials while it is mutating
// shows the credential icon, not the busy one. A tab without a store yet is idle.
RepositoryTabStatus repositoryTabStatus(const RepositoryTabSession& tab) {
    const store::RepositoryStore* store = tab.store();
    if (!store) {
        return RepositoryTabStatus::idle;
    }
    if (store->askPassPromptRequest()) {
        return RepositoryTabStatus::credential;
    }
    if (store->isMutating() || store->isOpening()) {
        return RepositoryTabStatus::busy;
    }
    // A presented error that comes with a title of its own does not mark the tab; a sync error
    // does in either case.
    if ((store->presentedError() && !store->presentedErrorTitle()) || store->syncOperationError()) {
        return RepositoryTabStatus::error;
    }
    return RepositoryTabStatus::idle;
}

namespace {

QIcon paintedStatusIcon(RepositoryTabStatus status, bool selected) {
    constexpr int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange(0xf0, 0x8a, 0x24);
    const QPalette palette = QGuiApplication::palette();
    // An unselected tab takes the palette's disabled text colour, which sets it apart from the
    // selected one. The orange states look the same for both.
    const QColor foreground =
        palette.color(selected ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    switch (status) {
        case RepositoryTabStatus::credential: {
            painter.setPen(QPen(orange, 3));
            painter.drawEllipse(QRectF(3, 9, 13, 13));
            painter.drawLine(QPointF(16, 15.5), QPointF(29, 15.5));
            painter.drawLine(QPointF(25, 15.5), QPointF(25, 21));
            painter.drawLine(QPointF(29, 15.5), QPointF(29, 20));
            break;
        }
        case RepositoryTabStatus::busy: {
            painter.setPen(QPen(foreground, 3.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, and negative spans run clockwise: this
            // starts at twelve o'clock and covers three quarters of the circle, ending at nine
            // o'clock.
            painter.drawArc(QRectF(5, 5, 22, 22), 90 * 16, -270 * 16);
            break;
        }
        case RepositoryTabStatus::error: {
            painter.setPen(QPen(orange, 3));
            painter.drawEllipse(QRectF(3, 3, 26, 26));
            painter.drawLine(QPointF(16, 9), QPointF(16, 18));
            painter.drawPoint(QPointF(16, 23));
            break;
        }
        case RepositoryTabStatus::idle: {
            QPainterPath folder;
            folder.moveTo(3, 8);
            folder.lineTo(12, 8);
            folder.lineTo(15, 11);
            folder.lineTo(29, 11);
            folder.lineTo(29, 26);
            folder.lineTo(3, 26);
            folder.closeSubpath();
            painter.setPen(QPen(foreground, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(folder);
            break;
        }
    }
    // The painter must let go of the pixmap before the icon is made from it.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon repositoryTabStatusIcon(RepositoryTabStatus status, bool selected) {
    // Every store change redraws the tab bar; each of the eight icons is painted once for the
    // text colours of the palette in use.
    static QHash<QPair<int, QPair<QRgb, QRgb>>, QIcon> painted;
    const QPalette palette = QGuiApplication::palette();
    // Status and selection share one number from 0 to 7: busy is 1, so a selected busy tab gives 1
    // * 2 + 1 = 3. A palette with other text colours makes new keys, and icons painted for the
    // earlier colours stay for a return to them.
    const auto key =
        qMakePair(int(status) * 2 + int(selected),
                  qMakePair(palette.color(QPalette::Active, QPalette::WindowText).rgba(),
                            palette.color(QPalette::Disabled, QPalette::WindowText).rgba()));
    auto found = painted.constFind(key);
    if (found == painted.constEnd()) {
        // insert() returns the iterator to the new entry, so both paths end at a valid one. The
        // hash has no lock and the icons are pixmaps, so calls belong on the GUI thread.
        found = painted.insert(key, paintedStatusIcon(status, selected));
    }
    return *found;
}

}  // namespace corvane::windows
