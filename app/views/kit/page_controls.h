#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "views/kit/text_styles.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace corvane::views {

// The small controls the workspace pages and their sheets share: a borderless icon button whose
// tooltip and accessible name say what it does, caption lines of plain text, a sheet's title and
// its buttons.
QToolButton* pageIconButton(const QString& symbol, const QString& label, QWidget* parent);
// A header button with its symbol and text; the page answers Return itself.
QPushButton* pageActionButton(const QString& symbol, const QString& text, QWidget* parent);
QLabel* captionLabel(const QString& text, QWidget* parent);
// A caption in the secondary colour: hints and notes under a form.
QLabel* secondaryCaption(const QString& text, QWidget* parent);
QLabel* sheetTitleLabel(const QString& text, QWidget* parent);
// A caption in one of the views' colours: notes, warnings in orange, errors in red.
QLabel* coloredCaption(const QString& text, ColorRole role, QWidget* parent);
// A red caption for an error the user may want to copy, by mouse or keyboard.
QLabel* errorCaption(QWidget* parent);
// A one-line label in the secondary colour: the names of a detail page's values.
QLabel* secondaryLabel(const QString& text, QWidget* parent);
// Lays out a page's one-line bar, for a title and the page's controls after it.
QHBoxLayout* pageBarLayout(QWidget* bar);

// A button of a sheet, which answers Return and Escape itself whichever button has the focus.
QPushButton* sheetButton(const QString& text, QWidget* parent = nullptr);
// The sheet's button that Return presses, drawn as the default one.
QPushButton* sheetDefaultButton(const QString& text, QWidget* parent);
// One choice of a segmented control: the caller groups the segments and lays them side by side.
QPushButton* segmentButton(const QString& text, QWidget* parent);

// Text the core hands over (names, paths, git's words) is UTF-8; paths also come as their bytes.
QString pageText(const std::string& text);
QByteArray pathBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace corvane::views
