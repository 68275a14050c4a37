// Every exported function of the interface, called the C way with one malformed argument at each
// position in turn (bytes that no reader accepts, a Boolean byte other than 0 and 1, buffers that
// break the buffer rules) and every other argument well-formed: each call is refused with an
// internal failure before any core work, nothing crashes or reads out of bounds, and nothing it
// took over leaks. The program and the core, its interface and the bindings are built with
// AddressSanitizer and UndefinedBehaviorSanitizer, and leaks are checked at exit.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/call.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

void free_buffer(CoreBuffer buffer) {
    CoreCallStatus status = emptyCallStatus();
    corvane_ffi_core_buffer_free(buffer, &status);
}

// The ways a buffer argument can be malformed. Texts are any bytes, so for them only the buffer
// rules can be broken.
enum class Malformed {
    unreadable,
    no_data_with_length,
    no_data_with_capacity,
    length_past_capacity
};

// One live object of every type, whose handle each call receives a reference of.
class LiveObjects {
  public:
    explicit LiveObjects(const test::TempRepo& repo) {
        const std::string head = repo.head();
        auto session = RepositorySession::open(repo.path().string(), std::nullopt);
        auto bootstrapper = std::make_shared<RepositoryBootstrapper>(std::nullopt);
        auto inspection = session->fileHistory(bytes("a.txt"), std::nullopt, false);
        auto tree = session->commitTree(head);
        auto reading = session->revisionReadingQuery();
        auto comparison = reading->compare("HEAD~", "HEAD");
        auto lines = reading->lineHistory("HEAD", bytes("a.txt"), 1, 1);
        auto preparation = std::make_shared<DiscardPreparation>();
        auto plan = session->prepareFileDiscard(
            {FileDiscardTarget{.path = bytes("a.txt"), .untracked = false, .originalPath = {}}},
            bytes("a.txt"), false, 1 << 20, preparation);
        m_objects = {
            {"RepositorySession", session},
            {"RepositoryBootstrapper", bootstrapper},
            {"FileInspectionSession", inspection},
            {"FileInspectionQuery", inspection->query()},
            {"CommitTreeSession", tree},
            {"CommitTreeQuery", tree->query()},
            {"RevisionReadingQuery", reading},
            {"RevisionComparison", comparison},
            {"RevisionComparisonQuery", comparison->query()},
            {"LineHistorySession", lines},
            {"LineHistoryQuery", lines->query()},
            {"RepositoryFileQuery", session->fileQuery()},
            {"FilePreviewQuery", session->filePreviewQuery()},
            {"ArchivePreviewQuery",
             std::make_shared<ArchivePreviewQuery>((repo.path() / "missing.zip").string())},
            {"SubmoduleQuery", session->submoduleListQuery()},
            {"CloneBranchQuery", bootstrapper->prepareCloneBranches(repo.path().string())},
            {"DiscardPreparation", preparation},
            {"IgnorePreparation", std::make_shared<IgnorePreparation>()},
            {"FileDiscardPlan", plan},
        };
    }

    std::uint64_t reference(const std::string& type) const {
        const auto found = m_objects.find(type);
        if (found == m_objects.end()) {
            ADD_FAILURE() << "no live " << type;
            std::abort();
        }
        return found->second->cloneHandle();
    }

  private:
    std::map<std::string, std::shared_ptr<BindingObject>> m_objects;
};

// What one call of a case is given, and what it leaves to release.
class ExportFuzz {
  public:
    ExportFuzz(const LiveObjects& objects, Malformed malformed, Bytes unreadable)
        : m_objects(objects), m_malformed(malformed), m_unreadable(std::move(unreadable)) {}
    ~ExportFuzz() {
        for (CoreBuffer buffer : m_refused) {
            free_buffer(buffer);
        }
    }

    std::uint64_t object(const std::string& type) const { return m_objects.reference(type); }
    CoreCallStatus* status() { return &m_status; }
    const CoreCallStatus& outcome() const { return m_status; }
    std::int8_t bad_flag() const { return 2; }

