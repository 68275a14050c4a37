#include "text/byte_count.h"

#include <algorithm>
#include <array>
#include <limits>

namespace corvane::text {

QString byteCountText(std::uint64_t bytes) {
    constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    bytes = std::min(bytes, largest);
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    if (bytes == 1) {
        return QStringLiteral("1 byte");
    }
    if (bytes < 1000) {
        return QString::number(bytes) + QStringLiteral(" bytes");
    }
    static constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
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
    QString text = QString::number(rounded / scale);
    if (scale > 1) {
        QString fraction =
            QString::number(rounded % scale).rightJustified(scale == 10 ? 1 : 2, u'0');
        while (fraction.endsWith(u'0')) {
            fraction.chop(1);
        }
        if (!fraction.isEmpty()) {
            text += u'.' + fraction;
        }
    }
    return text + u' ' + QLatin1String(units[unit]);
}

}  // namespace corvane::text
