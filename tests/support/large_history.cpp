/*
 * Builds one large, repeatable git repository and hands the same cached copy to every caller. A
 * generator with a fixed seed steers a loop that plays out commits, branches and merges in memory
 * and writes them as a git fast-import stream, in which commits name their parents by mark. That
 * stream is fed to git in a partial folder, which is renamed into place once complete. An
 * exclusive file lock lets one process build while others wait and then find the finished copy.
 */
#include "support/large_history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/process.h"
#include "support/temp_repo.h"

namespace corvane::test {
namespace {

// Bump when the generated history changes, so that an old cached copy is not reused.
constexpr std::string_view fixture_name = "large-history-v2";
constexpr int target_commits = 20000;

// A 64-bit linear congruential generator with a fixed start state, so every run draws the same
// numbers. The order of calls is part of the result: one draw more or less changes the history
// generated after it.
class Random {
  public:
    std::uint32_t below(std::uint32_t bound) {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Takes the high 31 bits, because the low bits of such a generator repeat in short cycles.
        // The bound must not be 0.
        return static_cast<std::uint32_t>(m_state >> 33) % bound;
    }

  private:
    std::uint64_t m_state = 0x5eed;
};

struct Branch {
    std::string name;
    // 0 means no commit yet, as marks start at 1.
    int tip = 0;
};

class StreamWriter {
  public:
    std::string take() { return std::move(m_stream); }

    // One commit on `ref` touching `path`; returns its mark.
    int commit(const std::string& ref, const std::string& message, const std::string& path,
               const std::string& content, const std::vector<int>& parents,
               const std::string& removed = {}) {
        const int mark = ++m_marks;
        // Commits lie 60 seconds apart in mark order, so parents are older than their children:
        // mark 1 gets 1500000060, mark 20000 gets 1501200000.
        const std::string time = std::to_string(1500000000 + static_cast<std::int64_t>(mark) * 60);
        m_stream += "commit " + ref + "\nmark :" + std::to_string(mark) + "\n";
        m_stream += "author Ada Author <ada@corvane.invalid> " + time + " +0000\n";
        m_stream += "committer Cy Committer <cy@corvane.invalid> " + time + " +0000\n";
        // The size counts the bytes of the message alone; the newline after it is the optional one
        // that fast-import accepts after data.
        m_stream += "data " + std::to_string(message.size()) + "\n" + message + "\n";
        // Parents {5, 9, 12} become "from :5", "merge :9" and "merge :12", so the order of the
        // vector decides which one is the first parent.
        for (std::size_t index = 0; index < parents.size(); ++index) {
            m_stream += (index == 0 ? "from :" : "merge :") + std::to_string(parents[index]) + "\n";
        }
        if (!removed.empty()) {
            m_stream += "D " + removed + "\n";
        }
        m_stream += "M 100644 inline " + path + "\ndata " + std::to_string(content.size()) + "\n" +
                    content + "\n\n";
        return mark;
    }

    void reference(const std::string& ref, int mark) {
        m_stream += "reset " + ref + "\nfrom :" + std::to_string(mark) + "\n\n";
    }

    int count() const { return m_marks; }

