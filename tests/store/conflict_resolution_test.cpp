#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "store/store_testing.h"

namespace corvane::store {
namespace {

using testing::StoreFixture;
using text::LocalizedText;

std::vector<std::uint8_t> contentBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A merge of "theirs" into main that stops with every named file conflicted.
void mergeWithConflicts(const test::TempRepo& repo, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        repo.write(file, "base\n");
    }
    repo.commit_all("base");
    repo.create_branch("theirs");
    repo.checkout("theirs");
    for (const std::string& file : files) {
        repo.write(file, "theirs " + file + "\n");
    }
    repo.commit_all("their side");
    repo.checkout("main");
    for (const std::string& file : files) {
        repo.write(file, "ours " + file + "\n");
    }
    repo.commit_all("our side");
    ASSERT_FALSE(repo.merge("theirs"));
}

// A rebase of two commits onto main that stops on the first; the second conflicts too.
void rebaseWithTwoConflicts(const test::TempRepo& repo) {
    repo.commit_file("a.txt", "base\n", "base");
    repo.create_branch("topic");
    repo.commit_file("a.txt", "main\n", "main side");
    repo.checkout("topic");
    repo.commit_file("a.txt", "topic one\n", "topic one");
    repo.commit_file("a.txt", "topic two\n", "topic two");
    ASSERT_NE(repo.git_result({"rebase", "main"}).exit_code, 0);
}

std::optional<bindings::ConflictFile> conflictNamed(const RepositoryStore& store,
                                                    const std::string& path) {
    if (!store.operationState()) {
        return std::nullopt;
    }
    for (const bindings::ConflictFile& file : store.operationState()->conflicts) {
        if (file.displayPath == path) {
            return file;
        }
    }
    return std::nullopt;
}

struct ConflictedStore {
    explicit ConflictedStore(const test::TempRepo& repo) : store(fixture.makeStore()) {
        EXPECT_TRUE(testing::openAndSettle(*store, repo.path()));
    }
    bool settled() const { return testing::settled(*store); }
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store;
};

TEST(ConflictResolution, OursTheirsAndAnEditedSaveThenContinue) {
    test::TempRepo repo;
    mergeWithConflicts(repo, {"a.txt", "b.txt", "c.txt"});
    ConflictedStore tab(repo);
    RepositoryStore& store = *tab.store;
    ASSERT_TRUE(store.operationState().has_value());
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::conflicts);
    ASSERT_EQ(store.operationState()->conflicts.size(), 3u);
    EXPECT_FALSE(store.canContinueOperation());
    store.continueOperation();
    EXPECT_FALSE(store.isMutating());

