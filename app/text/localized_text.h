#pragma once

#include <QString>

#include <cstdint>

#include "bindings/app_generated.h"
#include "text/text_key.h"

namespace corvane::text {

// The texts of the interface, one accessor per catalog key. Stored texts are looked up once per
// process; computed texts look their key up on every call and format their values into it.
class LocalizedText {
  public:
    // The key's text in the interface language, or its English default.
    static QString lookup(const TextKey& key);
    // A text for a button, action, menu item or tab, where Qt reads "&" as a mnemonic mark.
    static QString forAction(const QString& text);

#include "text/catalog_stored.inc"

    static QString actionStageSelectedFiles(std::int64_t count);
    static QString actionUnstageSelectedFiles(std::int64_t count);
    static QString changesFilteredCount(std::int64_t shown, std::int64_t total);
    static QString operationName(bindings::OperationKind kind);
    static QString operationRequiresAttention(bindings::OperationKind kind);
    static QString statusChangeSummary(std::int64_t unstaged, std::int64_t staged);
    static QString statusStagingFile(const QString& path);
    static QString statusStagingFiles(std::int64_t count);
    static QString statusStagedFile(const QString& path);
    static QString statusStagedFiles(std::int64_t count);
    static QString statusUnstagingFile(const QString& path);
    static QString statusUnstagingFiles(std::int64_t count);
    static QString statusUnstagedFile(const QString& path);
    static QString statusUnstagedFiles(std::int64_t count);
};

}  // namespace corvane::text
