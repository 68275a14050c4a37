#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/working_tree_testing.h"
#include "support/lines.h"

namespace corvane::store {
namespace {

class PatchFileRead : public ::testing::Test, protected testing::WorkingTreeFixture {};

// Only a regular file is read as a patch: a FIFO (whose open would wait for a writer for ever)
// and a device (whose reading never ends) are refused at once, and a patch file beside them is
// still read.
TEST_F(PatchFileRead, RefusesWhatIsNotARegularFile) {
    repo.commit_file("a.txt", test::numbered(), "base");
    open();
    const std::filesystem::path fifo = folder.path() / "waiting.patch";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        store->dismissPresentedError();
        store->readPatchFile(testing::pathOf(path));
        ASSERT_TRUE(test::waitFor([&] { return store->presentedError().has_value(); }));
        EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchReadFailed());
        EXPECT_FALSE(store->patchApplyRequest());
    }
    store->dismissPresentedError();
    repo.write("a.txt", test::numbered({{3, "three"}}));
    const std::string patch = repo.git({"diff"});
    repo.git({"checkout", "--", "a.txt"});
    const std::filesystem::path file = folder.path() / "real.patch";
    std::ofstream(file, std::ios::binary) << patch;
    store->readPatchFile(testing::pathOf(file));
    ASSERT_TRUE(test::waitFor([&] { return store->patchApplyRequest().has_value(); }));
    EXPECT_EQ(std::string(store->patchApplyRequest()->patch.begin(),
                          store->patchApplyRequest()->patch.end()),
              patch);
}

}  // namespace
}  // namespace corvane::store
