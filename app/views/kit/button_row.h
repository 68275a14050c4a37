#pragma once

#include <vector>

class QBoxLayout;
class QWidget;

namespace corvane::views {

// The buttons of a question: one row at the trailing edge where their size hints fit `width`,
// otherwise one above the other at the full width. A button squeezed below its text would hide
// what it does, and the destructive ones say it in long sentences.
QBoxLayout* questionButtonLayout(const std::vector<QWidget*>& buttons, int width);

// The width one row of the buttons takes.
int questionButtonRowWidth(const std::vector<QWidget*>& buttons);

}  // namespace corvane::views