    store.resolveConflict(*conflictNamed(store, "a.txt"), bindings::ConflictResolution::ours);
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::statusResolvingConflict(QStringLiteral("a.txt")));
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_EQ(repo.read("a.txt"), "ours a.txt\n");
    EXPECT_FALSE(conflictNamed(store, "a.txt"));
    // Still an operation in progress: the conflicts page stays.
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::conflicts);

    store.resolveConflict(*conflictNamed(store, "b.txt"), bindings::ConflictResolution::theirs);
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_EQ(repo.read("b.txt"), "theirs b.txt\n");

    // The editor opens only on a file that is still conflicted.
    store.presentConflictEditor(bindings::ConflictFile{contentBytes("b.txt"), "b.txt",
                                                       bindings::ConflictKind::bothModified});
    EXPECT_FALSE(store.conflictEditorRequest().has_value());
    store.presentConflictEditor(*conflictNamed(store, "c.txt"));
    ASSERT_TRUE(store.conflictEditorRequest().has_value());
    ASSERT_TRUE(test::waitFor([&] { return !store.isLoadingConflictDocument(); }));
    ASSERT_TRUE(store.conflictDocument().has_value()) << store.conflictEditorError()->toStdString();
    EXPECT_EQ(store.conflictResultDraft(),
              QString::fromStdString(*store.conflictDocument()->result));
    EXPECT_TRUE(store.conflictResultDraft().contains(QStringLiteral("<<<<<<<")));
    EXPECT_FALSE(store.hasUnsavedConflictResult());
    store.useTheirsForConflictResult();
    EXPECT_EQ(store.conflictResultDraft(), QStringLiteral("theirs c.txt\n"));
    store.assignConflictResultDraft(QStringLiteral("ours and theirs c.txt\n"));
    EXPECT_TRUE(store.hasUnsavedConflictResult());
    ASSERT_TRUE(store.canSaveConflictResult());
    store.saveConflictResult();
    EXPECT_TRUE(store.isMutating());
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_EQ(repo.read("c.txt"), "ours and theirs c.txt\n");
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::statusResolvedConflict(QStringLiteral("c.txt")));
    // The last conflicted file is saved: the editor closes.
    EXPECT_FALSE(store.conflictEditorRequest().has_value());
    ASSERT_TRUE(store.operationState().has_value());
    EXPECT_TRUE(store.operationState()->conflicts.empty());

    ASSERT_TRUE(store.canContinueOperation());
    store.continueOperation();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_FALSE(store.operationState().has_value());
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::fileStatus);
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::statusContinuedOperation(bindings::OperationKind::merge));
    EXPECT_EQ(repo.git({"rev-list", "--parents", "-1", "HEAD"}).size(), 3 * 41u);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(ConflictResolution, ASavedFileMovesTheEditorToTheNextConflict) {
    test::TempRepo repo;
    mergeWithConflicts(repo, {"a.txt", "b.txt"});
    ConflictedStore tab(repo);
    RepositoryStore& store = *tab.store;
    store.presentConflictEditor(*conflictNamed(store, "a.txt"));
    ASSERT_TRUE(test::waitFor([&] { return store.conflictDocument().has_value(); }));
    EXPECT_TRUE(store.canSelectNextConflict());
    EXPECT_FALSE(store.canSelectPreviousConflict());
    store.useOursForConflictResult();
    // An unsaved edit keeps the user on this file.
    EXPECT_FALSE(store.canSelectNextConflict());
    const QString firstRequest = store.conflictEditorRequest()->id;
    store.saveConflictResult();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled() && store.conflictDocument(); }));
    EXPECT_EQ(repo.read("a.txt"), "ours a.txt\n");
    ASSERT_TRUE(store.conflictEditorRequest().has_value());
    EXPECT_NE(store.conflictEditorRequest()->id, firstRequest);
    EXPECT_EQ(store.conflictEditorRequest()->conflict.displayPath, "b.txt");
    EXPECT_EQ(store.conflictDocument()->displayPath, "b.txt");
    // A resolution outside any operation does nothing.
    store.dismissConflictEditor();
    repo.git({"merge", "--abort"});
    store.requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return tab.settled() && !store.operationState(); }));
    store.resolveConflict(bindings::ConflictFile{contentBytes("b.txt"), "b.txt",
                                                 bindings::ConflictKind::bothModified},
                          bindings::ConflictResolution::theirs);
    EXPECT_FALSE(store.isMutating());
}

// Random resolutions of a merge's conflicts, compared with what each choice must leave: the
// committed merge holds exactly the chosen content of every file.
TEST(ConflictResolution, RandomResolutionsMatchTheModel) {
    for (const unsigned seed : {11u, 29u, 47u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        test::TempRepo repo;
        std::vector<std::string> files;
        for (int index = 0; index < 4; ++index) {
            files.push_back("file" + std::to_string(index) + ".txt");
        }
        mergeWithConflicts(repo, files);
        ConflictedStore tab(repo);
        RepositoryStore& store = *tab.store;
        std::map<std::string, std::string> expected;
        while (store.operationState() && !store.operationState()->conflicts.empty()) {
            const auto& conflicts = store.operationState()->conflicts;
            const bindings::ConflictFile file = conflicts[random() % conflicts.size()];
            const std::string& path = file.displayPath;
            switch (random() % 4) {
                case 0:
                    store.resolveConflict(file, bindings::ConflictResolution::ours);
                    expected[path] = "ours " + path + "\n";
                    break;
                case 1:
                    store.resolveConflict(file, bindings::ConflictResolution::theirs);
                    expected[path] = "theirs " + path + "\n";
                    break;
                case 2:
                    // Marked resolved as it stands, markers and all, once the question about
                    // the markers is answered.
                    expected[path] = repo.read(path);
                    store.resolveConflict(file, bindings::ConflictResolution::markResolved);
                    ASSERT_TRUE(test::waitFor(
                        [&] { return tab.settled() && store.conflictResolutionConfirmation(); }));
                    store.confirmConflictResolution();
                    break;
                default: {
                    store.presentConflictEditor(file);
                    ASSERT_TRUE(
                        test::waitFor([&] { return store.conflictDocument().has_value(); }));
                    const std::string edited =
                        "edited " + path + " " + std::to_string(random() % 1000) + "\n";
                    store.assignConflictResultDraft(QString::fromStdString(edited));
                    store.saveConflictResult();
                    expected[path] = edited;
                    break;
                }
            }
            ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
            ASSERT_FALSE(store.presentedError().has_value())
                << store.presentedError()->toStdString();
            EXPECT_EQ(repo.read(path), expected[path]);
            store.dismissConflictEditor();
        }
        ASSERT_EQ(expected.size(), files.size());
        ASSERT_TRUE(store.canContinueOperation());
        store.continueOperation();
        ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
        EXPECT_FALSE(store.operationState().has_value());
        for (const auto& [path, content] : expected) {
            EXPECT_EQ(repo.git({"show", "HEAD:" + path}), content) << path;
        }
        EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    }
}

// The user chose a side for what the editor showed; a file edited since then is not replaced.
TEST(ConflictResolution, AFileChangedSinceTheEditorLoadedItIsNotResolved) {
    test::TempRepo repo;
    mergeWithConflicts(repo, {"a.txt"});
    ConflictedStore tab(repo);
    RepositoryStore& store = *tab.store;
    store.presentConflictEditor(*conflictNamed(store, "a.txt"));
    ASSERT_TRUE(test::waitFor([&] { return store.conflictDocument().has_value(); }));
    repo.write("a.txt", "edited meanwhile\n");
    store.resolveConflict(*conflictNamed(store, "a.txt"), bindings::ConflictResolution::theirs);
    // The edit is asked about; answered, the core still refuses a file the editor did not show.
    ASSERT_TRUE(
        test::waitFor([&] { return tab.settled() && store.conflictResolutionConfirmation(); }));
    store.confirmConflictResolution();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_EQ(repo.read("a.txt"), "edited meanwhile\n");
    EXPECT_TRUE(store.presentedError().has_value());
    ASSERT_TRUE(conflictNamed(store, "a.txt").has_value());
    EXPECT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "a.txt\n");
}

