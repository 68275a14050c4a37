#pragma once

#include <QFrame>

namespace corvane::views {

// A thin horizontal line between the sections of a page or sheet.
QFrame* divider(QWidget* parent);

}  // namespace corvane::views
