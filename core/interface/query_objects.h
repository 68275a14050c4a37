/*
 * Defines the interface objects for queries and sessions, each a thin handle type around a shared
 * core value. `CoreObject` holds the value and the reference counting comes from `HandleObject`,
 * so a concrete class adds only its type name. The operations reach the core through `core()`, and
 * a session's operations create the matching query objects.
 */
#pragma once

#include <memory>
#include <utility>

#include "history/commit_tree.h"
#include "history/file_finder.h"
#include "history/revision_reading.h"
#include "interface/handles.h"
#include "repository/archive_preview.h"
#include "repository/clone_branch_query.h"
#include "repository/file_preview.h"
#include "repository/submodule_management.h"

namespace corvane::core::interface {

// A core session or query held by shared pointer, so that the queries made from a session keep
// it alive after the application released it. Every call holds a reference of its receiver, so
// the last release comes after the object's last read has returned; the core value has then
// stopped and waited for its git children, and nothing is left running when the memory goes.
template <class Core>
class CoreObject : public HandleObject {
  public:
    // The base keeps the `type_name` pointer, not a copy, so it must outlive the object; the
    // classes below pass literals. The text must equal the name used when the handle is looked up,
    // since checked builds compare the two.
    CoreObject(const char* type_name, std::shared_ptr<Core> core)
        : HandleObject(type_name), m_core(std::move(core)) {}

    // Dereferences without a check, so the object must be built with a non-null core. The
    // reference is valid while this object holds its pointer.
    Core& core() const { return *m_core; }

  private:
    // Released by the virtual destructor when the last handle goes; the core value itself lives on
    // if another object shares it.
    std::shared_ptr<Core> m_core;
};

// Shares its name with the core class it wraps; the namespace `commit_tree` tells them apart. It
// answers for the commit's id and parents and creates queries.
class CommitTreeSession final : public CoreObject<commit_tree::CommitTreeSession> {
  public:
    explicit CommitTreeSession(std::shared_ptr<commit_tree::CommitTreeSession> core)
        : CoreObject("CommitTreeSession", std::move(core)) {}
};

// Does the reading for a commit tree and can be cancelled, while the session it came from has no
// cancel operation.
class CommitTreeQuery final : public CoreObject<commit_tree::CommitTreeQuery> {
  public:
    explicit CommitTreeQuery(std::shared_ptr<commit_tree::CommitTreeQuery> core)
        : CoreObject("CommitTreeQuery", std::move(core)) {}
};

class RevisionReadingQuery final : public CoreObject<revision_reading::RevisionReadingQuery> {
  public:
    explicit RevisionReadingQuery(std::shared_ptr<revision_reading::RevisionReadingQuery> core)
        : CoreObject("RevisionReadingQuery", std::move(core)) {}
};

// Holds the outcome of a comparison, such as the file list; diffs and blobs are read through a
// `RevisionComparisonQuery` made from it.
class RevisionComparison final : public CoreObject<revision_reading::RevisionComparison> {
  public:
    explicit RevisionComparison(std::shared_ptr<revision_reading::RevisionComparison> core)
        : CoreObject("RevisionComparison", std::move(core)) {}
};

class RevisionComparisonQuery final : public CoreObject<revision_reading::RevisionComparisonQuery> {
  public:
    explicit RevisionComparisonQuery(
        std::shared_ptr<revision_reading::RevisionComparisonQuery> core)
        : CoreObject("RevisionComparisonQuery", std::move(core)) {}
};

// Made by `line_history` on a `RevisionReadingQuery`; its pages are read through a
// `LineHistoryQuery`.
class LineHistorySession final : public CoreObject<revision_reading::LineHistorySession> {
  public:
    explicit LineHistorySession(std::shared_ptr<revision_reading::LineHistorySession> core)
        : CoreObject("LineHistorySession", std::move(core)) {}
};

class LineHistoryQuery final : public CoreObject<revision_reading::LineHistoryQuery> {
  public:
    explicit LineHistoryQuery(std::shared_ptr<revision_reading::LineHistoryQuery> core)
        : CoreObject("LineHistoryQuery", std::move(core)) {}
};

class RepositoryFileQuery final : public CoreObject<file_finder::RepositoryFileQuery> {
  public:
    explicit RepositoryFileQuery(std::shared_ptr<file_finder::RepositoryFileQuery> core)
        : CoreObject("RepositoryFileQuery", std::move(core)) {}
};

class FilePreviewQuery final : public CoreObject<file_preview::FilePreviewQuery> {
  public:
    explicit FilePreviewQuery(std::shared_ptr<file_preview::FilePreviewQuery> core)
        : CoreObject("FilePreviewQuery", std::move(core)) {}
};

// Made from a path alone, so unlike the file queries it needs no `RepositorySession`.
class ArchivePreviewQuery final : public CoreObject<archive_preview::ArchivePreviewQuery> {
  public:
    explicit ArchivePreviewQuery(std::shared_ptr<archive_preview::ArchivePreviewQuery> core)
        : CoreObject("ArchivePreviewQuery", std::move(core)) {}
};

class SubmoduleQuery final : public CoreObject<repository::submodule_management::SubmoduleQuery> {
  public:
    explicit SubmoduleQuery(std::shared_ptr<repository::submodule_management::SubmoduleQuery> core)
        : CoreObject("SubmoduleQuery", std::move(core)) {}
};

// Made by a `RepositoryBootstrapper`, before a repository is open.
class CloneBranchQuery final : public CoreObject<bootstrap::CloneBranchQuery> {
  public:
    explicit CloneBranchQuery(std::shared_ptr<bootstrap::CloneBranchQuery> core)
        : CoreObject("CloneBranchQuery", std::move(core)) {}
};

}  // namespace corvane::core::interface
