/*
 * Measures contrast from relative luminance and shifts colours in small steps until they read on
 * given backgrounds. The search is in readableOn; the fill helper reuses it with the text in the
 * background's place, which works because the ratio is symmetric. The palette function applies
 * both to the roles that need them.
 */
#include "views/kit/contrast.h"

#include <algorithm>
#include <cmath>

namespace corvane::views {

namespace {

double relativeLuminance(const QColor& color) {
    // Turns the gamma-encoded channel into linear light, which the weights below expect. They add
    // up to 1, so white gives 1 and black gives 0.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

QColor mixedColor(const QColor& from, const QColor& to, double share) {
    // Share 0 gives `from` and 1 gives `to`; alpha is left out, so the result is opaque.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// Aimed a little above the readable contrast: text is drawn in 8-bit colours with soft edges,
// which lose a little of it.
constexpr double aimedContrast = readableContrast + 0.3;

bool readsOnEvery(const QColor& color, std::initializer_list<QColor> backgrounds) {
    return std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
        return contrastRatio(color, background) >= aimedContrast;
    });
}

// A fill under a fixed text colour, darkened or lightened away from the text until it reads.
QColor readableFillUnder(const QColor& fill, const QColor& text) {
    // White text has luminance 1, so its fill moves towards black; dark text sends its fill
    // towards white.
    const QColor away = relativeLuminance(text) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    return readableOn(fill, away, {text});
}

}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // With the lighter colour on top, argument order does not matter: black and white give 1.05 /
    // 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& toward,
                  std::initializer_list<QColor> backgrounds) {
    // Colours with transparency are laid over the first background first.
    const QColor base = backgrounds.size() > 0 ? *backgrounds.begin() : QColor(Qt::white);
    // Alpha serves as the share: black at alpha 0.5 over white becomes a mid grey.
    const QColor opaque = mixedColor(base, color, color.alphaF());
    for (int step = 0; step <= 20; ++step) {
        // Steps of 5 percent starting at 0, so a colour that already reads is not moved. The trip
        // through rgb() rounds to 8 bits before the test, so the colour tested is the one
        // returned.
        const QColor candidate = QColor::fromRgb(mixedColor(opaque, toward, step / 20.0).rgb());
        if (readsOnEvery(candidate, backgrounds)) {
            return candidate;
        }
    }
    // Reached when even `toward`, tried at step 20, misses the aimed contrast on some background.
    return toward;
}

QPalette withReadableRoles(QPalette palette) {
    // The Disabled group keeps its colours.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight,
                         readableFillUnder(palette.color(group, QPalette::Highlight),
                                           palette.color(group, QPalette::HighlightedText)));
        palette.setColor(group, QPalette::PlaceholderText,
                         readableOn(palette.color(group, QPalette::PlaceholderText),
                                    palette.color(group, QPalette::Text),
                                    {palette.color(group, QPalette::Window),
                                     palette.color(group, QPalette::Base)}));
    }
    return palette;
}

}  // namespace corvane::views
