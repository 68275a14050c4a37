#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <sstream>
#include <string>
#include <vector>

#include "store/store_testing.h"
#include "support/temp_repo.h"

namespace corvane::store::testing {

// One commit of a history written through git fast-import.
struct ImportedCommit {
    std::string branch = "main";
    std::string author = "Ann";
    std::string email = "ann@example.com";
    std::int64_t time = 1700000000;
    std::string subject;
    std::string path = "file.txt";
    std::string content;
    // Marks (1-based positions in the list) of the parents; empty: the branch's previous commit.
    std::vector<int> parents;
    // Deletes `path` instead of writing it.
    bool deletes = false;
};

// Writes the commits into the repository in one fast-import run and checks out main.
inline void importHistory(const test::TempRepo& repo, const std::vector<ImportedCommit>& commits) {
    std::ostringstream stream;
    for (std::size_t index = 0; index < commits.size(); ++index) {
        const ImportedCommit& commit = commits[index];
        stream << "commit refs/heads/" << commit.branch << "\nmark :" << index + 1 << "\n";
        stream << "author " << commit.author << " <" << commit.email << "> " << commit.time
               << " +0000\n";
        stream << "committer " << commit.author << " <" << commit.email << "> " << commit.time
               << " +0000\n";
        stream << "data " << commit.subject.size() << "\n" << commit.subject << "\n";
        for (std::size_t parent = 0; parent < commit.parents.size(); ++parent) {
            stream << (parent == 0 ? "from :" : "merge :") << commit.parents[parent] << "\n";
        }
        if (commit.deletes) {
            stream << "D " << commit.path << "\n";
        } else {
            stream << "M 100644 inline " << commit.path << "\ndata " << commit.content.size()
                   << "\n"
                   << commit.content << "\n";
        }
        stream << "\n";
    }
    repo.git({"fast-import", "--quiet", "--force"}, stream.str());
    repo.git({"reset", "--hard", "-q", "main"});
}

// A linear history of `count` commits on main, each changing file.txt.
inline std::vector<ImportedCommit> linearHistory(int count) {
    std::vector<ImportedCommit> commits;
    for (int index = 0; index < count; ++index) {
        ImportedCommit commit;
        commit.time += index * 60;
        commit.subject = "change " + std::to_string(index);
        commit.content = std::to_string(index) + "\n";
        if (index > 0) {
            commit.parents = {index};
        }
        commits.push_back(commit);
    }
    return commits;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

template <class Commits>
inline std::vector<std::string> oidsOf(const Commits& commits) {
    std::vector<std::string> oids;
    oids.reserve(commits.size());
    for (const bindings::CommitSummary& commit : commits) {
        oids.push_back(commit.oid);
    }
    return oids;
}

inline bool historySettled(const RepositoryStore& store) {
    return settled(store) && !store.isLoadingHistory();
}

// Shows the history section and loads pages until the core has no more.
inline bool loadWholeHistory(RepositoryStore& store) {
    store.assignWorkspaceSection(WorkspaceSection::history);
    store.loadHistoryPage(true, true, false);
    if (!test::waitFor([&] { return historySettled(store); })) {
        return false;
    }
    while (store.hasMoreHistory() && !store.historyError()) {
        store.loadHistoryPage(false, false, false);
        if (!test::waitFor([&] { return historySettled(store); })) {
            return false;
        }
    }
    return !store.historyError().has_value();
}

// The entries the tab's session logged after the entry `afterId`, read off the main thread. A
// run is logged when it ends.
inline std::vector<bindings::GitCommandLogEntry> commandLogSince(RepositoryStore& store,
                                                                 std::uint64_t afterId) {
    std::shared_ptr<bindings::RepositorySession> session = store.gitClient().openSession();
    std::vector<bindings::GitCommandLogEntry> log =
        QtConcurrent::run([session] { return session->commandLog(); }).result();
    std::erase_if(
        log, [afterId](const bindings::GitCommandLogEntry& entry) { return entry.id <= afterId; });
    return log;
}

// The commands the session logged after the entry `afterId`, as git was given them.
inline std::vector<std::string> commandsSince(RepositoryStore& store, std::uint64_t afterId) {
    std::vector<std::string> commands;
    for (const bindings::GitCommandLogEntry& entry : commandLogSince(store, afterId)) {
        commands.push_back(entry.displayCommand);
    }
    return commands;
}

inline std::uint64_t lastCommandId(RepositoryStore& store) {
    std::shared_ptr<bindings::RepositorySession> session = store.gitClient().openSession();
    const std::vector<bindings::GitCommandLogEntry> log =
        QtConcurrent::run([session] { return session->commandLog(); }).result();
    return log.empty() ? 0 : log.back().id;
}

}  // namespace corvane::store::testing
