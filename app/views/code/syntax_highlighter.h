#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace corvane::views {

enum class SyntaxToken { keyword, number, string, comment };

struct SyntaxSpan {
    qsizetype location = 0;
    qsizetype length = 0;
    SyntaxToken token = SyntaxToken::keyword;
    bool operator==(const SyntaxSpan&) const = default;
};

// Colours code in the rows of a diff that are on screen, by four rules that know no language:
// keywords, numbers, quoted strings and comments, each later rule winning over the earlier.
class VisibleSyntaxHighlighter {
  public:
    // How much of one row is ever scanned: a minified file can put megabytes on one line.
    static constexpr qsizetype maximumScannedUnits = 4096;
    // How far beyond the visible part of a row the scan reaches, so tokens cut by the screen's
    // edge are still recognised.
    static constexpr qsizetype scanMargin = 512;

    // Whether the file's extension (case ignored) is one of the languages coloured.
    static bool supportsPath(const QString& path);

    // The spans of `row` (a row's text without its line feed) that the rules colour, in the
    // order they are to be painted, within the bounded window around [visibleFrom, visibleTo).
    static std::vector<SyntaxSpan> spans(QStringView row, qsizetype visibleFrom,
                                         qsizetype visibleTo);
};

}  // namespace corvane::views
