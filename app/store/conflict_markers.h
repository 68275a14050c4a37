#pragma once

#include <QString>
#include <QStringView>

#include <set>

namespace corvane::store {

// The conflict marker sizes to look for in a result: the sizes of the markers git wrote into the
// file as it was loaded (a conflict-marker-size attribute changes them), else git's default 7.
std::set<qsizetype> conflictMarkerSizes(QStringView loaded);

// Whether a text holds a conflict marker line by git's rule: exactly `size` of '<', '=', '>' or
// '|', then a space or the end of the line. A line of eight '=' is content at size 7.
bool containsConflictMarker(QStringView text, const std::set<qsizetype>& sizes);

}  // namespace corvane::store
