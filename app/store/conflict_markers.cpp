/*
 * Learns which conflict marker lengths a loaded text uses, and tells whether a text has a line
 * that starts with a marker of such a length.
 */
#include "store/conflict_markers.h"

namespace corvane::store {

namespace {

constexpr qsizetype defaultMarkerSize = 7;

// The length of the run of `marker` a line starts with, when a space or the line's end follows.
qsizetype markerRun(QStringView line, QChar marker) {
    qsizetype run = 0;
    while (run < line.size() && line[run] == marker) {
        ++run;
    }
    // Seven signs and a space give 7, while seven signs and a letter give 0. A carriage return
    // counts as the line's end because lines are split at the line feed only.
    if (run == 0 || (run < line.size() && line[run] != u' ' && line[run] != u'\r')) {
        return 0;
    }
    return run;
}

template <typename Visit>
void forEachLine(QStringView text, Visit visit) {
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf(u'\n');
        if (visit(end < 0 ? text : text.first(end))) {
            return;
        }
        text = end < 0 ? QStringView() : text.sliced(end + 1);
    }
}

}  // namespace

std::set<qsizetype> conflictMarkerSizes(QStringView loaded) {
    std::set<qsizetype> opening;
    std::set<qsizetype> closing;
    forEachLine(loaded, [&](QStringView line) {
        if (const qsizetype run = markerRun(line, u'<')) {
            opening.insert(run);
        } else if (const qsizetype closingRun = markerRun(line, u'>')) {
            closing.insert(closingRun);
        }
        return false;
    });
    std::set<qsizetype> sizes;
    // A length counts only if both an opening and a closing marker have it: openings of 7 and 9
    // with a closing of 9 give 9.
    for (const qsizetype size : opening) {
        if (closing.contains(size)) {
            sizes.insert(size);
        }
    }
    if (sizes.empty()) {
        sizes.insert(defaultMarkerSize);
    }
    return sizes;
}

bool containsConflictMarker(QStringView text, const std::set<qsizetype>& sizes) {
    bool found = false;
    forEachLine(text, [&](QStringView line) {
        for (const QChar marker : {u'<', u'=', u'>', u'|'}) {
            // markerRun returns 0 for ordinary lines, so sizes must never hold 0;
            // conflictMarkerSizes keeps to that.
            if (sizes.contains(markerRun(line, marker))) {
                found = true;
            }
        }
        return found;
    });
    return found;
}

}  // namespace corvane::store
