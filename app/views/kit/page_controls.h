#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "views/kit/text_styles.h"

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace corvane::views {

// The small controls the workspace pages and their sheets share: a borderless icon button whose
// tooltip and accessible name say what it does, caption lines of plain text, a sheet's title.
QToolButton* pageIconButton(const QString& symbol, const QString& label, QWidget* parent);
// A header button with its symbol and text; the page answers Return itself.
QPushButton* pageActionButton(const QString& symbol, const QString& text, QWidget* parent);
QLabel* captionLabel(const QString& text, QWidget* parent);
// A caption in the secondary colour: hints and notes under a form.
QLabel* secondaryCaption(const QString& text, QWidget* parent);
QLabel* sheetTitleLabel(const QString& text, QWidget* parent);

// Text the core hands over (names, paths, git's words) is UTF-8; paths also come as their bytes.
QString pageText(const std::string& text);
QByteArray pathBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace corvane::views