// A whole version replaces the file only unasked while the file is what git wrote: edited
// after the conflict, the user is asked first, and Cancel leaves every byte as it was.
TEST(ConflictResolution, AcceptingAVersionOverEditsAsksFirst) {
    test::TempRepo repo;
    mergeWithConflicts(repo, {"a.txt", "b.txt", "c.txt"});
    const std::string edited = repo.read("a.txt") + "my own line\r\n";
    repo.write("a.txt", edited);
    repo.write("c.txt", "hand merged c.txt\n");
    ConflictedStore tab(repo);
    RepositoryStore& store = *tab.store;

    for (const auto resolution :
         {bindings::ConflictResolution::ours, bindings::ConflictResolution::theirs,
          bindings::ConflictResolution::both}) {
        store.resolveConflict(*conflictNamed(store, "a.txt"), resolution);
        ASSERT_TRUE(
            test::waitFor([&] { return tab.settled() && store.conflictResolutionConfirmation(); }));
        EXPECT_EQ(store.conflictResolutionConfirmation()->resolution, resolution);
        EXPECT_EQ(store.conflictResolutionConfirmation()->conflict.displayPath, "a.txt");
        EXPECT_EQ(store.statusMessage(), LocalizedText::conflictEditedSinceWritten());
        store.dismissConflictResolutionConfirmation();
        EXPECT_EQ(repo.read("a.txt"), edited);
        ASSERT_TRUE(conflictNamed(store, "a.txt").has_value());
    }

    // Untouched since git wrote it, the file is resolved without a question.
    store.resolveConflict(*conflictNamed(store, "b.txt"), bindings::ConflictResolution::theirs);
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_FALSE(store.conflictResolutionConfirmation().has_value());
    EXPECT_EQ(repo.read("b.txt"), "theirs b.txt\n");

    // Answered, the edits go; a file edited again after the question is refused.
    store.resolveConflict(*conflictNamed(store, "c.txt"), bindings::ConflictResolution::ours);
    ASSERT_TRUE(
        test::waitFor([&] { return tab.settled() && store.conflictResolutionConfirmation(); }));
    repo.write("c.txt", "hand merged again\n");
    store.confirmConflictResolution();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_TRUE(store.presentedError().has_value());
    store.assignPresentedError(std::nullopt);
    EXPECT_EQ(repo.read("c.txt"), "hand merged again\n");
    ASSERT_TRUE(conflictNamed(store, "c.txt").has_value());

    store.resolveConflict(*conflictNamed(store, "a.txt"), bindings::ConflictResolution::ours);
    ASSERT_TRUE(
        test::waitFor([&] { return tab.settled() && store.conflictResolutionConfirmation(); }));
    store.confirmConflictResolution();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_FALSE(store.presentedError().has_value());
    EXPECT_EQ(repo.read("a.txt"), "ours a.txt\n");
    EXPECT_FALSE(conflictNamed(store, "a.txt").has_value());
}

