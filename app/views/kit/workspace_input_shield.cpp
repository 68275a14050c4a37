#include "views/kit/workspace_input_shield.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace corvane::views {

WorkspaceInputShield::WorkspaceInputShield(QWidget* parent) : QWidget(parent) {
    // Draws nothing and is not opaque; it only takes the events that reach it.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

// Accepting an event ends it here: Qt passes an ignored mouse event on to the parent.
void WorkspaceInputShield::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void WorkspaceInputShield::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void WorkspaceInputShield::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void WorkspaceInputShield::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void WorkspaceInputShield::wheelEvent(QWheelEvent* event) {
    event->accept();
}
void WorkspaceInputShield::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

}  // namespace corvane::views
