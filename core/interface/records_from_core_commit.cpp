/*
 * Copies the core's conflict document into the interface record field by field, and translates its
 * availability and line ending one enumerator at a time. The kind, availability and line ending go
 * through from_core overloads chosen by argument type, while the paths, the base, ours, theirs and
 * result versions, the file mode and the hash are passed on unchanged.
 */
#include "interface/records_from_core_commit.h"

#include <utility>

#include "interface/records_from_core.h"

namespace corvane::core::interface {

ConflictDocument from_core(const conflict_document::ConflictDocument& document) {
    // Designated initializers must follow the order in which the record declares its fields, so
    // reordering these lines alone stops the build.
    return {.path = document.path,
            .display_path = document.display_path,
            .kind = from_core(document.kind),
            .availability = from_core(document.availability),
            .base = document.base,
            .ours = document.ours,
            .theirs = document.theirs,
            .result = document.result,
            .file_mode = document.file_mode,
            .line_ending = from_core(document.line_ending),
            .working_file_hash = document.working_file_hash};
}

ConflictEditorAvailability from_core(conflict_document::ConflictEditorAvailability value) {
    using Core = conflict_document::ConflictEditorAvailability;
    switch (value) {
        case Core::available:
            return ConflictEditorAvailability::Available;
        case Core::unsupported_conflict_kind:
            return ConflictEditorAvailability::UnsupportedConflictKind;
        case Core::unsupported_file_type:
            return ConflictEditorAvailability::UnsupportedFileType;
        case Core::missing_working_file:
            return ConflictEditorAvailability::MissingWorkingFile;
        case Core::too_large:
            return ConflictEditorAvailability::TooLarge;
        case Core::binary:
            return ConflictEditorAvailability::Binary;
        case Core::invalid_utf8:
            return ConflictEditorAvailability::InvalidUtf8;
    }
    // Reaching this point is undefined behaviour, so the value has to be one of the cases named
    // above.
    std::unreachable();
}

ConflictLineEnding from_core(conflict_document::ConflictLineEnding value) {
    using Core = conflict_document::ConflictLineEnding;
    // Mixed crosses as itself and is not reduced to Lf or Crlf, and None likewise stays distinct
    // from both.
    switch (value) {
        case Core::none:
            return ConflictLineEnding::None;
        case Core::lf:
            return ConflictLineEnding::Lf;
        case Core::crlf:
            return ConflictLineEnding::Crlf;
        case Core::mixed:
            return ConflictLineEnding::Mixed;
    }
    std::unreachable();
}

}  // namespace corvane::core::interface