// Mark Resolved asks while a conflict marker line remains, by git's rule: exactly the marker
// size of one marker character, then a space or the end of the line.
TEST(ConflictResolution, MarkResolvedAsksWhileMarkersRemain) {
    struct Case {
        std::string content;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"resolved\n", false},         {"content\n========\nmore\n", false}, {"<<<<<<<x\n", false},
        {"a\n=======\nb\n", true},     {"<<<<<<< HEAD\nours\n", true},       {"a\n>>>>>>>", true},
        {"a\n||||||| base\r\n", true},
    };
    std::vector<std::string> files;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        files.push_back("f" + std::to_string(index) + ".txt");
    }
    test::TempRepo repo;
    mergeWithConflicts(repo, files);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        repo.write(files[index], cases[index].content);
    }
    ConflictedStore tab(repo);
    RepositoryStore& store = *tab.store;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].content);
        store.resolveConflict(*conflictNamed(store, files[index]),
                              bindings::ConflictResolution::markResolved);
        ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
        EXPECT_EQ(store.conflictResolutionConfirmation().has_value(), cases[index].asks);
        if (store.conflictResolutionConfirmation()) {
            EXPECT_TRUE(conflictNamed(store, files[index]).has_value());
            store.confirmConflictResolution();
            ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
        }
        EXPECT_FALSE(conflictNamed(store, files[index]).has_value());
        EXPECT_EQ(repo.read(files[index]), cases[index].content);
    }

    // The marker size follows the path's attribute.
    test::TempRepo sized;
    sized.write(".gitattributes", "*.txt conflict-marker-size=10\n");
    mergeWithConflicts(sized, {"g.txt", "h.txt"});
    EXPECT_NE(sized.read("g.txt").find("<<<<<<<<<< "), std::string::npos);
    sized.write("h.txt", "a\n=======\nb\n");
    ConflictedStore sizedTab(sized);
    RepositoryStore& sizedStore = *sizedTab.store;
    sizedStore.resolveConflict(*conflictNamed(sizedStore, "h.txt"),
                               bindings::ConflictResolution::markResolved);
    ASSERT_TRUE(test::waitFor([&] { return sizedTab.settled(); }));
    EXPECT_FALSE(sizedStore.conflictResolutionConfirmation().has_value());
    sizedStore.resolveConflict(*conflictNamed(sizedStore, "g.txt"),
                               bindings::ConflictResolution::markResolved);
    ASSERT_TRUE(test::waitFor([&] { return sizedTab.settled(); }));
    EXPECT_TRUE(sizedStore.conflictResolutionConfirmation().has_value());
    // Git's own conflict with markers of that size counts as written: a side is taken unasked.
    sizedStore.dismissConflictResolutionConfirmation();
    sizedStore.resolveConflict(*conflictNamed(sizedStore, "g.txt"),
                               bindings::ConflictResolution::theirs);
    ASSERT_TRUE(test::waitFor([&] { return sizedTab.settled(); }));
    EXPECT_FALSE(sizedStore.conflictResolutionConfirmation().has_value());
    EXPECT_EQ(sized.read("g.txt"), "theirs g.txt\n");
}

TEST(ConflictResolution, ASaveEndingAfterTheEditorClosedIsDroppedAndEndsTheMutation) {
    test::TempRepo repo;
    mergeWithConflicts(repo, {"a.txt", "b.txt"});
    ConflictedStore tab(repo);
    RepositoryStore& store = *tab.store;
    store.presentConflictEditor(*conflictNamed(store, "a.txt"));
    ASSERT_TRUE(test::waitFor([&] { return store.conflictDocument().has_value(); }));
    store.assignConflictResultDraft(QStringLiteral("kept\n"));
    store.saveConflictResult();
    store.dismissConflictEditor();
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    // git wrote the file; the closed editor does not open on the next conflict.
    EXPECT_EQ(repo.read("a.txt"), "kept\n");
    EXPECT_FALSE(store.conflictEditorRequest().has_value());
    EXPECT_FALSE(store.isSavingConflictResult());
}

