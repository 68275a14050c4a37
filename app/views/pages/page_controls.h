#pragma once

#include <QString>

class QFrame;
class QLabel;
class QToolButton;
class QWidget;

namespace corvane::views {

// The small controls the workspace pages share: a borderless icon button whose tooltip and
// accessible name say what it does, a horizontal divider, and a caption line of plain text.
QToolButton* pageIconButton(const QString& symbol, const QString& label, QWidget* parent);
QFrame* pageDivider(QWidget* parent);
QLabel* captionLabel(const QString& text, QWidget* parent);

}  // namespace corvane::views
