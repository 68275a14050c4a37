/*
 * Moves HEAD back and forth through the reflog and lists its entries, with the repository work
 * handed to m_workers. Undo and redo share one path: the session moves HEAD and returns the new
 * reflog state, then afterHeadMove adds a fresh status and branch list in the same job. The reads
 * take the session at the moment of the call, so later changes to the client's current session do
 * not redirect them.
 */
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
    return runOn(*m_workers,
                 [session, limit, allReferences] { return session->reflogEntries(limit, allReferences); });
}

namespace {

// Once HEAD moved, the move stands: a failed read of the state after it is reported as such.
AfterMutation<ReflogMutationResult> afterHeadMove(bindings::RepositorySession& session,
                                                  bindings::ReflogState state) {
    return readBack([&] {
        bindings::StatusSnapshot snapshot = session.status();
        std::vector<bindings::BranchInfo> branches = session.localBranches();
        return ReflogMutationResult{std::move(snapshot), std::move(branches), std::move(state)};
    });
}

}  // namespace

QCoro::Task<AfterMutation<ReflogMutationResult>> GitClient::undoHead(std::string expectedCurrentOid,
                                                                     std::string targetOid) {
    Session session = requireSession();
    return runOn(*m_workers, [session, expectedCurrentOid = std::move(expectedCurrentOid),
                              targetOid = std::move(targetOid)] {
        // The argument is evaluated first, so HEAD has moved before afterHeadMove starts reading.
        // If undoHead throws, readBack is not reached and the task fails as a plain error, not as
        // a move with a failed refresh.
        return afterHeadMove(*session, session->undoHead(expectedCurrentOid, targetOid));
    });
}

QCoro::Task<AfterMutation<ReflogMutationResult>> GitClient::redoHead(std::string expectedCurrentOid,
                                                                     std::string targetOid) {
    Session session = requireSession();
    return runOn(*m_workers, [session, expectedCurrentOid = std::move(expectedCurrentOid),
                              targetOid = std::move(targetOid)] {
        return afterHeadMove(*session, session->redoHead(expectedCurrentOid, targetOid));
    });
}

}  // namespace corvane::client
