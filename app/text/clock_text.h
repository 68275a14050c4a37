#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace corvane::text {

// Whether a time shows its time zone.
enum class ZoneShown { no, yes };

// The locale's time format, checked before Qt formats with it. Qt takes a pattern letter it
// does not know for literal text, and some locales' formats hold CLDR letters Qt lacks: the day
// period "B" (Traditional Chinese: "Bh:mm:ss [t]") came out as "B10:04:34 [UTC]". A day period
// becomes Qt's AM/PM marker (上午/下午); a format that still holds a letter Qt does not know, or a
// 12-hour hour without its marker, gives way to a 24-hour clock. Without the zone, the zone and
// the brackets or spaces around it go too.
QString checkedTimeFormat(const QLocale& locale, QLocale::FormatType form, ZoneShown zone);

// The moment's time of day, in the locale's form, from the checked format.
QString timeOfDayText(const QDateTime& moment, QLocale::FormatType form, ZoneShown zone,
                      const QLocale& locale = QLocale());

// The moment's date in `dateForm`, then its time of day in `timeForm`.
QString dateAndTimeText(const QDateTime& moment, QLocale::FormatType dateForm,
                        QLocale::FormatType timeForm, ZoneShown zone,
                        const QLocale& locale = QLocale());

}  // namespace corvane::text
