#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QPalette;

namespace corvane::views {

// The colours of the commit graph and of the reference badges, light and dark, from one table.
enum class BadgeKind { remoteBranch, tag, localBranch, other };

QColor laneColor(std::uint32_t colorNumber, bool dark);
QColor badgeColor(BadgeKind kind, bool dark);
// The text drawn on a badge of the given background.
QColor badgeTextColor(bool dark);

// One reference badge: its text with the reference prefixes removed, and its kind, decided on
// the decoration as git printed it.
struct DecorationBadge {
    QString text;
    BadgeKind kind = BadgeKind::other;
    bool operator==(const DecorationBadge&) const = default;
};

DecorationBadge decorationBadge(const std::string& decoration);
// The badges a row shows: the first four decorations and, with more, a "+n" badge for the rest.
std::vector<DecorationBadge> shownDecorationBadges(const std::vector<std::string>& decorations);
inline constexpr std::size_t mostShownBadges = 4;

}  // namespace corvane::views
