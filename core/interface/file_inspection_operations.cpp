/*
 * Forwards the history, blame and diff calls of a file inspection, and the calls of queries
 * derived from it, to the core's file history session. Plain calls turn the core's result, value
 * or error, into interface types with `converted`. Observed calls wrap the application's observer
 * in an adapter on the stack, which converts each report and passes it on during the core's read.
 * A core error then comes back as a GitError, while a refused report leaves as a thrown
 * InterfaceFailure, which the call frame turns into status 2.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interface/codec.h"
#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/objects.h"
#include "interface/records_from_core_history.h"

namespace corvane::core::interface::operations {

namespace {

// The application's observer seen by the core's history read. The core's observer cannot fail,
// so a report the application refused ends the read by unwinding; the read keeps its lock and
// its git child in scope-bound owners, and the call's frame reports the text.
class ForeignFileHistoryObserver final : public file_history::FileHistoryObserver {
  public:
    explicit ForeignFileHistoryObserver(interface::FileHistoryObserver& observer)
        : m_observer(observer) {}

    void on_commit(history::CommitSummary commit, bool paths_ready) override {
        // An empty optional means the application took the report; a text means it refused, and
        // that text becomes the failure's message.
        if (auto failure = m_observer.on_commit(from_core(commit), paths_ready)) {
            throw InterfaceFailure(*failure);
        }
    }

  private:
    // Borrowed: the operation's by-value parameter outlives the adapter declared in its body. The
    // `interface::` prefix is needed, because inside this class the bare name means the core base
    // class.
    interface::FileHistoryObserver& m_observer;
};

// The application's observer of a streamed blame, seen by the core as the history observer is.
class ForeignBlameObserver final : public file_history::BlameObserver {
  public:
    explicit ForeignBlameObserver(interface::BlameObserver& observer) : m_observer(observer) {}

    // The reference is not const, so the conversion may change the document; the core should not
    // count on its texts after this returns.
    void on_document(file_history::BlameDocument& document) override {
        if (auto failure = m_observer.on_document(from_core_taking_texts(document))) {
            throw InterfaceFailure(*failure);
        }
    }
    // The batch arrives by value and is moved into the conversion, so it belongs to this report
    // alone.
    void on_ranges(std::vector<file_history::BlameRange> ranges) override {
        if (auto failure = m_observer.on_ranges(from_core(std::move(ranges)))) {
            throw InterfaceFailure(*failure);
        }
    }

  private:
    interface::BlameObserver& m_observer;
};

}  // namespace

namespace file_inspection_session {

std::expected<HistoryPage, GitError> history_page(FileInspectionSession& self,
                                                  std::uint32_t page_size) {
    return converted(self.session().history_page(page_size));
}

// Returns a page in addition to the reports, unlike the observed blames, whose results say only
// whether they succeeded.
std::expected<HistoryPage, GitError> history_page_observed(FileInspectionSession& self,
                                                           std::uint32_t page_size,
                                                           FileHistoryObserver observer) {
    ForeignFileHistoryObserver foreign(observer);
    return converted(self.session().history_page_observed(page_size, foreign));
}

std::expected<BlameDocument, GitError> blame(FileInspectionSession& self) {
    return converted(self.session().blame());
}

std::expected<BlameDocument, GitError> blame_with_local_changes(FileInspectionSession& self) {
    return converted(self.session().blame_with_local_changes());
}

std::expected<void, GitError> blame_observed(FileInspectionSession& self, BlameObserver observer) {
    ForeignBlameObserver foreign(observer);
    auto blamed = self.session().blame_observed(foreign);
    if (!blamed) {
        // The result has no value to convert, so only the error is translated.
        return std::unexpected(git_error_from(blamed.error()));
    }
    return {};
}

std::expected<void, GitError> blame_with_local_changes_observed(FileInspectionSession& self,
                                                                BlameObserver observer) {
    ForeignBlameObserver foreign(observer);
    auto blamed = self.session().blame_with_local_changes_observed(foreign);
    if (!blamed) {
        return std::unexpected(git_error_from(blamed.error()));
    }
    return {};
}

std::expected<DiffDocument, GitError> commit_diff(FileInspectionSession& self, std::string oid,
                                                  std::uint64_t max_bytes) {
    return converted(self.session().commit_diff(oid, max_bytes));
}

std::string committed_revision(FileInspectionSession& self) {
    return self.session().revision();
}

// The derived core session moves into a new handle owned by the caller. Cancelling that handle
// goes to the derived session, not through `self`.
std::expected<std::unique_ptr<FileInspectionQuery>, GitError> query(FileInspectionSession& self) {
    auto derived = self.session().query();
    if (!derived) {
        return std::unexpected(git_error_from(derived.error()));
    }
    return std::make_unique<FileInspectionQuery>(std::move(*derived));
}

void cancel(FileInspectionSession& self) {
    self.session().cancel();
}

}  // namespace file_inspection_session

namespace file_inspection_query {

// The same core call as the inspection session's diff, but made on the query's own core session,
// so the query's `cancel` is the one that addresses it.
std::expected<DiffDocument, GitError> commit_diff(FileInspectionQuery& self, std::string oid,
                                                  std::uint64_t max_bytes) {
    return converted(self.session().commit_diff(oid, max_bytes));
}

std::expected<CommitDetail, GitError> commit_metadata(FileInspectionQuery& self, std::string oid) {
    return converted(self.session().commit_metadata(oid));
}

void cancel(FileInspectionQuery& self) {
    self.session().cancel();
}

}  // namespace file_inspection_query

}  // namespace corvane::core::interface::operations
