#include "text/clock_text.h"

#include <QRegularExpression>

#include <vector>

namespace corvane::text {
namespace {

// A run of one pattern letter, or a quoted literal (kept as written, quotes included), or one
// character of anything else.
struct FormatPiece {
    QString text;
    bool isLetterRun = false;
};

std::vector<FormatPiece> formatPieces(const QString& format) {
    std::vector<FormatPiece> pieces;
    qsizetype at = 0;
    while (at < format.size()) {
        const QChar c = format.at(at);
        qsizetype end = at + 1;
        if (c == u'\'') {
            end = format.indexOf(u'\'', at + 1);
            end = end < 0 ? format.size() : end + 1;
            pieces.push_back({format.mid(at, end - at), false});
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            while (end < format.size() && format.at(end) == c) {
                ++end;
            }
            pieces.push_back({format.mid(at, end - at), true});
        } else {
            pieces.push_back({QString(c), false});
        }
        at = end;
    }
    return pieces;
}

bool isDayPeriodMarker(const QString& run) {
    return run == u"AP" || run == u"ap" || run == u"A" || run == u"a";
}

// The letters of a time format Qt formats as intended.
bool isKnownTimeRun(const QString& run) {
    const QChar letter = run.front();
    return isDayPeriodMarker(run) || letter == u'h' || letter == u'H' || letter == u'm' ||
           letter == u's' || letter == u'z' || letter == u't';
}

QString joined(const std::vector<FormatPiece>& pieces) {
    QString text;
    for (const FormatPiece& piece : pieces) {
        text += piece.text;
    }
    return text;
}

}  // namespace

QString checkedTimeFormat(const QLocale& locale, QLocale::FormatType form, ZoneShown zone) {
    std::vector<FormatPiece> pieces = formatPieces(locale.timeFormat(form));
    bool hasMarker = false;
    bool hasTwelveHour = false;
    bool understood = true;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        FormatPiece& piece = pieces[index];
        if (!piece.isLetterRun) {
            continue;
        }
        // Qt reads "AP" as two runs of one letter each; they belong together.
        if (piece.text == u"A" && index + 1 < pieces.size() && pieces[index + 1].text == u"P") {
            piece.text = QStringLiteral("AP");
            pieces[index + 1].text.clear();
        } else if (piece.text == u"a" && index + 1 < pieces.size() &&
                   pieces[index + 1].text == u"p") {
            piece.text = QStringLiteral("ap");
            pieces[index + 1].text.clear();
        }
        if (piece.text.isEmpty()) {
            continue;
        }
        // CLDR's day periods ("B", "b": in the morning, at noon…) have no Qt letter; Qt's
        // AM/PM marker is the day period it has.
        if (piece.text.front() == u'B' || piece.text.front() == u'b') {
            piece.text = QStringLiteral("AP");
        }
        hasMarker = hasMarker || isDayPeriodMarker(piece.text);
        hasTwelveHour = hasTwelveHour || piece.text.front() == u'h';
        understood = understood && isKnownTimeRun(piece.text);
    }
    QString format = joined(pieces);
    // A marker whose morning and afternoon read alike tells them apart no more than none.
    const bool marksHalves = hasMarker && locale.amText() != locale.pmText();
    if (!understood || (hasTwelveHour && !marksHalves) || format.trimmed().isEmpty()) {
        const bool withSeconds = form == QLocale::LongFormat;
        format = withSeconds ? QStringLiteral("HH:mm:ss t") : QStringLiteral("HH:mm");
    }
    if (zone == ZoneShown::no) {
        // The zone run with what encloses it: "[t]", "(t)", and the space before or after.
        static const QRegularExpression zoneRun(QStringLiteral("\\s*[\\[(]?\\bt+\\b[\\])]?\\s*"));
        format.replace(zoneRun, QStringLiteral(" "));
    }
    return format.trimmed();
}

QString timeOfDayText(const QDateTime& moment, QLocale::FormatType form, ZoneShown zone,
                      const QLocale& locale) {
    return locale.toString(moment, checkedTimeFormat(locale, form, zone));
}

QString dateAndTimeText(const QDateTime& moment, QLocale::FormatType dateForm,
                        QLocale::FormatType timeForm, ZoneShown zone, const QLocale& locale) {
    return locale.toString(moment.date(), dateForm) + u' ' +
           timeOfDayText(moment, timeForm, zone, locale);
}

}  // namespace corvane::text
