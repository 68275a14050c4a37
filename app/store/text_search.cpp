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
