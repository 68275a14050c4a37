#include "store/text_search.h"

namespace corvane::store {
namespace {

QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar character : decomposed) {
        if (character.category() != QChar::Mark_NonSpacing) {
            result.append(character);
        }
    }
    return result.toCaseFolded();
}

}  // namespace

bool searchTextContains(const QString& text, const QString& needle) {
    return folded(text).contains(folded(needle));
}

qsizetype searchTextOccurrences(const QString& text, const QString& needle) {
    const QString foldedNeedle = folded(needle);
    if (foldedNeedle.isEmpty()) {
        return 0;
    }
    const QString foldedText = folded(text);
    qsizetype count = 0;
    for (qsizetype at = foldedText.indexOf(foldedNeedle); at >= 0;
         at = foldedText.indexOf(foldedNeedle, at + foldedNeedle.size())) {
        ++count;
    }
    return count;
}

}  // namespace corvane::store

namespace corvane::store {
namespace {

// Folds one character (a code unit, or a surrogate pair) the way `folded` folds a whole text.
void appendFoldedCharacter(QStringView character, QString& out) {
    if (character.size() == 1 && character.front().unicode() < 0x80) {
        const char16_t unit = character.front().unicode();
        out.append(QChar(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
        return;
    }
    const QString decomposed = character.toString().normalized(QString::NormalizationForm_KD);
    QString kept;
    for (const QChar unit : decomposed) {
        if (unit.category() != QChar::Mark_NonSpacing) {
            kept.append(unit);
        }
    }
    out.append(kept.toCaseFolded());
}

}  // namespace

QString foldedSearchNeedle(const QString& needle) {
    QString result;
    for (qsizetype at = 0; at < needle.size();) {
        const qsizetype width = needle.at(at).isHighSurrogate() && at + 1 < needle.size() ? 2 : 1;
        appendFoldedCharacter(QStringView(needle).mid(at, width), result);
        at += width;
    }
    return result;
}

void appendSearchTextMatches(QStringView text, const QString& foldedNeedle, qsizetype base,
                             std::vector<std::pair<qsizetype, qsizetype>>& matches) {
    if (foldedNeedle.isEmpty() || text.isEmpty()) {
        return;
    }
    // The folded text with, for each of its units, where the character it came from starts and
    // ends, so that a match is reported in the text's own units.
    thread_local QString folded;
    thread_local std::vector<qsizetype> starts;
    thread_local std::vector<qsizetype> ends;
    folded.clear();
    starts.clear();
    ends.clear();
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype width = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const qsizetype before = folded.size();
        appendFoldedCharacter(text.mid(at, width), folded);
        for (qsizetype unit = before; unit < folded.size(); ++unit) {
            starts.push_back(at);
            ends.push_back(at + width);
        }
        at += width;
    }
    for (qsizetype at = folded.indexOf(foldedNeedle); at >= 0;
         at = folded.indexOf(foldedNeedle, at + foldedNeedle.size())) {
        const qsizetype start = starts[static_cast<std::size_t>(at)];
        const qsizetype end = ends[static_cast<std::size_t>(at + foldedNeedle.size() - 1)];
        // A needle that starts inside a character folded into several units is no match of
        // the text's own characters.
        if (at > 0 && starts[static_cast<std::size_t>(at - 1)] == start) {
            continue;
        }
        matches.emplace_back(base + start, end - start);
    }
}

}  // namespace corvane::store
