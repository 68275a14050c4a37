#include "windows/repository_tab_bar.h"

#include <QApplication>
#include <QMouseEvent>

#include <utility>

namespace corvane::windows {

RepositoryTabBar::RepositoryTabBar(QWidget* parent) : QTabBar(parent) {
    // A tab that moves while pressed keeps its press: the index follows it.
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (m_pressedIndex < 0) {
            return;
        }
        if (m_pressedIndex == from) {
            m_pressedIndex = to;
        } else if (from < m_pressedIndex && m_pressedIndex <= to) {
            --m_pressedIndex;
        } else if (to <= m_pressedIndex && m_pressedIndex < from) {
            ++m_pressedIndex;
        }
    });
}

void RepositoryTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressedIndex = tabAt(event->position().toPoint());
        m_pressPosition = event->position().toPoint();
        m_dragged = false;
    }
    QTabBar::mousePressEvent(event);
}

void RepositoryTabBar::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressedIndex >= 0 && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPosition).manhattanLength() >=
            QApplication::startDragDistance()) {
        m_dragged = true;
    }
    QTabBar::mouseMoveEvent(event);
}

void RepositoryTabBar::mouseReleaseEvent(QMouseEvent* event) {
    QTabBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_pressedIndex < 0) {
        return;
    }
    const int pressed = std::exchange(m_pressedIndex, -1);
    if (!m_dragged && tabAt(event->position().toPoint()) == pressed) {
        emit tabClicked(pressed);
    } else {
        emit pressEnded();
    }
}

}  // namespace corvane::windows
