// The application's view of a repository through the bindings against the core's own calls on
// the same repository, on seeded random repositories: the status, every page of the history and
// of each file's history, and each file's blame must be the same answers, compared byte for
// byte once both are in the interface's encoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "interface/codec.h"
#include "interface/core_generated.h"
#include "interface/records_from_core.h"
#include "repository/repository.h"
#include "support/process.h"
#include "support/temp_repo.h"

namespace corvane {
namespace {

namespace app = bindings;
namespace record = core::interface;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t page_size = 7;

Bytes core_bytes(CoreBuffer buffer) {
    Bytes bytes(buffer.data, buffer.data + buffer.len);
    CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
    corvane_ffi_core_buffer_free(buffer, &status);
    return bytes;
}

Bytes encoded(const record::StatusSnapshot& value) {
    record::Writer writer;
    record::write_TypeStatusSnapshot(writer, value);
    return core_bytes(writer.finish());
}

Bytes encoded(const record::HistoryPage& value) {
    record::Writer writer;
    record::write_TypeHistoryPage(writer, value);
    return core_bytes(writer.finish());
}

Bytes encoded(const record::BlameDocument& value) {
    record::Writer writer;
    record::write_TypeBlameDocument(writer, value);
    return core_bytes(writer.finish());
}

Bytes encoded(const app::StatusSnapshot& value) {
    Bytes bytes;
    app::FfiConverterTypeStatusSnapshot::write(value, bytes);
    return bytes;
}

Bytes encoded(const app::HistoryPage& value) {
    Bytes bytes;
    app::FfiConverterTypeHistoryPage::write(value, bytes);
    return bytes;
}

Bytes encoded(const app::BlameDocument& value) {
    Bytes bytes;
    app::FfiConverterTypeBlameDocument::write(value, bytes);
    return bytes;
}

// git stamps the lines not committed yet with the time of the call, which differs between two
// calls that straddle a second on a busy machine; every other field must match.
app::BlameDocument withoutUncommittedTimes(app::BlameDocument document) {
    for (app::BlameLine& line : document.lines) {
        if (line.uncommitted) {
            line.authorTime = 0;
        }
    }
    return document;
}

Bytes core_blame_answer(const core::Result<core::file_history::BlameDocument>& result) {
    EXPECT_TRUE(result) << result.error();
    if (!result) {
        return {};
    }
    record::BlameDocument document = record::from_core(*result);
    for (record::BlameLine& line : document.lines) {
        if (line.uncommitted) {
            line.author_time = 0;
        }
    }
    return encoded(document);
}

template <class Value>
Bytes core_answer(const core::Result<Value>& result) {
    EXPECT_TRUE(result) << result.error();
    return result ? encoded(record::from_core(*result)) : Bytes{};
}

// A history of random commits over a few files: edits, additions, deletions, renames and merges
// of side branches; then staged, unstaged and untracked changes. Returns the files at HEAD.
std::vector<std::string> build_random_repository(const test::TempRepo& repo, unsigned seed) {
    std::mt19937 random(seed);
    const auto below = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
    std::vector<std::string> files;
    int next_name = 0;
    const auto text = [&](int lines) {
        std::string content;
        for (int line = 0; line < lines; ++line) {
            content += "line " + std::to_string(below(6)) + "\n";
        }
        return content;
    };
    const auto change_something = [&] {
        const unsigned roll = below(10);
        if (files.empty() || roll < 3) {
            files.push_back((below(2) == 0 ? "dir/f" : "f") + std::to_string(next_name++) + ".txt");
            repo.write(files.back(), text(3 + static_cast<int>(below(8))));
        } else if (roll < 7) {
            const std::string& file = files[below(static_cast<unsigned>(files.size()))];
            repo.write(file, repo.read(file) + text(1 + static_cast<int>(below(3))));
        } else if (roll < 9) {
            const std::size_t index = below(static_cast<unsigned>(files.size()));
            const std::string renamed = "moved/r" + std::to_string(next_name++) + ".txt";
            std::filesystem::create_directories(repo.path() / "moved");
            repo.git({"mv", files[index], renamed});
            files[index] = renamed;
        } else {
            const std::size_t index = below(static_cast<unsigned>(files.size()));
            repo.remove(files[index]);
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(index));
        }
    };
    for (int commit = 0; commit < 18; ++commit) {
        if (below(6) == 0 && commit > 2) {
            // A side branch of one or two commits, merged back.
            repo.git({"switch", "-q", "-c", "side" + std::to_string(commit)});
            const std::vector<std::string> before = files;
            for (unsigned step = 0; step <= below(2); ++step) {
                change_something();
                repo.commit_all("side " + std::to_string(commit) + "." + std::to_string(step));
            }
            repo.git({"switch", "-q", "main"});
            files = before;
            change_something();
            repo.commit_all("main " + std::to_string(commit));
            const test::ProcessResult merged =
                test::run_process({"git", "-C", repo.path().string(), "merge", "-q", "--no-edit",
                                   "side" + std::to_string(commit)});
            if (merged.exit_code != 0) {
                repo.git({"merge", "--abort"});
            }
            files.clear();
            const std::string listed = repo.git({"ls-files", "-z"});
            for (std::size_t start = 0, end; (end = listed.find('\0', start)) != std::string::npos;
                 start = end + 1) {
                files.push_back(listed.substr(start, end - start));
            }
            continue;
        }
        change_something();
        repo.commit_all("commit " + std::to_string(commit));
    }
    const std::vector<std::string> at_head = files;
    change_something();
    repo.git({"add", "--all"});
    change_something();
    repo.write("untracked " + std::to_string(seed) + ".txt", "u\n");
    // Both sides read with the file in place: a slow first page on a busy machine would
    // otherwise have git write it in the background between the two reads of a comparison.
    repo.git({"commit-graph", "write", "--reachable"});
    return at_head;
}

class BindingsAgainstCore : public testing::TestWithParam<unsigned> {};

TEST_P(BindingsAgainstCore, StatusHistoryPagesAndBlameAreTheSame) {
    test::TempRepo repo;
    const std::vector<std::string> files = build_random_repository(repo, GetParam());
    auto opened = core::repository::Repository::open_with_default_runner(repo.path());
    ASSERT_TRUE(opened) << opened.error();
    core::repository::Repository& core_session = **opened;
    const std::shared_ptr<app::RepositorySession> session =
        app::RepositorySession::open(repo.path().string(), std::nullopt);

    EXPECT_EQ(encoded(session->status()), core_answer(core_session.status()));

    for (bool restart = true, more = true; more; restart = false) {
        const app::HistoryPage page = session->historyPage(page_size, restart);
        EXPECT_EQ(encoded(page), core_answer(core_session.history_page(page_size, restart)));
        more = page.hasMore;
    }

    // A few files of HEAD, the renamed ones among them where there are some.
    std::vector<std::string> inspected;
    for (const std::string& file : files) {
        if (file.starts_with("moved/") && inspected.size() < 2) {
            inspected.push_back(file);
        }
    }
    for (std::size_t index = 0; index < files.size() && inspected.size() < 4; index += 3) {
        inspected.push_back(files[index]);
    }
    for (const std::string& file : inspected) {
        SCOPED_TRACE(file);
        const std::shared_ptr<app::FileInspectionSession> inspection =
            session->fileHistory(Bytes(file.begin(), file.end()), std::nullopt, false);
        auto core_inspection = core_session.file_history(file, std::nullopt, false);
        ASSERT_TRUE(core_inspection) << core_inspection.error();
        for (bool more = true; more;) {
            const app::HistoryPage page = inspection->historyPage(page_size);
            EXPECT_EQ(encoded(page), core_answer((*core_inspection)->history_page(page_size)));
            more = page.hasMore;
        }
        EXPECT_EQ(encoded(withoutUncommittedTimes(inspection->blame())),
                  core_blame_answer((*core_inspection)->blame()));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BindingsAgainstCore, testing::Range(1u, 7u));

}  // namespace
}  // namespace corvane