  private:
    std::string m_stream;
    int m_marks = 0;
};

const std::vector<std::string> paths = {
    "src/core/main.cpp",     "src/core/Widget.h", "src/ui/widget.cpp",
    "src/ui/Alpha View.cpp", "docs/guide.md",     "docs/alpha-notes.md",
    "Lib/Alpha/index.js",    "lib/beta/index.js", "tests/main_test.cpp",
    "tests/ui/flow.txt",     "a*b.txt",           "README",
    "deep/a/b/c/d/leaf.txt", "scripts/build.sh",
};

// About 3 in 40 messages are awkward to parse: separator bytes, an empty message, or a body below
// the subject.
std::string subject_for(int number, Random& random) {
    switch (random.below(40)) {
        case 0:
            return "Separator \x1e record and \x1f unit in subject " + std::to_string(number);
        case 1:
            return "";
        case 2:
            return "Multi-line message " + std::to_string(number) + "\n\nBody line\nand more";
        default:
            return "Change number " + std::to_string(number);
    }
}

std::string generate_stream(const LargeHistory& history) {
    Random random;
    StreamWriter writer;
    std::vector<Branch> branches = {{"refs/heads/main", 0}};
    const auto content = [&](int seed) { return "revision " + std::to_string(seed) + "\n"; };
    const auto commit_on = [&](Branch& branch, std::vector<int> parents) {
        const std::string& path = paths[random.below(static_cast<std::uint32_t>(paths.size()))];
        if (parents.empty() && branch.tip != 0) {
            parents.push_back(branch.tip);
        }
        // The tenth commit can get "Change number 10" as its subject but has "revision 9" as
        // content, as count() is still 9 while the arguments are built. The content differs from
        // commit to commit, so each one really changes its file.
        branch.tip = writer.commit(branch.name, subject_for(writer.count() + 1, random), path,
                                   content(writer.count()), parents);
    };
    int topics = 0;
    bool renamed = false;
    // A round adds at most one commit and some add none, so the loop runs on the commit count and
    // stops at exactly 20000.
    while (writer.count() < target_commits) {
        Branch& main = branches.front();
        const std::uint32_t roll = random.below(100);
        // Gives null, without drawing a number, while main is the only branch. The pointer holds
        // only until branches changes.
        const auto pick_topic = [&]() -> Branch* {
            if (branches.size() < 2) {
                return nullptr;
            }
            return &branches[1 + random.below(static_cast<std::uint32_t>(branches.size() - 1))];
        };
        if (main.tip == 0 || roll < 25) {
            commit_on(main, {});
        } else if (roll < 32) {
            // The followed file lives on main only, so that its history stays simple to state.
            const bool rename_now = !renamed && writer.count() > target_commits / 2;
            const std::string& path =
                renamed ? history.renamed_to.string() : history.renamed_from.string();
            // In the first such round with more than 10000 commits, one commit deletes the old
            // name and adds the new one. Three of the four content lines stay the same, which lets
            // git detect the rename.
            const std::string target = rename_now ? history.renamed_to.string() : path;
            main.tip = writer.commit(main.name, "Notes " + std::to_string(writer.count()), target,
                                     "notes\nshared\nlines\n" + content(writer.count()), {main.tip},
                                     rename_now ? path : std::string());
            renamed = renamed || rename_now;
        } else if (roll < 40 && branches.size() < 9) {
            Branch topic{"refs/heads/topic-" + std::to_string(++topics), 0};
            Branch& start = branches[random.below(static_cast<std::uint32_t>(branches.size()))];
            commit_on(topic, {start.tip});
            // push_back can move the elements, so it comes after the last use of start and main in
            // this round.
            branches.push_back(topic);
        } else if (roll < 75) {
            // Rolls 32 to 39 also end up here once there are nine branches.
            if (Branch* topic = pick_topic()) {
                commit_on(*topic, {});
            }
        } else if (roll < 88) {
            Branch* topic = pick_topic();
            if (topic) {
                main.tip = writer.commit(main.name, "Merge " + topic->name, "merges.txt",
                                         content(writer.count()), {main.tip, topic->tip});
                // About half of the merged topics are dropped and get no further commits. The ref
                // is written before the erase, which would leave topic pointing at another element
                // or past the end.
                if (random.below(2) == 0) {
                    writer.reference(topic->name, topic->tip);
                    branches.erase(branches.begin() + (topic - branches.data()));
                }
            }
        } else if (roll < 93) {
            Branch* into = pick_topic();
            Branch* from = pick_topic();
            // Both picks can be the same topic, which cannot be merged into itself; the round then
            // adds nothing.
            if (into && from && into != from) {
                into->tip = writer.commit(into->name, "Merge " + from->name + " into topic",
                                          "topic-merges.txt", content(writer.count()),
                                          {into->tip, from->tip});
            }
        } else if (roll < 95) {
            Branch* first = pick_topic();
            Branch* second = pick_topic();
            if (first && second && first != second) {
                main.tip =
                    writer.commit(main.name, "Octopus merge", "merges.txt", content(writer.count()),
                                  {main.tip, first->tip, second->tip});
            }
        } else if (roll < 96) {
            // The explicit length of 9 keeps the leading zero byte, at which a plain C string
            // would end.
            main.tip =
                writer.commit(main.name, "Binary change", "assets/blob.bin",
                              std::string("\0\1\2binary", 9) + content(writer.count()), {main.tip});
        } else if (Branch* topic = pick_topic(); topic && roll < 97) {
            writer.reference("refs/tags/v" + std::to_string(writer.count()), topic->tip);
        } else {
            // Takes rolls 97 to 99, and also 96 while there is no topic to tag.
            commit_on(main, {});
        }
    }
    for (const Branch& branch : branches) {
        writer.reference(branch.name, branch.tip);
    }
    return writer.take();
}

// Copies left by a build that was killed: only the lock holder calls this, so no partial copy
// is still being written.
void remove_partial_copies(const std::filesystem::path& folder) {
    const std::string prefix = std::string(fixture_name) + ".partial-";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            std::filesystem::remove_all(entry.path());
        }
    }
}

LargeHistory build(const std::filesystem::path& folder) {
    LargeHistory history;
    history.path = folder / fixture_name;
    history.renamed_from = "notes/old-name.txt";
    history.renamed_to = "notes/new-name.txt";
    std::filesystem::create_directories(folder);
    // flock waits here while another process builds. O_CLOEXEC keeps the git child processes from
    // inheriting the descriptor, and with it the lock.
    const int lock =
        ::open((folder / "large-history.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        throw std::system_error(errno, std::generic_category(), "large history lock");
    }
    remove_partial_copies(folder);
    // HEAD appears under the final name only through the rename below, so finding it means that
    // the copy is complete.
    if (!std::filesystem::exists(history.path / "HEAD")) {
        const std::filesystem::path partial =
            folder / (std::string(fixture_name) + ".partial-" + std::to_string(::getpid()));
        std::filesystem::remove_all(partial);
        std::filesystem::create_directories(partial);
        git(partial, {"init", "--quiet", "--bare", "--initial-branch=main"});
        // fast-import grows and shrinks its heap in small steps; on a loaded machine those
        // thousands of brk calls cost minutes. A high trim threshold and top pad avoid them.
        ProcessOptions options;
        options.cwd = partial;
        options.input = generate_stream(history);
        options.env = {{"GLIBC_TUNABLES",
                        "glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=268435456"}};
        const ProcessResult imported = run_process({"git", "fast-import", "--quiet"}, options);
        if (imported.exit_code != 0) {
            throw std::runtime_error("git fast-import failed: " + imported.err);
        }
        // Written here, as a session's own write would write it: otherwise the first test whose
        // first page is slow writes it into the shared copy while other tests copy the folder,
        // and a copy taken then carries that write's maintenance lock, so its own write skips.
        git(partial, {"commit-graph", "write", "--reachable", "--split", "--no-progress"});
        std::filesystem::rename(partial, history.path);
    }
    ::close(lock);
    return history;
}

}  // namespace

const LargeHistory& large_history() {
    // Initialised once per process, on the first call; other threads that call meanwhile wait for
    // it.
    static const LargeHistory history =
        build(std::filesystem::path(CORVANE_TEST_BINARY_DIR) / "fixtures");
    return history;
}

}  // namespace corvane::test
