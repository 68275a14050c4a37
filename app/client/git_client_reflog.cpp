#include "client/git_client.h"
#include "client/read_back.h"

namespace corvane::client {

QCoro::Task<bindings::ReflogState> GitClient::reflogState(std::uint32_t limit) {
    Session session = requireSession();
    return runOn(*m_workers, [session, limit] { return session->reflogState(limit); });
}

QCoro::Task<std::vector<bindings::ReflogEntry>> GitClient::reflogEntries(std::uint32_t limit,
                                                                         bool allReferences) {
    Session session = requireSession();
    return runOn(*m_workers, [session, limit, allReferences] {
        return session->reflogEntries(limit, allReferences);
    });
}

namespace {

bool headBranchIsAt(bindings::RepositorySession& session, const std::string& oid) {
    try {
        for (const bindings::BranchInfo& branch : session.localBranches()) {
            if (branch.isHead) {
                return branch.oid == oid;
            }
        }
    } catch (...) {
    }
    return false;
}

// Once HEAD moved, the move stands: a failed read of the state after it, also the one the core
// makes itself, is reported as such and never as a move that did not happen.
AfterMutation<ReflogMutationResult> moveHead(bindings::RepositorySession& session, bool undo,
                                             const std::string& expectedCurrentOid,
                                             const std::string& targetOid) {
    std::optional<bindings::ReflogState> state;
    try {
        state = undo ? session.undoHead(expectedCurrentOid, targetOid)
                     : session.redoHead(expectedCurrentOid, targetOid);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (expectedCurrentOid != targetOid && headBranchIsAt(session, targetOid)) {
            return {std::nullopt, userFacingErrorMessage(error)};
        }
        throw;
    }
    return readBack([&] {
        bindings::StatusSnapshot snapshot = session.status();
        std::vector<bindings::BranchInfo> branches = session.localBranches();
        return ReflogMutationResult{std::move(snapshot), std::move(branches), std::move(*state)};
    });
}

}  // namespace

QCoro::Task<AfterMutation<ReflogMutationResult>> GitClient::undoHead(std::string expectedCurrentOid,
                                                                     std::string targetOid) {
    Session session = requireSession();
    return runOn(*m_workers, [session, expectedCurrentOid = std::move(expectedCurrentOid),
                              targetOid = std::move(targetOid)] {
        return moveHead(*session, true, expectedCurrentOid, targetOid);
    });
}

QCoro::Task<AfterMutation<ReflogMutationResult>> GitClient::redoHead(std::string expectedCurrentOid,
                                                                     std::string targetOid) {
    Session session = requireSession();
    return runOn(*m_workers, [session, expectedCurrentOid = std::move(expectedCurrentOid),
                              targetOid = std::move(targetOid)] {
        return moveHead(*session, false, expectedCurrentOid, targetOid);
    });
}

}  // namespace corvane::client
