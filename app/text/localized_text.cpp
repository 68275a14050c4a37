#include "text/localized_text.h"

#include <QtGlobal>

#include "text/catalog_keys.h"
#include "text/text_format.h"

namespace corvane::text {

QString LocalizedText::lookup(const TextKey& key) {
    // Without a translation qtTrId answers the id itself.
    const QString translated = qtTrId(key.key);
    if (translated.isEmpty() || translated == QLatin1String(key.key)) {
        return QString::fromUtf8(reinterpret_cast<const char*>(key.english));
    }
    return translated;
}

QString LocalizedText::forAction(const QString& text) {
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

QString LocalizedText::actionStageSelectedFiles(std::int64_t count) {
    if (count == 1) {
        return actionStageSelectedFile();
    }
    return formatText(lookup(keys::actionStageSelectedFiles), {count});
}

QString LocalizedText::actionUnstageSelectedFiles(std::int64_t count) {
    if (count == 1) {
        return actionUnstageSelectedFile();
    }
    return formatText(lookup(keys::actionUnstageSelectedFiles), {count});
}

QString LocalizedText::changesFilteredCount(std::int64_t shown, std::int64_t total) {
    return formatText(lookup(keys::changesFilteredCount), {shown, total});
}

QString LocalizedText::operationName(bindings::OperationKind kind) {
    switch (kind) {
    case bindings::OperationKind::merge:
        return lookup(keys::operationMerge);
    case bindings::OperationKind::rebase:
        return lookup(keys::operationRebase);
    case bindings::OperationKind::cherryPick:
        return lookup(keys::operationCherryPick);
    case bindings::OperationKind::revert:
        return lookup(keys::operationRevert);
    case bindings::OperationKind::bisect:
        return lookup(keys::operationBisect);
    case bindings::OperationKind::am:
        return lookup(keys::operationAm);
    }
    return lookup(keys::operationMerge);
}

QString LocalizedText::operationRequiresAttention(bindings::OperationKind kind) {
    return formatText(lookup(keys::operationRequiresAttention), {operationName(kind)});
}

QString LocalizedText::statusChangeSummary(std::int64_t unstaged, std::int64_t staged) {
    return formatText(lookup(keys::statusChangeSummary), {unstaged, staged});
}

QString LocalizedText::statusStagingFile(const QString& path) {
    return formatText(lookup(keys::statusStagingFile), {path});
}

QString LocalizedText::statusStagingFiles(std::int64_t count) {
    return formatText(lookup(keys::statusStagingFiles), {count});
}

QString LocalizedText::statusStagedFile(const QString& path) {
    return formatText(lookup(keys::statusStagedFile), {path});
}

QString LocalizedText::statusStagedFiles(std::int64_t count) {
    return formatText(lookup(keys::statusStagedFiles), {count});
}

QString LocalizedText::statusUnstagingFile(const QString& path) {
    return formatText(lookup(keys::statusUnstagingFile), {path});
}

QString LocalizedText::statusUnstagingFiles(std::int64_t count) {
    return formatText(lookup(keys::statusUnstagingFiles), {count});
}

QString LocalizedText::statusUnstagedFile(const QString& path) {
    return formatText(lookup(keys::statusUnstagedFile), {path});
}

QString LocalizedText::statusUnstagedFiles(std::int64_t count) {
    return formatText(lookup(keys::statusUnstagedFiles), {count});
}

}  // namespace corvane::text
