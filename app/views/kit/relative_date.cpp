/*
 * Turns the signed distance between two moments into a unit and a count, negative for the past,
 * which LocalizedText puts into words. The checks run from the finest unit to the coarsest, so
 * each relies on the earlier ones having failed: elapsed seconds decide up to a day, local
 * calendar dates after that. Divisions cut towards zero, so 119 seconds ago counts as -1 minute.
 */
#include "views/kit/relative_date.h"

#include <QDate>

#include <cstdint>
#include <cstdlib>

#include "text/localized_text.h"

namespace corvane::views {
namespace {

using text::LocalizedText;
using text::RelativeDateUnit;

// Whole calendar months from `from` to `to`, towards zero: a month is complete once the day of
// the month is reached again.
std::int64_t monthsBetween(const QDate& from, const QDate& to) {
    std::int64_t months =
        (std::int64_t{to.year()} - from.year()) * 12 + (to.month() - from.month());
    // From 31 January to 1 March the raw difference is 2, but day 1 comes before day 31, so 1
    // month is complete.
    if (months > 0 && to.day() < from.day()) {
        --months;
    } else if (months < 0 && to.day() > from.day()) {
        ++months;
    }
    return months;
}

}  // namespace

QString relativeDateText(const QDateTime& moment, const QDateTime& now) {
    const std::int64_t seconds = now.secsTo(moment);
    const std::int64_t magnitude = std::llabs(seconds);
    if (magnitude < 1) {
        return LocalizedText::relativeDate(RelativeDateUnit::second, 0);
    }
    if (magnitude < 60) {
        return LocalizedText::relativeDate(RelativeDateUnit::second, seconds);
    }
    if (magnitude < 3600) {
        return LocalizedText::relativeDate(RelativeDateUnit::minute, seconds / 60);
    }
    if (magnitude < 86400) {
        return LocalizedText::relativeDate(RelativeDateUnit::hour, seconds / 3600);
    }
    const QDate today = now.toLocalTime().date();
    const QDate day = moment.toLocalTime().date();
    const std::int64_t days = today.daysTo(day);
    // When clocks go back, a local day of 25 hours can hold both moments, so days may be 0 here;
    // the sign of seconds then picks the direction.
    if (std::llabs(days) < 7) {
        // A day earlier but under 24 hours ago is still today's "hours ago" above.
        return LocalizedText::relativeDate(RelativeDateUnit::day,
                                           days == 0 ? (seconds < 0 ? -1 : 1) : days);
    }
    const std::int64_t months = monthsBetween(today, day);
    // At least 7 days apart here, so the count of weeks is never 0: 20 days ago gives -20 / 7 =
    // -2.
    if (months == 0) {
        return LocalizedText::relativeDate(RelativeDateUnit::week, days / 7);
    }
    if (std::llabs(months) < 12) {
        return LocalizedText::relativeDate(RelativeDateUnit::month, months);
    }
    return LocalizedText::relativeDate(RelativeDateUnit::year, months / 12);
}

QString relativeDateText(const QDateTime& moment) {
    return relativeDateText(moment, QDateTime::currentDateTime());
}

}  // namespace corvane::views
