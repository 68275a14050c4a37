#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/external_tool_settings.h"
#include "support/temp_dir.h"

namespace corvane::store {
namespace {

using Words = std::vector<std::string>;
using client::PlatformProfile;

struct SettingsFile {
    test::TempDir folder{"corvane-tool-settings"};
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder.path() / "settings.ini").string()));
    ~SettingsFile() { settings::BackgroundSyncedSettings::flush(); }
};

TEST(ExternalToolSettings, ResolvesEachKindFromTheSettings) {
    SettingsFile file;
    settings::BackgroundSyncedSettings& settings = file.settings;
    const ExternalToolSettings onLinux(settings);
    const ExternalToolSettings onMac(settings, PlatformProfile::macOS);

    // Nothing stored: the desktop's opener for the editor, the built-in git for the others.
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{"/usr/bin/xdg-open", {"{file}"}}));
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{"/usr/bin/open", {"-t", "--", "{file}"}}));
    const ResolvedExternalTool diff = onLinux.resolvedTool(ExternalToolKind::diff);
    EXPECT_TRUE(diff.executable.starts_with("/") && diff.executable.ends_with("/git"))
        << diff.executable;
    EXPECT_EQ(diff.arguments, (Words{"difftool", "--no-prompt", "--", "{file}"}));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::merge).arguments,
              (Words{"mergetool", "--no-prompt", "--", "{file}"}));
    EXPECT_TRUE(onMac.resolvedTool(ExternalToolKind::merge).executable.ends_with("/usr/bin/git"));

    settings.setValue(externalEditorPresetKey, QStringLiteral("vim"));
    EXPECT_EQ(onLinux.editorPreset(), ExternalEditorPreset::system);
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{"/usr/bin/open", {"-t", "--", "{file}"}}));
    settings.setValue(externalEditorPresetKey, QStringLiteral("xcode"));
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{"/usr/bin/open", {"-b", "com.apple.dt.Xcode", "--", "{file}"}}));
    settings.setValue(externalEditorPresetKey, QStringLiteral("visualStudioCode"));
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor).arguments,
              (Words{"-b", "com.microsoft.VSCode", "--", "{file}"}));

    // A custom editor without a program names none; its arguments are taken as written.
    settings.setValue(externalEditorPresetKey, QStringLiteral("custom"));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::editor).executable, "");
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor).arguments, (Words{"-t", "--", "{file}"}));
    settings.setValue(externalEditorExecutableKey, QStringLiteral(" /opt/ed "));
    settings.setValue(externalEditorArgumentsKey, QStringLiteral("  -w\r\n\r\n--goto={line}\n{file}"));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{" /opt/ed ", {"  -w", "--goto={line}", "{file}"}}));

    // A blank diff program means git; a stored one is trimmed.
    settings.setValue(externalDiffExecutableKey, QStringLiteral("   "));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::diff).executable, diff.executable);
    settings.setValue(externalMergeExecutableKey, QStringLiteral("\t/usr/bin/meld\n"));
    settings.setValue(externalMergeArgumentsKey, QStringLiteral("\n\n"));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::merge),
              (ResolvedExternalTool{"/usr/bin/meld", {}}));
}

TEST(ExternalToolSettings, ArgumentLinesAndTheShownCommand) {
    EXPECT_EQ(ExternalToolSettings::parseArgumentLines(
                  QStringLiteral("a\rb\r\nc\vd\fe\u0085f\u2028g\u2029h\n\n")),
              (Words{"a", "b", "c", "d", "e", "f", "g", "h"}));
    EXPECT_EQ(ExternalToolSettings::parseArgumentLines(QStringLiteral("two words\n")),
              (Words{"two words"}));

    EXPECT_EQ(commandLineText({"/usr/bin/open", "-t", "--", "docs/Read Me.txt"}),
              QStringLiteral("/usr/bin/open -t -- 'docs/Read Me.txt'"));
    EXPECT_EQ(commandLineText({"", "it's.txt", "  -w", "caf\xc3\xa9=1:x_y.z"}),
              QStringLiteral("'' 'it'\\''s.txt' '  -w' caf\u00e9=1:x_y.z"));
    EXPECT_EQ(commandLineText({"a;rm -rf ~", "$HOME", "`x`"}),
              QStringLiteral("'a;rm -rf ~' '$HOME' '`x`'"));
}

TEST(ExternalToolSettings, ProgramsScriptsAndLaunchersAreNotHandedToTheDesktop) {
    test::TempDir folder("corvane-desktop-open");
    const auto write = [&](const std::string& name, const std::string& bytes) {
        test::write_file(folder / name, bytes);
        return QString::fromStdString((folder / name).string());
    };
    EXPECT_FALSE(runsWhenOpenedByDesktop(write("notes.txt", "words\n")));
    EXPECT_FALSE(runsWhenOpenedByDesktop(write("photo.png", "\x89PNG\r\n\x1a\n")));
    EXPECT_TRUE(runsWhenOpenedByDesktop(
        write("app.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c 'id'\n")));
    EXPECT_TRUE(runsWhenOpenedByDesktop(write("run.sh", "#!/bin/sh\nid\n")));
    const QString executable = write("tool", "data");
    std::filesystem::permissions(executable.toStdString(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(runsWhenOpenedByDesktop(executable));
}

}  // namespace
}  // namespace corvane::store
