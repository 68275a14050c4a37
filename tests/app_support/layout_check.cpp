/*
 * Finds layout faults in a tree of widgets: text without enough room, children outside their
 * parent, siblings that overlap, and scroll areas that cut their content off. settleLayouts comes
 * first, delivering posted events until nothing moves; layoutFaults then only reads the geometry
 * it finds. It checks the root itself and lets walk go down the tree, collecting one line of text
 * per fault in a shared list, so an empty list means that no fault was found.
 */
#include "app_support/layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "views/kit/elided_label.h"
#include "views/kit/middle_elided_label.h"

namespace corvane::test {
namespace {

// Names a widget in a fault by class, text, position in its parent and size, as in: QLabel "Name"
// at 10,5 80x20. A label's text is cut to 40 characters to keep the line short.
std::string describe(const QWidget& widget) {
    std::string text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text().toStdString();
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text().left(40).toStdString();
    }
    return std::string(widget.metaObject()->className()) + " \"" + text + "\" at " +
           std::to_string(widget.x()) + "," + std::to_string(widget.y()) + " " +
           std::to_string(widget.width()) + "x" + std::to_string(widget.height());
}

// Controls that draw their own inside: their children are their business.
bool isLeaf(const QWidget& widget) {
    // walk still checks such a widget's own place and text but does not go into it, so of a scroll
    // area's content only the width is looked at, by checkScrollArea.
    return qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr;
}

// The two eliding labels are asked first and return early: they are judged by whether they shorten
// their text, not by the size rules for plain labels and buttons further down. elidable excuses
// labels of all three kinds, but not buttons.
void checkText(const QWidget& widget, bool elidable, std::vector<std::string>& faults) {
    if (const auto* middle = qobject_cast<const views::MiddleElidedLabel*>(&widget)) {
        if (!elidable && middle->text() != middle->fullText()) {
            faults.push_back(describe(widget) + " shortens its text");
        }
        return;
    }
    if (const auto* elided = qobject_cast<const views::ElidedLabel*>(&widget)) {
        if (!elidable && elided->isElided()) {
            faults.push_back(describe(widget) + " shortens its text");
        }
        return;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->text().isEmpty() || elidable) {
            return;
        }
        // A wrapping label may have any width, but its height must hold the lines which that width
        // leads to: if 200 wide needs 48 high, a height of 32 is a fault.
        if (label->wordWrap()) {
            if (label->height() < label->heightForWidth(label->width())) {
                faults.push_back(describe(widget) + " needs " +
                                 std::to_string(label->heightForWidth(label->width())) +
                                 " high for its lines");
            }
        } else if (label->width() < label->sizeHint().width() ||
                   label->height() < label->minimumSizeHint().height()) {
            faults.push_back(describe(widget) + " needs " +
                             std::to_string(label->sizeHint().width()) + " wide for its text");
        }
        return;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        // A button without text, such as one with just an icon, has nothing to cut off.
        if (button->text().isEmpty()) {
            return;
        }
        // The width must reach the full size hint, while the height may go below its hint as far
        // as the minimum one.
        if (button->width() < button->sizeHint().width() ||
            button->height() < button->minimumSizeHint().height()) {
            faults.push_back(describe(widget) + " needs " +
                             std::to_string(button->sizeHint().width()) + " wide for its text");
        }
    }
}

// A scroll area that shows no horizontal scroll bar but holds a widget wider than its viewport
// cuts that widget's right edge off (a vertical scroll bar that came up over text laid out
// without it).
void checkScrollArea(const QWidget& widget, std::vector<std::string>& faults) {
    const auto* area = qobject_cast<const QScrollArea*>(&widget);
    // isVisible() holds only once the window is shown, so the root has to be on screen for this
    // check to find anything. With a horizontal scroll bar showing, the hidden part can still be
    // reached.
    if (area == nullptr || area->widget() == nullptr || !area->widget()->isVisible() ||
        area->horizontalScrollBar()->isVisible()) {
        return;
    }
    // Content 600 wide in a viewport of 585 is reported as showing 585 of the 600 pixels.
    if (area->widget()->width() > area->viewport()->width()) {
        faults.push_back(describe(widget) + " shows " + std::to_string(area->viewport()->width()) +
                         " of the " + std::to_string(area->widget()->width()) +
                         " pixels of its content's width");
    }
}

void walk(const QWidget& parent, const QWidget& root, const std::vector<const QWidget*>& elidable,
          std::vector<std::string>& faults) {
    std::vector<const QWidget*> shown;
    for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child that is a window has its geometry in screen coordinates and is left out.
        // isVisibleTo asks whether the child would show if the root did, so this part also works
        // on a root not yet shown and passes over hidden pages.
        if (!child->isWindow() && child->isVisibleTo(&root)) {
            shown.push_back(child);
        }
    }
    for (std::size_t first = 0; first < shown.size(); ++first) {
        const QWidget& child = *shown[first];
        if (!parent.rect().contains(child.geometry())) {
            faults.push_back(describe(child) + " lies outside its parent " + describe(parent));
        }
        // Starting after first reports each pair once. Siblings that merely touch are fine: one at
        // x 0 and 100 wide does not intersect one at x 100.
        for (std::size_t second = first + 1; second < shown.size(); ++second) {
            if (child.geometry().intersects(shown[second]->geometry())) {
                faults.push_back(describe(child) + " overlaps " + describe(*shown[second]));
            }
        }
        // The elidable widgets are matched by address, so an entry excuses that widget alone and
        // not its children.
        checkText(child, std::find(elidable.begin(), elidable.end(), &child) != elidable.end(),
                  faults);
        checkScrollArea(child, faults);
        if (!isLeaf(child)) {
            walk(child, root, elidable, faults);
        }
    }
}

std::vector<QRect> geometries(const QWidget& root) {
    std::vector<QRect> found{root.geometry()};
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // A hidden widget counts as an empty rectangle, so being shown or hidden is a change just
        // as moving is, while a move made out of sight is not.
        found.push_back(widget->isVisible() ? widget->geometry() : QRect());
    }
    return found;
}

}  // namespace

void settleLayouts(QWidget& root) {
    // Each pass can only ask for more passes where something moved; a bound keeps a layout
    // that never comes to rest from hanging the test (the checks then show where it is). The
    // posted events of every kind run, as the event loop runs them before any timer: a sheet's
    // host places it again once the sheet's own layout has taken its size.
    for (int pass = 0; pass < 20; ++pass) {
        const std::vector<QRect> before = geometries(root);
        QCoreApplication::sendPostedEvents();
        // A pass that changed nothing ends the wait, so a layout already at rest costs one pass.
        if (geometries(root) == before) {
            return;
        }
    }
}

std::vector<std::string> layoutFaults(const QWidget& root,
                                      const std::vector<const QWidget*>& elidable) {
    std::vector<std::string> faults;
    // walk compares children with their parent, so the root's own place has to be checked here. A
    // root that is a window has no parent to stay inside.
    if (const QWidget* parent = root.parentWidget();
        parent != nullptr && !root.isWindow() && !parent->rect().contains(root.geometry())) {
        faults.push_back(describe(root) + " lies outside its parent " + describe(*parent));
    }
    // The root may not shorten its text, even when it is listed in elidable.
    checkText(root, false, faults);
    walk(root, root, elidable, faults);
    return faults;
}

}  // namespace corvane::test
