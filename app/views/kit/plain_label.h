#pragma once

#include <QLabel>
#include <QString>

namespace corvane::views {

// A label that shows its text as plain text, wrapped to its width: what it shows may come from a
// repository (names, paths, git's messages) and is never read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent);

}  // namespace corvane::views
