#include "text/byte_count.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <limits>

#include "text/catalog_keys.h"
#include "text/localized_text.h"
#include "text/text_format.h"

namespace corvane::text {

QString byteCountText(std::uint64_t bytes) {
    constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    bytes = std::min(bytes, largest);
    const QLocale locale;
    const auto counted = [](TextId id, const QString& number) {
        return formatText(LocalizedText::lookup(id), {number});
    };
    if (bytes < 1000) {
        return counted(bytes == 1 ? TextId::byteCountByte : TextId::byteCountBytes,
                       locale.toString(static_cast<qulonglong>(bytes)));
    }
    static constexpr std::array<TextId, 6> units{
        TextId::byteCountKilobytes, TextId::byteCountMegabytes, TextId::byteCountGigabytes,
        TextId::byteCountTerabytes, TextId::byteCountPetabytes, TextId::byteCountExabytes};
    std::size_t unit = 0;
    std::uint64_t divisor = 1000;
    std::uint64_t scale = 1;
    std::uint64_t rounded = 0;
    for (;;) {
        scale = unit == 0 ? 1 : unit == 1 ? 10 : 100;
        // Halves round up, in whole numbers so that no size is off by a floating-point error.
        const std::uint64_t step = divisor / scale;
        rounded = (bytes + step / 2) / step;
        // A size that rounds up to a thousand of its unit is shown in the next one.
        if (rounded < 1000 * scale || unit + 1 == units.size()) {
            break;
        }
        ++unit;
        divisor *= 1000;
    }
    // Trailing zeros of the fraction are dropped: 1.50 MB reads 1.5 MB, 2.00 GB reads 2 GB.
    int fractionDigits = scale == 10 ? 1 : scale == 100 ? 2 : 0;
    std::uint64_t fraction = rounded % scale;
    while (fractionDigits > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --fractionDigits;
    }
    return counted(units[unit],
                   locale.toString(static_cast<double>(rounded) / static_cast<double>(scale), 'f',
                                   fractionDigits));
}

}  // namespace corvane::text
