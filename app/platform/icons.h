#pragma once

#include <QIcon>
#include <QString>

namespace corvane::platform {

// The icon for one of the design's symbol names: the desktop theme's icon when it has one,
// else the SVG bundled with the application, so that no icon-only control is ever blank.
// Main thread only: icons are made once and kept.
QIcon symbolIcon(const QString& symbolName);

// An SVG of the application's resources as an icon, drawn at any size from one reading of it.
// Main thread only.
QIcon bundledSvgIcon(const QString& path);

// Whether the desktop names an icon theme to search. Without one Qt falls back to "hicolor",
// the theme of applications' own icons, whose index runs to thousands of lines and which holds
// none of the symbols or the style's standard icons.
bool searchesIconTheme();

}  // namespace corvane::platform