    CoreBuffer bad_buffer(bool text) {
        switch (text && m_malformed == Malformed::unreadable ? Malformed::no_data_with_length
                                                             : m_malformed) {
            case Malformed::unreadable:
                return coreBufferFromBytes(m_unreadable.data(), m_unreadable.size());
            case Malformed::no_data_with_length:
                return CoreBuffer{0, 3, nullptr};
            case Malformed::no_data_with_capacity:
                return CoreBuffer{5, 0, nullptr};
            case Malformed::length_past_capacity: {
                // The core refuses it without releasing it; it is released here afterwards.
                const Bytes four = {1, 2, 3, 4};
                CoreBuffer buffer = coreBufferFromBytes(four.data(), four.size());
                m_refused.push_back(buffer);
                buffer.len = buffer.capacity + 7;
                return buffer;
            }
        }
        return CoreBuffer{0, 0, nullptr};
    }

    void keep(CoreBuffer buffer) { free_buffer(buffer); }
    template <class Value>
    void keep(Value value) {
        m_unexpected_result = value != 0;
    }
    bool unexpected_result() const { return m_unexpected_result; }

  private:
    const LiveObjects& m_objects;
    Malformed m_malformed;
    Bytes m_unreadable;
    CoreCallStatus m_status = emptyCallStatus();
    std::vector<CoreBuffer> m_refused;
    bool m_unexpected_result = false;
};

struct FuzzCase {
    const char* function;
    const char* argument;
    std::function<void(ExportFuzz&)> call;
};

const std::vector<FuzzCase>& fuzz_cases() {
#define CORVANE_EXPORT_FUZZ_CASE(function, argument, fuzz, call) \
    {function, argument, [](ExportFuzz& fuzz) { call; }},
    static const std::vector<FuzzCase> cases = {
#include "tests/interface_export_fuzz_cases.inc"
    };
#undef CORVANE_EXPORT_FUZZ_CASE
    return cases;
}

TEST(ExportFuzz, EveryExportedFunctionRefusesAMalformedArgumentAtEachPosition) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.commit_file("a.txt", "a\nb\n", "second");
    repo.write("a.txt", "edited\n");
    const LiveObjects objects(repo);
    std::mt19937 random(20261217);
    ASSERT_GT(fuzz_cases().size(), 200u);
    for (const FuzzCase& fuzz_case : fuzz_cases()) {
        SCOPED_TRACE(std::string(fuzz_case.function) + " " + fuzz_case.argument);
        for (const Malformed malformed :
             {Malformed::unreadable, Malformed::unreadable, Malformed::unreadable,
              Malformed::no_data_with_length, Malformed::no_data_with_capacity,
              Malformed::length_past_capacity}) {
            // Four bytes of 0xFF start no value any reader accepts: an over-long length, count
            // or tag, or a Boolean or case out of range; a random tail follows.
            Bytes unreadable(4 + random() % 13, 0xFF);
            for (std::size_t index = 4; index < unreadable.size(); ++index) {
                unreadable[index] = static_cast<std::uint8_t>(random());
            }
            ExportFuzz fuzz(objects, malformed, std::move(unreadable));
            fuzz_case.call(fuzz);
            EXPECT_EQ(fuzz.outcome().code, 2);
            EXPECT_FALSE(fuzz.unexpected_result());
            if (fuzz.outcome().code == 2) {
                // A value that does not read names its argument; a broken buffer rule is
                // refused before any argument is read.
                const std::string message(
                    reinterpret_cast<const char*>(fuzz.outcome().error_buf.data),
                    fuzz.outcome().error_buf.len);
                if (message.starts_with("Failed to convert arg '")) {
                    EXPECT_TRUE(message.starts_with("Failed to convert arg '" +
                                                    std::string(fuzz_case.argument) + "'"))
                        << message;
                } else {
                    EXPECT_NE(message.find("buffer"), std::string::npos) << message;
                }
            }
            if (fuzz.outcome().code != 0) {
                free_buffer(fuzz.outcome().error_buf);
            }
        }
    }
}

}  // namespace
}  // namespace corvane::bindings
