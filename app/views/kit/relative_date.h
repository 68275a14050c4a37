#pragma once

#include <QDateTime>
#include <QString>

namespace corvane::views {

// A moment said relative to now in the interface language: "now", "5 minutes ago", "yesterday",
// "3 weeks ago", "in 2 hours". Under a day it counts elapsed time; from a day on it counts
// calendar days, weeks, months and years in local time, so that anything on the day before
// today is "yesterday".
QString relativeDateText(const QDateTime& moment, const QDateTime& now);
QString relativeDateText(const QDateTime& moment);

}  // namespace corvane::views
