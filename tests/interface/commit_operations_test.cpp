#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interface/core_generated.h"
#include "interface/objects.h"
#include "support/temp_repo.h"

namespace corvane::core::interface {
namespace {

// The repair never removes a lock it did not make: its refusal names the file to remove
// instead of sending the user back to the repair.
TEST(RepairIndexThroughInterface, StaleLockNamesTheWayOut) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    const std::filesystem::path lock = repo.path() / ".git" / "index.lock";
    test::write_file(lock, "");
    auto session = operations::repository_session::open(repo.path().string(), std::nullopt);
    ASSERT_TRUE(session);
    const auto repaired = operations::repository_session::repair_index(**session);
    ASSERT_FALSE(repaired);
    EXPECT_EQ(repaired.error().code, GitErrorCode::IndexLocked);
    EXPECT_EQ(repaired.error().message,
              "The Git index is locked by another process. If no other Git tool is running, "
              "delete " +
                  lock.string() + " and use Repair Index again.");
    EXPECT_TRUE(std::filesystem::exists(lock));
}

}  // namespace
}  // namespace corvane::core::interface
