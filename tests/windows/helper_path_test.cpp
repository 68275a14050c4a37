#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_support/app_testing.h"
#include "platform/helper_path.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

// The program finds its credential helper where the build, an installation and the packages of
// distributions put it, and nowhere else.
namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(HelperPath, TheHelperIsFoundBesideTheProgramOrWherePackagesKeepHelpers) {
    struct Case {
        const char* name;
        // Where the helper is, relative to the folder above the program's.
        std::optional<std::string> helper;
        bool executable = true;
        bool found = true;
    };
    const std::vector<Case> cases = {
        {"beside the program (the build)", "bin/corvane-askpass"},
        {"in libexec", "libexec/corvane/corvane-askpass"},
        {"in lib", "lib/corvane/corvane-askpass"},
        {"in the installation's library folder", CORVANE_LIBRARY_FOLDER "/corvane-askpass"},
        {"nowhere", std::nullopt, true, false},
        {"not executable", "bin/corvane-askpass", false, false},
        {"a folder of that name", "libexec/corvane/corvane-askpass/", true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const test::TempDir prefix("corvane-layout");
        fs::create_directories(prefix / "bin");
        std::optional<fs::path> helper;
        if (row.helper) {
            helper = prefix / *row.helper;
            if (row.helper->ends_with('/')) {
                fs::create_directories(*helper);
            } else {
                fs::create_directories(helper->parent_path());
                test::write_file(*helper, "#!/bin/sh\nexit 0\n");
                fs::permissions(*helper, row.executable
                                             ? fs::perms::owner_all
                                             : fs::perms::owner_read | fs::perms::owner_write);
            }
        }
        const std::optional<std::string> found = askPassHelperPath(test::qpath(prefix / "bin"));
        ASSERT_EQ(found.has_value(), row.found);
        if (row.found) {
            EXPECT_EQ(fs::canonical(*found), fs::canonical(*helper));
        }
    }
}

// The build puts the helpers where an installation does: beside the program.
TEST(HelperPath, TheBuiltProgramFindsTheBuiltHelper) {
    const std::optional<std::string> found =
        askPassHelperPath(test::qpath(fs::path(CORVANE_PROGRAM_PATH).parent_path()));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(fs::canonical(*found), fs::canonical(CORVANE_ASKPASS_HELPER));
    // And the library it loads when it first reads the web.
    const QString folder = test::qpath(fs::path(CORVANE_PROGRAM_PATH).parent_path());
    for (const auto& [name, built] : {std::pair{"corvane-web.so", CORVANE_WEB_LIBRARY}}) {
        SCOPED_TRACE(name);
        const std::optional<QString> library = helperLibraryPath(folder, QString::fromUtf8(name));
        ASSERT_TRUE(library.has_value());
        EXPECT_EQ(fs::canonical(library->toStdString()), fs::canonical(built));
    }
}

}  // namespace
}  // namespace corvane::platform
