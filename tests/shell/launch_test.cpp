#include <gtest/gtest.h>

#include <optional>

#include "shell/launch.h"
#include "support/temp_dir.h"

namespace corvane::shell {
namespace {

TEST(Launch, TheFirstWindowsRepositoryFollowsTheLaunchRules) {
    test::TempDir folder("corvane-launch");
    test::write_file(folder / "file.txt", "");
    const QString existing = QString::fromStdString(folder.path().string());
    const QString file = QString::fromStdString((folder / "file.txt").string());
    const QString missing = QString::fromStdString((folder / "missing").string());
    const QString program = QStringLiteral("corvane");
    struct Row {
        std::optional<QString> environment;
        QStringList arguments;
        std::optional<QString> expected;
    };
    const std::vector<Row> rows{
        {std::nullopt, {program}, std::nullopt},
        {std::nullopt, {program, existing}, existing},
        {existing, {program, missing}, existing},
        {file, {program}, file},
        {missing, {program, existing}, existing},
        {std::nullopt, {program, file}, file},
        {std::nullopt, {program, missing}, missing},
        {missing, {program}, missing},
        {QString(), {program, QString()}, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(launchRepositoryPath(row.environment, row.arguments), row.expected)
            << row.environment.value_or(QStringLiteral("-")).toStdString() << " "
            << row.arguments.join(u' ').toStdString();
    }
}

}  // namespace
}  // namespace corvane::shell
