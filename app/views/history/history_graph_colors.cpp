/*
 * Picks the colours of graph lanes and reference badges, and turns git's decoration strings into
 * badges. Lanes cycle through one palette by number, while badges index another by their kind. A
 * row's decorations pass one by one through decorationBadge, which shortens the text and sorts the
 * original string into a kind; those beyond the limit are merged into a single count.
 */
#include "views/history/history_graph_colors.h"

#include <array>

#include "text/visible_name.h"

namespace corvane::views {

namespace {

struct ColorPair {
    QRgb light;
    QRgb dark;
};

// Blue, orange, green, pink, teal, purple: the desktop's accents, brighter on dark.
constexpr std::array<ColorPair, 6> lanePalette{{
    {0xff007aff, 0xff0a84ff},
    {0xffff9500, 0xffff9f0a},
    {0xff28a745, 0xff32d74b},
    {0xffff2d55, 0xffff375f},
    {0xff30b0c7, 0xff40c8e0},
    {0xffaf52de, 0xffbf5af2},
}};

// Indexed by the value of BadgeKind, so the rows must keep the order of its enumerators.
constexpr std::array<ColorPair, 4> badgePalette{{
    {qRgb(204, 240, 209), qRgb(38, 84, 47)},   // remote-tracking branch
    {qRgb(255, 232, 168), qRgb(94, 74, 20)},   // tag
    {qRgb(252, 209, 217), qRgb(100, 40, 52)},  // local branch
    {qRgb(214, 214, 214), qRgb(72, 72, 74)},   // anything else, the overflow badge
}};

// "HEAD -> refs/heads/main" becomes "main", and "tag: refs/tags/v1" becomes "tag: v1".
QString replaced(const std::string& decoration) {
    QString text = QString::fromStdString(decoration);
    text.replace(QStringLiteral("HEAD -> "), QString());
    text.replace(QStringLiteral("refs/heads/"), QString());
    text.replace(QStringLiteral("refs/remotes/"), QString());
    text.replace(QStringLiteral("tag: refs/tags/"), QStringLiteral("tag: "));
    return text;
}

}  // namespace

QColor laneColor(std::uint32_t colorNumber, bool dark) {
    // The remainder wraps any number into the palette: with six colours, lane 7 gets the entry at
    // index 1, as lane 1 does.
    const ColorPair& pair = lanePalette[colorNumber % lanePalette.size()];
    return QColor::fromRgba(dark ? pair.dark : pair.light);
}

QColor badgeColor(BadgeKind kind, bool dark) {
    const ColorPair& pair = badgePalette[static_cast<std::size_t>(kind)];
    return QColor::fromRgb(dark ? pair.dark : pair.light);
}

QColor badgeTextColor(bool dark) {
    return dark ? QColor(Qt::white) : QColor(Qt::black);
}

DecorationBadge decorationBadge(const std::string& decoration) {
    DecorationBadge badge;
    badge.text = text::visibleName(replaced(decoration));
    // Looks at the raw decoration, since the shortened text has lost the prefixes that tell the
    // kinds apart. A string with none of them, such as a plain "HEAD", keeps the default kind,
    // other.
    if (decoration.find("refs/remotes/") != std::string::npos) {
        badge.kind = BadgeKind::remoteBranch;
    } else if (decoration.find("refs/tags/") != std::string::npos) {
        badge.kind = BadgeKind::tag;
    } else if (decoration.find("refs/heads/") != std::string::npos) {
        badge.kind = BadgeKind::localBranch;
    }
    return badge;
}

std::vector<DecorationBadge> shownDecorationBadges(const std::vector<std::string>& decorations) {
    std::vector<DecorationBadge> badges;
    for (std::size_t index = 0; index < decorations.size() && index < mostShownBadges; ++index) {
        badges.push_back(decorationBadge(decorations[index]));
    }
    // Six decorations give four badges and "+2"; exactly four give no count badge, and an empty
    // list gives no badges.
    if (decorations.size() > mostShownBadges) {
        badges.push_back(
            {QStringLiteral("+") + QString::number(decorations.size() - mostShownBadges),
             BadgeKind::other});
    }
    return badges;
}

}  // namespace corvane::views
