/*
 * Finds the coloured spans of one row of code around its visible part, and tells from a file's
 * extension whether it is a language to colour. spans cuts a bounded window out of the row, then
 * runs three regular expressions and a hand-written comment scan over it, all adding to one list.
 * Matches are counted from the window's start, so each rule adds the window's offset to give
 * positions in the row. Spans may overlap, and their order carries meaning.
 */
#include "views/code/syntax_highlighter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace corvane::views {
namespace {

const QRegularExpression& keywordExpression() {
    // Compiled once, at the first call, and reused after that. The word boundaries keep "for" from
    // matching inside "format".
    static const QRegularExpression expression(QStringLiteral(
        R"(\b(actor|async|await|break|case|catch|class|const|continue|default|defer|do|else|enum|export|extension|false|final|fn|for|func|guard|if|impl|import|in|interface|let|match|mut|nil|null|override|private|protocol|public|return|self|static|struct|super|switch|throw|throws|trait|true|try|typealias|var|where|while)\b)"));
    return expression;
}

const QRegularExpression& numberExpression() {
    // Takes 0x1F or 3.14 as one token; the word boundaries leave out digits inside a name, such as
    // x1.
    static const QRegularExpression expression(
        QStringLiteral(R"(\b(?:0x[0-9a-fA-F]+|\d+(?:\.\d+)?)\b)"));
    return expression;
}

const QRegularExpression& stringExpression() {
    // A backslash takes the next character with it, so an escaped quote does not end the string. A
    // quote without its partner in the window matches nothing.
    static const QRegularExpression expression(
        QStringLiteral(R"(("(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'))"));
    return expression;
}

void appendMatches(const QRegularExpression& expression, QStringView text, SyntaxToken token,
                   qsizetype base, std::vector<SyntaxSpan>& spans) {
    if (!expression.isValid()) {
        return;
    }
    auto matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedLength() > 0) {
            spans.push_back({base + match.capturedStart(), match.capturedLength(), token});
        }
    }
}

// The comment rule, "//" or "#" to the end of the line, or "/*" to the nearest "*/", matched
// leftmost-first like the expression (//.*|#.*|/\*.*?\*/) but in one pass: the search for a
// closing "*/" never goes back, so an unclosed "/*" repeated along a line stays linear.
void appendComments(QStringView text, qsizetype base, std::vector<SyntaxSpan>& spans) {
    bool closeLeft = true;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text.at(at);
        const bool hasNext = at + 1 < text.size();
        if (character == u'#' || (character == u'/' && hasNext && text.at(at + 1) == u'/')) {
            spans.push_back({base + at, text.size() - at, SyntaxToken::comment});
            return;
        }
        if (character != u'/' || !hasNext || text.at(at + 1) != u'*' || !closeLeft) {
            continue;
        }
        // Each search ends where the next one may start, or finds that none is left.
        const qsizetype close = text.indexOf(u"*/", at + 2);
        if (close < 0) {
            closeLeft = false;
            continue;
        }
        spans.push_back({base + at, close + 2 - at, SyntaxToken::comment});
        at = close + 1;
    }
}

}  // namespace

bool VisibleSyntaxHighlighter::supportsPath(const QString& path) {
    static const QSet<QString> extensions{
        u"c"_qs,    u"cc"_qs, u"cpp"_qs, u"css"_qs,  u"go"_qs,    u"h"_qs,   u"hpp"_qs, u"html"_qs,
        u"java"_qs, u"js"_qs, u"jsx"_qs, u"json"_qs, u"kt"_qs,    u"kts"_qs, u"m"_qs,   u"mm"_qs,
        u"py"_qs,   u"rb"_qs, u"rs"_qs,  u"sh"_qs,   u"swift"_qs, u"ts"_qs,  u"tsx"_qs};
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name without a dot, or just ".", has no extension, while ".c" counts as having the
    // extension c.
    if (dot <= 0 && !(dot == 0 && name.size() > 1)) {
        return false;
    }
    return extensions.contains(name.mid(dot + 1).toLower());
}

std::vector<SyntaxSpan> VisibleSyntaxHighlighter::spans(QStringView row, qsizetype visibleFrom,
                                                        qsizetype visibleTo) {
    std::vector<SyntaxSpan> result;
    qsizetype from = std::clamp<qsizetype>(visibleFrom - scanMargin, 0, row.size());
    qsizetype to = std::clamp<qsizetype>(visibleTo + scanMargin, from, row.size());
    // Visible offsets 1000 to 1200 give the window 488 to 1712. The cap counts from the window's
    // start, margin included, so 0 to 10000 is scanned only up to 4096.
    to = std::min(to, from + maximumScannedUnits);
    if (to <= from) {
        return result;
    }
    const QStringView window = row.mid(from, to - from);
    // The order of these four calls is the painting order: a keyword inside quotes gets its own
    // span first and the string's span over it later.
    appendMatches(keywordExpression(), window, SyntaxToken::keyword, from, result);
    appendMatches(numberExpression(), window, SyntaxToken::number, from, result);
    appendMatches(stringExpression(), window, SyntaxToken::string, from, result);
    appendComments(window, from, result);
    return result;
}

}  // namespace corvane::views
