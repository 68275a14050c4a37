/*
 * Tells a click on a tab from a drag and keeps tab sizes so that a layout does not measure them
 * again. A left press on a tab records its index and starts watching the application for Escape;
 * moves past the drag distance turn the press into a drag, and the release ends it with one of
 * three signals. While the press lasts, tab moves made by the base bar shift the recorded index
 * along. The size hints share one cache, keyed by what the size depends on and emptied when the
 * font or style changes.
 */
#include "windows/repository_tab_bar.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <functional>
#include <utility>

namespace corvane::windows {

RepositoryTabBar::RepositoryTabBar(QWidget* parent) : QTabBar(parent) {
    // A tab that moves while pressed keeps its press: the index follows it.
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
        // Keeps m_pressedIndex on the same tab when others move past it. With the pressed tab at
        // 2, a move from 0 to 3 leaves it at 1, and a move from 4 to 1 leaves it at 3.
        // m_startIndex stays as it was, so the release can compare the two.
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

// Leaves out some fields, such as the icon size and the shape. Keys that differ just in those
// share a hash and are told apart by operator==, which compares all fields.
size_t qHash(const RepositoryTabBar::TabSizeKey& key, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.text);
    seed = combine(seed, key.place);
    seed = combine(seed, key.minimum);
    for (const QSize& size : key.buttons) {
        seed = combine(seed, size.width());
        seed = combine(seed, size.height());
    }
    return combine(seed, key.style);
}

RepositoryTabBar::TabSizeKey RepositoryTabBar::tabSizeKey(int index, bool minimum) const {
    // The font is not part of the key, so a new font empties the whole cache. The size limit keeps
    // old titles from piling up, at the price of measuring again now and then.
    if (font() != m_tabSizesFont || m_tabSizes.size() > 256) {
        m_tabSizesFont = font();
        m_tabSizes.clear();
    }
    TabSizeKey key;
    key.minimum = minimum;
    key.iconless = tabIcon(index).isNull();
    key.enabled = isTabEnabled(index);
    key.iconSize = iconSize();
    int slot = 0;
    for (const ButtonPosition side : {LeftSide, RightSide}) {
        if (const QWidget* button = tabButton(index, side)) {
            // Slots 0 and 1 belong to the left button, 2 and 3 to the right. A side without a
            // button keeps its invalid default sizes, so a tab with a button on the left alone
            // never matches one with it on the right.
            key.buttons[slot] = button->size();
            key.buttons[slot + 1] = button->sizeHint();
        }
        slot += 2;
    }
    key.shape = int(shape());
    key.documentMode = documentMode();
    key.elideMode = int(elideMode());
    key.style = quintptr(style());
    const int current = currentIndex();
    // One bit for each position. With three tabs and the middle one selected, the last tab gives 2
    // + 8 = 10 and the first gives 1 + 16 = 17.
    key.place = int(index == 0) | int(index == count() - 1) << 1 | int(index == current) << 2 |
                int(index - 1 == current) << 3 | int(index + 1 == current) << 4;
    key.text = tabText(index);
    return key;
}

QSize RepositoryTabBar::keptTabSize(const TabSizeKey& key,
                                    const std::function<QSize()>& measure) const {
    const auto found = m_tabSizes.constFind(key);
    if (found != m_tabSizes.cend()) {
        return *found;
    }
    const QSize size = measure();
    m_tabSizes.insert(key, size);
    return size;
}

QSize RepositoryTabBar::tabSizeHint(int index) const {
    // An index outside the bar has no text or buttons to build a key from, so it goes straight to
    // the base class and is not kept.
    if (index < 0 || index >= count()) {
        return QTabBar::tabSizeHint(index);
    }
    return keptTabSize(tabSizeKey(index, false), [&] { return QTabBar::tabSizeHint(index); });
}

QSize RepositoryTabBar::minimumTabSizeHint(int index) const {
    if (index < 0 || index >= count()) {
        return QTabBar::minimumTabSizeHint(index);
    }
    // The bar measures the title shortened to its first and last letters, whatever the width.
    return keptTabSize(tabSizeKey(index, true), [&] { return QTabBar::minimumTabSizeHint(index); });
}

void RepositoryTabBar::changeEvent(QEvent* event) {
    // The key holds the style's address, not its settings, so sizes are dropped here, before the
    // base class handles the event.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        m_tabSizes.clear();
    }
    QTabBar::changeEvent(event);
}

void RepositoryTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Set before the base class sees the press: it may change the current tab at once, and
        // isTracking() must already be true then. tabAt() gives -1 beside the tabs, which leaves
        // nothing tracked.
        m_pressedIndex = tabAt(event->position().toPoint());
        m_startIndex = m_pressedIndex;
        m_pressPosition = event->position().toPoint();
        m_dragged = false;
        if (m_pressedIndex >= 0) {
            // Escape cancels a drag wherever the keyboard focus is.
            qApp->installEventFilter(this);
        }
    }
    QTabBar::mousePressEvent(event);
}

bool RepositoryTabBar::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_pressedIndex >= 0 &&
        m_dragged) {
        // Escape first comes as a ShortcutOverride; accepting it makes Qt deliver it as a key
        // press instead of running a shortcut. The drag is cancelled on that key press.
        if (event->type() == QEvent::KeyPress) {
            cancelDrag();
        }
        event->accept();
        return true;
    }
    return QTabBar::eventFilter(watched, event);
}

void RepositoryTabBar::cancelDrag() {
    qApp->removeEventFilter(this);
    m_pressedIndex = -1;
    m_startIndex = -1;
    // The bar ends its own drag as at a release; the strip then shows the workspace's order.
    const QPointF at = mapFromGlobal(QCursor::pos());
    // Handed to the base handler directly, not to the override below, so no click or drop is
    // reported. The real release that follows finds no pressed tab and emits nothing.
    QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QTabBar::mouseReleaseEvent(&release);
    emit pressEnded();
}

void RepositoryTabBar::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressedIndex >= 0 && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPosition).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Stays set until the next press, so a tab dragged away and back to its place does not
        // count as clicked.
        m_dragged = true;
    }
    QTabBar::mouseMoveEvent(event);
}

void RepositoryTabBar::mouseReleaseEvent(QMouseEvent* event) {
    // Runs before the pressed index is taken, so that a tab move the base class makes here is
    // still followed.
    QTabBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_pressedIndex < 0) {
        return;
    }
    qApp->removeEventFilter(this);
    const int pressed = std::exchange(m_pressedIndex, -1);
    const int start = std::exchange(m_startIndex, -1);
    // For a bar 30 points high the band runs from y = -12 to y = 41. The width is not extended.
    const QRect band = rect().adjusted(0, -12, 0, 12);
    if (!m_dragged && tabAt(event->position().toPoint()) == pressed) {
        emit tabClicked(pressed);
    } else if (m_dragged && pressed != start && band.contains(event->position().toPoint())) {
        emit tabDropped(start, pressed);
    } else {
        emit pressEnded();
    }
}

}  // namespace corvane::windows
