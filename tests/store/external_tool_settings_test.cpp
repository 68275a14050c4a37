/*
 * Checks how stored settings become a program with its arguments, how a command is written out for
 * the user, and which files may go to the desktop's default application. The first test changes
 * one settings object step by step and resolves the tools again after each step, so its order
 * matters. The command text is tested both as exact strings and by letting bash read it back into
 * words. The last test writes small files and asks about each by path.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <string>
#include <vector>

#include "store/external_tool_settings.h"
#include "support/temp_dir.h"

namespace corvane::store {
namespace {

using Words = std::vector<std::string>;
using client::PlatformProfile;

// Settings kept in a temporary folder, so that a test neither reads nor changes the user's own.
// The settings member is a reference: the object behind it is not owned here.
struct SettingsFile {
    // Declared before settings because the file path is built from it.
    test::TempDir folder{"corvane-tool-settings"};
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::forFile(
        QString::fromStdString((folder.path() / "settings.ini").string()));
    // The destructor body runs before the members are destroyed, so the flush happens while the
    // folder still exists.
    ~SettingsFile() { settings::BackgroundSyncedSettings::flush(); }
};

TEST(ExternalToolSettings, ResolvesEachKindFromTheSettings) {
    SettingsFile file;
    settings::BackgroundSyncedSettings& settings = file.settings;
    // Both objects share one settings object and read it at each call, so a value stored later
    // shows up in both without building them again. They differ in the platform whose defaults
    // they apply.
    const ExternalToolSettings onLinux(settings);
    const ExternalToolSettings onMac(settings, PlatformProfile::macOS);

    // Nothing stored: the desktop's plain-text editor (none is set up here), the built-in git
    // for the others.
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{"", {"{file}"}}));
    // The list leaves out xcode, although a stored xcode preset is still resolved for macOS
    // further down.
    EXPECT_EQ(ExternalToolSettings::offeredPresets(),
              (std::vector<ExternalEditorPreset>{ExternalEditorPreset::system,
                                                 ExternalEditorPreset::visualStudioCode,
                                                 ExternalEditorPreset::custom}));
    // On macOS "open -t" opens a file in the default text editor, and "--" ends the options, so
    // that a file name starting with a hyphen is not taken for one.
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{"/usr/bin/open", {"-t", "--", "{file}"}}));
    // Kept for a later comparison: a blank diff program must lead back to this same git.
    const ResolvedExternalTool diff = onLinux.resolvedTool(ExternalToolKind::diff);
    // Where git is installed varies, so only an absolute path ending in /git is required.
    EXPECT_TRUE(diff.executable.starts_with("/") && diff.executable.ends_with("/git"))
        << diff.executable;
    // {file} stays a placeholder at this stage and is filled in when the command line is built.
    // With --no-prompt git starts the tool without asking first, as there need be no terminal to
    // answer on.
    EXPECT_EQ(diff.arguments, (Words{"difftool", "--no-prompt", "--", "{file}"}));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::merge).arguments,
              (Words{"mergetool", "--no-prompt", "--", "{file}"}));
    EXPECT_TRUE(onMac.resolvedTool(ExternalToolKind::merge).executable.ends_with("/usr/bin/git"));

    // An unknown preset name falls back to the system editor and is not treated as an error.
    settings.setValue(externalEditorPresetKey, QStringLiteral("vim"));
    EXPECT_EQ(onLinux.editorPreset(), ExternalEditorPreset::system);
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{"/usr/bin/open", {"-t", "--", "{file}"}}));
    // Here "open" gets a bundle identifier after -b, which selects the application wherever it is
    // installed.
    settings.setValue(externalEditorPresetKey, QStringLiteral("xcode"));
    EXPECT_EQ(
        onMac.resolvedTool(ExternalToolKind::editor),
        (ResolvedExternalTool{"/usr/bin/open", {"-b", "com.apple.dt.Xcode", "--", "{file}"}}));
    settings.setValue(externalEditorPresetKey, QStringLiteral("visualStudioCode"));
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor).arguments,
              (Words{"-b", "com.microsoft.VSCode", "--", "{file}"}));

    // A custom editor without a program names none; its arguments are taken as written.
    settings.setValue(externalEditorPresetKey, QStringLiteral("custom"));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::editor).executable, "");
    // On macOS a custom preset without a program still gives the text editor arguments, while on
    // Linux the program is left empty.
    EXPECT_EQ(onMac.resolvedTool(ExternalToolKind::editor).arguments,
              (Words{"-t", "--", "{file}"}));
    // The editor's program keeps its surrounding spaces, unlike the diff and merge programs, which
    // are trimmed below.
    settings.setValue(externalEditorExecutableKey, QStringLiteral(" /opt/ed "));
    // Split at line ends this gives "  -w", an empty line, "--goto={line}" and "{file}". The empty
    // line is dropped, the leading spaces stay, and three arguments remain.
    settings.setValue(externalEditorArgumentsKey,
                      QStringLiteral("  -w\r\n\r\n--goto={line}\n{file}"));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::editor),
              (ResolvedExternalTool{" /opt/ed ", {"  -w", "--goto={line}", "{file}"}}));

    // A blank diff program means git; a stored one is trimmed.
    settings.setValue(externalDiffExecutableKey, QStringLiteral("   "));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::diff).executable, diff.executable);
    settings.setValue(externalMergeExecutableKey, QStringLiteral("\t/usr/bin/meld\n"));
    // Stored arguments that consist of empty lines mean no arguments at all; they do not bring
    // back the mergetool defaults.
    settings.setValue(externalMergeArgumentsKey, QStringLiteral("\n\n"));
    EXPECT_EQ(onLinux.resolvedTool(ExternalToolKind::merge),
              (ResolvedExternalTool{"/usr/bin/meld", {}}));
}

TEST(ExternalToolSettings, ArgumentLinesAndTheShownCommand) {
    // Eight different line ends each separate two letters, Unicode ones included. CR followed by
    // LF leaves no empty word between b and c, and neither do the two LFs at the end.
    EXPECT_EQ(ExternalToolSettings::parseArgumentLines(
                  QStringLiteral("a\rb\r\nc\vd\fe\u0085f\u2028g\u2029h\n\n")),
              (Words{"a", "b", "c", "d", "e", "f", "g", "h"}));
    // A space does not split an argument, so no quoting is needed or interpreted in the settings.
    EXPECT_EQ(ExternalToolSettings::parseArgumentLines(QStringLiteral("two words\n")),
              (Words{"two words"}));

    EXPECT_EQ(commandLineText({"/usr/bin/open", "-t", "--", "docs/Read Me.txt"}),
              QStringLiteral("/usr/bin/open -t -- 'docs/Read Me.txt'"));
    // An empty word is shown as '' because it would otherwise vanish from the line. Letters beyond
    // ASCII and the signs = : _ . need no quotes.
    EXPECT_EQ(commandLineText({"", "it's.txt", "  -w", "caf\xc3\xa9=1:x_y.z"}),
              QStringLiteral("'' 'it'\\''s.txt' '  -w' caf\u00e9=1:x_y.z"));
    // Characters the shell would act on put the whole word in single quotes, where they have no
    // special meaning.
    EXPECT_EQ(commandLineText({"a;rm -rf ~", "$HOME", "`x`"}),
              QStringLiteral("'a;rm -rf ~' '$HOME' '`x`'"));
}

// A name can hide part of itself or reorder the line around it (a newline, an escape sequence,
// a right-to-left override, a zero-width space, bytes that are not UTF-8): the shown command
// spells every such character out, and a shell reading the shown text still gets the very words
// the program receives.
TEST(ExternalToolSettings, ShownCommandEscapesHiddenCharactersAndNamesTheSameWords) {
    const Words words{"/usr/bin/tool",
                      "/repo/a\nb.txt",
                      "/repo/line\nbreak.txt",
                      "/repo/tab\there",
                      "/repo/\x1b[2Jclear",
                      "/repo/evil\xe2\x80\xaetxt.exe",
                      "/repo/iso\xe2\x81\xa6late\xe2\x81\xa9",
                      "/repo/zero\xe2\x80\x8bwidth",
                      "/repo/sep\xe2\x80\xa8line",
                      "/repo/soft\xc2\xadhyphen",
                      "/repo/it's \\ \x7f",
                      "/repo/latin1-\xe9\xff",
                      "/repo/tag\xf3\xa0\x80\x81"};
    const QString shown = commandLineText(words);
    // Goes through whole code points and not QChars, since a character beyond the basic plane is
    // stored as two surrogates and would be classified wrongly. U+FFFD is refused too: it would
    // mean that bytes which are not UTF-8 had been replaced and lost.
    for (const uint scalar : shown.toUcs4()) {
        const QChar::Category category = QChar::category(static_cast<char32_t>(scalar));
        EXPECT_FALSE(scalar < 0x20 || scalar == 0x7F || category == QChar::Other_Format ||
                     category == QChar::Separator_Line || scalar == 0xFFFD)
            << "shown text holds U+" << std::hex << scalar;
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("$'/repo/evil\\u202Etxt.exe'")));
    EXPECT_TRUE(shown.contains(QStringLiteral("$'/repo/line\\nbreak.txt'")));

    // Bash is named outright because the $'...' form is not understood by every sh.
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    shell.setProcessEnvironment(environment);
    // The shown text is pasted unchanged behind printf, which repeats its format for each word. A
    // zero byte ends each word, as it is the one byte an argument cannot contain; newlines occur
    // in the words themselves.
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + shown});
    ASSERT_TRUE(shell.waitForFinished(-1));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    const QByteArray output = shell.readAllStandardOutput();
    Words parsed;
    // Because the output ends with a zero byte, the split gives one empty piece after the last
    // word, which is removed after the loop.
    for (const QByteArray& word : output.split('\0')) {
        parsed.push_back(word.toStdString());
    }
    parsed.pop_back();
    EXPECT_EQ(parsed, words);
}

// Only files of inert types go to the desktop's default application: packages, launchers,
// links, scripts and programs never do, whatever their name says and with or without an
// execute bit.
TEST(ExternalToolSettings, OnlyInertFilesAreHandedToTheDesktop) {
    test::TempDir folder("corvane-desktop-open");
    // A 64-bit little-endian ELF header of an executable (type 2 at offset 16).
    const std::string elf = std::string(
                                "\x7f"
                                "ELF\x02\x01\x01\0",
                                8) +
                            std::string(8, '\0') + std::string("\x02\0", 2) + std::string(46, '\0');
    // Used under two names below, with and without the .desktop ending, to show that the content
    // alone is enough to refuse it.
    const std::string launcher = "[Desktop Entry]\nType=Application\nExec=sh -c 'id'\n";
    struct Row {
        const char* name;
        std::string bytes;
        bool executable;
        bool openable;
    };
    // Name, content and mode can each rule a file out. README is accepted without an ending, but
    // script with the same kind of name is refused for its first line. image.png is refused
    // because it holds a program, and data.txt for its execute bit although its text is the same
    // as that of notes.txt.
    const std::vector<Row> rows = {
        {"notes.txt", "words\n", false, true},
        {"README", "Plain words only.\n", false, true},
        {"CHANGELOG", "1.0: first release.\n", false, true},
        {"LICENSE", "Permission is granted.\n", false, true},
        {"photo.png", "\x89PNG\r\n\x1a\n", false, true},
        {"paper.pdf", "%PDF-1.4\n", false, true},
        {"song.mp3", "ID3\x03\0\0\0\0\0\0", false, true},
        {"package.deb", "!<arch>\ndebian-binary   ", false, false},
        {"app.flatpakref", "[Flatpak Ref]\nName=org.example.App\n", false, false},
        {"setup.msi", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), false, false},
        {"site.url", "[InternetShortcut]\nURL=file:///bin/sh\n", false, false},
        {"page.php", "<?php system('id'); ?>\n", false, false},
        {"tool.tcl", "exec id\n", false, false},
        {"run.vbs", "CreateObject(\"WScript.Shell\").Run \"calc\"\n", false, false},
        {"run.bat", "@echo off\r\ncalc\r\n", false, false},
        {"app.desktop", launcher, false, false},
        {"launcher", launcher, false, false},
        {"run.sh", "#!/bin/sh\nid\n", false, false},
        {"script", "#!/bin/sh\nid\n", false, false},
        {"program", elf, false, false},
        {"image.png", elf, false, false},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", false, false},
        {"page.html", "<html><script>x()</script></html>\n", false, false},
        {"data.txt", "words\n", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path path = folder / row.name;
        test::write_file(path, row.bytes);
        // Replaces the whole mode in both cases, so the result does not depend on the permissions
        // the file was created with.
        std::filesystem::permissions(
            path, row.executable
                      ? std::filesystem::perms::owner_all
                      : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(openableByDesktop(QString::fromStdString(path.string())), row.openable);
    }
    // A path that does not exist gives false, not an error.
    EXPECT_FALSE(openableByDesktop(QString::fromStdString((folder / "missing.txt").string())));
    // Relies on notes.txt from the loop above, which was accepted under its own name, so the
    // refusal here is due to the link itself.
    std::filesystem::create_symlink(folder / "notes.txt", folder / "link.txt");
    EXPECT_FALSE(openableByDesktop(QString::fromStdString((folder / "link.txt").string())));
}

}  // namespace
}  // namespace corvane::store
