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

}  // namespace corvane::store
