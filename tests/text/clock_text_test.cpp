#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <string>

#include "text/clock_text.h"

namespace corvane::text {
namespace {

QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2027, 1, 1), QTime(hour, minute, 34), QTimeZone::utc());
}

// Each interface language's locale, its long and short time of a morning and an afternoon: the
// day period where the clock has twelve hours, and no letter Qt does not format.
TEST(ClockText, EachLanguagesTimesCarryTheirDayPeriodOrA24HourClock) {
    struct Row {
        const char* locale;
        QLocale::FormatType form;
        ZoneShown zone;
        int hour;
        int minute;
        const char* expected;
    };
    const Row rows[] = {
        {"en_US", QLocale::ShortFormat, ZoneShown::no, 10, 4, "10:04 AM"},
        {"en_US", QLocale::ShortFormat, ZoneShown::no, 14, 30, "2:30 PM"},
        {"en_US", QLocale::LongFormat, ZoneShown::no, 10, 4, "10:04:34 AM"},
        {"en_US", QLocale::LongFormat, ZoneShown::yes, 14, 30, "2:30:34 PM UTC"},
        {"zh_CN", QLocale::ShortFormat, ZoneShown::no, 10, 4, "10:04"},
        {"zh_CN", QLocale::ShortFormat, ZoneShown::no, 14, 30, "14:30"},
        {"zh_CN", QLocale::LongFormat, ZoneShown::no, 10, 4, "10:04:34"},
        {"zh_CN", QLocale::LongFormat, ZoneShown::yes, 14, 30, "UTC 14:30:34"},
        {"zh_TW", QLocale::ShortFormat, ZoneShown::no, 10, 4, "上午10:04"},
        {"zh_TW", QLocale::ShortFormat, ZoneShown::no, 14, 30, "下午2:30"},
        {"zh_TW", QLocale::LongFormat, ZoneShown::no, 10, 4, "上午10:04:34"},
        {"zh_TW", QLocale::LongFormat, ZoneShown::no, 14, 30, "下午2:30:34"},
        {"zh_TW", QLocale::LongFormat, ZoneShown::yes, 10, 4, "上午10:04:34 [UTC]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.expected);
        const QLocale locale{QLatin1String(row.locale)};
        EXPECT_EQ(timeOfDayText(at(row.hour, row.minute), row.form, row.zone, locale),
                  QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(dateAndTimeText(at(14, 30), QLocale::ShortFormat, QLocale::ShortFormat, ZoneShown::no,
                              QLocale(QStringLiteral("zh_TW"))),
              QStringLiteral("2027/1/1 下午2:30"));
}

// Every locale Qt knows: a morning and an evening time never read alike, and the checked format
// holds only letters Qt formats (a day period, hours, minutes, seconds, the zone).
TEST(ClockText, NoLocaleGivesAnAmbiguousOrUnformattedTime) {
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        for (const QLocale::FormatType form : {QLocale::ShortFormat, QLocale::LongFormat}) {
            SCOPED_TRACE(locale.name().toStdString() + " " + locale.timeFormat(form).toStdString());
            const QString format = checkedTimeFormat(locale, form, ZoneShown::no);
            bool quoted = false;
            for (const QChar c : format) {
                if (c == u'\'') {
                    quoted = !quoted;
                } else if (!quoted && c.isLetter() && c.unicode() < 128) {
                    EXPECT_TRUE(QStringLiteral("hHmsAPap").contains(c)) << format.toStdString();
                }
            }
            EXPECT_NE(timeOfDayText(at(10, 4), form, ZoneShown::no, locale),
                      timeOfDayText(at(22, 4), form, ZoneShown::no, locale));
        }
    }
}

}  // namespace
}  // namespace corvane::text