// A git whose status reads fail once an "add" has run: the edit is made and the read after it,
// which also gives the operation in progress, fails.
class ConflictStatusFailsAfterAdd {
  public:
    ConflictStatusFailsAfterAdd() {
        const std::string added = (m_tools.path() / "added").string();
        test::write_file(m_script,
                         "#!/bin/sh\nfor a in \"$@\"; do\n"
                         "  [ \"$a\" = add ] && touch '" +
                             added +
                             "'\n"
                             "  if [ \"$a\" = status ] && [ -e '" +
                             added +
                             "' ]; then\n"
                             "    echo 'fatal: status read refused' >&2; exit 128\n"
                             "  fi\ndone\nexec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
    }
    std::string path() const { return m_script.string(); }

  private:
    test::TempDir m_tools{"corvane-failing-git"};
    std::filesystem::path m_script = m_tools.path() / "git";
};

// Nothing is known of the merge when the read after an edit fails: the merge is still shown,
// with its conflicts page and the editor the user has open.
TEST(ConflictResolution, AFailedReadAfterAnEditKeepsTheConflictsPageAndTheEditor) {
    ConflictStatusFailsAfterAdd git;
    test::TempRepo repo;
    mergeWithConflicts(repo, {"a.txt", "b.txt"});
    repo.write("notes.txt", "notes\n");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(options);
    ASSERT_TRUE(testing::openAndSettle(*store, repo.path()));
    ASSERT_EQ(store->workspaceSection(), WorkspaceSection::conflicts);
    store->presentConflictEditor(*conflictNamed(*store, "a.txt"));
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingConflictDocument(); }));
    ASSERT_TRUE(store->conflictDocument().has_value());
    const bindings::OperationState merging = *store->operationState();

    std::vector<ChangeListItem> notes;
    for (const ChangeListItem& item : store->changeItems().unstaged) {
        if (item.change->displayPath == "notes.txt") {
            notes.push_back(item);
        }
    }
    ASSERT_EQ(notes.size(), 1u);
    store->stageChangeItems(notes);
    ASSERT_TRUE(test::waitFor([&] { return testing::settled(*store); }));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "--", "notes.txt"}), "notes.txt\n");
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_TRUE(store->presentedError()->contains(u"status read refused"));
    ASSERT_TRUE(store->operationState().has_value());
    EXPECT_EQ(*store->operationState(), merging);
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::conflicts);
    ASSERT_TRUE(store->conflictEditorRequest().has_value());
    EXPECT_EQ(store->conflictEditorRequest()->conflict.displayPath, "a.txt");
}

TEST(OperationInProgress, ARebaseIsSkippedThenAbortedAfterConfirmation) {
    test::TempRepo repo;
    rebaseWithTwoConflicts(repo);
    const std::string topicTip = repo.rev_parse("topic");
    ConflictedStore tab(repo);
    RepositoryStore& store = *tab.store;
    ASSERT_TRUE(store.operationState().has_value());
    ASSERT_EQ(store.operationState()->kind, bindings::OperationKind::rebase);
    ASSERT_FALSE(store.operationState()->conflicts.empty());

    // Skipping needs no resolved conflicts; the next commit stops again.
    store.skipOperation();
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::statusSkippingOperation(bindings::OperationKind::rebase));
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    ASSERT_TRUE(store.operationState().has_value());
    EXPECT_FALSE(store.operationState()->conflicts.empty());
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::conflicts);
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::operationRequiresAttention(bindings::OperationKind::rebase));

    // Aborting takes two steps; the first changes nothing in the repository.
    store.requestOperationAbort();
    EXPECT_TRUE(store.isOperationAbortConfirmationPresented());
    EXPECT_FALSE(store.isMutating());
    store.confirmOperationAbort();
    EXPECT_FALSE(store.isOperationAbortConfirmationPresented());
    ASSERT_TRUE(test::waitFor([&] { return tab.settled(); }));
    EXPECT_FALSE(store.operationState().has_value());
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::fileStatus);
    EXPECT_EQ(store.statusMessage(),
              LocalizedText::statusAbortedOperation(bindings::OperationKind::rebase));
    EXPECT_EQ(repo.head(), topicTip);
    EXPECT_EQ(repo.read("a.txt"), "topic two\n");
}

TEST(OperationInProgress, AnAbortConfirmedAfterTheRebaseEndedElsewhereDoesNothing) {
    test::TempRepo repo;
    rebaseWithTwoConflicts(repo);
    ConflictedStore tab(repo);
    RepositoryStore& store = *tab.store;
    store.requestOperationAbort();
    ASSERT_TRUE(store.isOperationAbortConfirmationPresented());
    repo.git({"rebase", "--abort"});
    store.requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return tab.settled() && !store.operationState(); }));
    const QString status = store.statusMessage();
    store.confirmOperationAbort();
    EXPECT_FALSE(store.isMutating());
    EXPECT_TRUE(store.isOperationAbortConfirmationPresented());
    EXPECT_EQ(store.statusMessage(), status);
}

}  // namespace
}  // namespace corvane::store
