/*
 * Pins down the text byteCountText makes of a size, from zero to the largest unsigned 64-bit
 * number. The first table covers units, rounding and fraction digits; the second varies interface
 * language and number format separately. Translator and default locale are process-wide, so each
 * row of the second table puts them back before the next.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app_support/app_testing.h"
#include "text/byte_count.h"

namespace corvane::text {
namespace {

// Units step by 1000. KB shows no fraction, MB at most one digit and GB at most two, with trailing
// zeros dropped: 1'200'000'000 is "1.2 GB". Halves round up, so 2500 gives "3 KB" where rounding
// to even would give 2. Rounding can also change the unit: 999'950'000 is 999.95 MB, which rounds
// to 1000 MB and so reads "1 GB".
TEST(ByteCount, DecimalUnitsWithTheirOwnFractionDigits) {
    struct Row {
        std::uint64_t bytes;
        const char* expected;
    };
    const std::vector<Row> rows{
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {2500, "3 KB"},
        {999'499, "999 KB"},
        // Rounding up to a thousand of a unit moves to the next unit.
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'040'000, "1 MB"},
        {1'050'000, "1.1 MB"},
        {1'234'567, "1.2 MB"},
        {10'000'000, "10 MB"},
        {999'950'000, "1 GB"},
        {1'000'000'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'200'000'000, "1.2 GB"},
        {1'005'000'000, "1.01 GB"},
        {1'000'000'000'000, "1 TB"},
        {1'500'000'000'000'000, "1.5 PB"},
        {1'000'000'000'000'000'000, "1 EB"},
        {9'223'372'036'854'775'807, "9.22 EB"},
        // Past the largest signed 64-bit number a size counts as that number.
        {std::numeric_limits<std::uint64_t>::max(), "9.22 EB"},
        {9'223'372'036'854'775'808u, "9.22 EB"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(byteCountText(row.bytes), QString::fromUtf8(row.expected)) << row.bytes;
    }
}

// The words come from the catalog in the interface language, the digits as the system writes
// numbers; the units and the rule for fraction digits stay.
TEST(ByteCount, SaysItInEachLanguageWithTheSystemsNumbers) {
    struct Row {
        const char* language;
        const char* locale;
        std::uint64_t bytes;
        const char* expected;
    };
    // The same 10'485'760 bytes under English words read "10.5 MB" with en_US and "10,5 MB" with
    // de_DE, so the separator follows the locale and not the language.
    const std::vector<Row> rows{
        {"en", "en_US", 0, "0 bytes"},
        {"en", "en_US", 1, "1 byte"},
        {"en", "en_US", 21, "21 bytes"},
        {"en", "en_US", 10'485'760, "10.5 MB"},
        {"en", "de_DE", 10'485'760, "10,5 MB"},
        {"en", "de_DE", 1'234'567'890, "1,23 GB"},
        {"zh_Hans", "zh_CN", 0, "0 \u5b57\u8282"},
        {"zh_Hans", "zh_CN", 21, "21 \u5b57\u8282"},
        {"zh_Hans", "zh_CN", 1'500'000, "1.5 MB"},
        {"zh_Hant", "zh_TW", 1, "1 \u4f4d\u5143\u7d44"},
        {"zh_Hant", "zh_TW", 999, "999 \u4f4d\u5143\u7d44"},
        {"zh_Hant", "zh_TW", 2'500, "3 KB"},
    };
    // A default-constructed QLocale takes the current default, kept here to be restored after each
    // row.
    const QLocale before;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + row.locale + " " +
                     std::to_string(row.bytes));
        QTranslator translator;
        if (std::string_view(row.language) != "en") {
            // A failed ASSERT leaves the test at once, so both stand before the default locale is
            // changed; otherwise the restoring lines would be skipped.
            ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/corvane_") +
                                        QLatin1String(row.language) + QStringLiteral(".qm")));
            ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
        }
        QLocale::setDefault(QLocale(QLatin1String(row.locale)));
        // EXPECT goes on after a mismatch, so the locale and translator are still put back.
        EXPECT_EQ(byteCountText(row.bytes), QString::fromUtf8(row.expected));
        QLocale::setDefault(before);
        QCoreApplication::removeTranslator(&translator);
    }
}

}  // namespace
}  // namespace corvane::text
