/*
 * Uses QFrame's own line shape, so the widget style draws it.
 */
#include "views/kit/divider.h"

namespace corvane::views {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace corvane::views
