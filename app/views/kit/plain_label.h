#pragma once

#include <QLabel>
#include <QString>

namespace corvane::views {

// A label that shows its text as plain text, wrapped to its width: what it shows may come from a
// repository (names, paths, git's messages) and is never read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent);

// A tooltip that shows the text as it is: Qt reads a tooltip that looks like markup as rich
// text, so repository text goes in escaped.
QString plainToolTip(const QString& text);

}  // namespace corvane::views
