#pragma once

#include <QColor>

namespace corvane::views {

// The desktop's fixed accent colours for states (added, deleted, conflicted...), the same in
// light and dark themes.
inline QColor systemOrange() {
    return {0xff, 0x95, 0x00};
}
inline QColor systemGreen() {
    return {0x28, 0xa7, 0x45};
}
inline QColor systemRed() {
    return {0xff, 0x3b, 0x30};
}
inline QColor systemBlue() {
    return {0x00, 0x7a, 0xff};
}
inline QColor systemYellow() {
    return {0xd4, 0xa4, 0x00};
}

}  // namespace corvane::views
