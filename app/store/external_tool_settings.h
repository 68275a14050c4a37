#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "client/git_discovery.h"
#include "settings/background_synced_settings.h"
#include "text/text_choices.h"

namespace corvane::store {

using text::ExternalToolKind;

enum class ExternalEditorPreset { system, xcode, visualStudioCode, custom };

inline constexpr const char* externalEditorPresetKey = "Corvane.externalTools.editorPreset";
inline constexpr const char* externalEditorExecutableKey = "Corvane.externalTools.editorExecutable";
inline constexpr const char* externalEditorArgumentsKey = "Corvane.externalTools.editorArguments";
inline constexpr const char* externalDiffExecutableKey = "Corvane.externalTools.diffExecutable";
inline constexpr const char* externalDiffArgumentsKey = "Corvane.externalTools.diffArguments";
inline constexpr const char* externalMergeExecutableKey = "Corvane.externalTools.mergeExecutable";
inline constexpr const char* externalMergeArgumentsKey = "Corvane.externalTools.mergeArguments";

// A tool as the settings name it: the program and its argument templates, whose placeholders
// ("{file}", "{line}", "{repository}") are filled in only when it starts.
struct ResolvedExternalTool {
    std::string executable;
    std::vector<std::string> arguments;
    bool operator==(const ResolvedExternalTool&) const = default;
};

// The user's external editor, diff tool and merge tool, read from the settings each time a
// request is built, so that a pending request keeps the command the user confirmed.
class ExternalToolSettings {
  public:
    explicit ExternalToolSettings(
        const settings::BackgroundSyncedSettings& settings,
        client::PlatformProfile profile = client::PlatformProfile::linuxDesktop)
        : m_settings(settings), m_profile(profile) {}

    ResolvedExternalTool resolvedTool(ExternalToolKind kind) const;
    // Whether the resolved tool is git's own difftool or mergetool, which runs the tool the
    // user's Git configuration chooses (no program of the user's own is set for the kind).
    bool runsGitsTool(ExternalToolKind kind) const;
    ExternalEditorPreset editorPreset() const;

    // One argument per line, exactly as written; blank lines add nothing.
    static std::vector<std::string> parseArgumentLines(const QString& text);
    static std::optional<ExternalEditorPreset> presetFromRawValue(const QString& raw);
    // The presets the settings offer here: none that names an application of another platform.
    static std::vector<ExternalEditorPreset> offeredPresets(
        client::PlatformProfile profile = client::PlatformProfile::linuxDesktop);
    static bool isInstalled(ExternalEditorPreset preset);
    // The desktop's default text editor (the handler of plain text, whatever the file's own
    // type) as a program and its argument templates; an empty program when none is set up.
    static ResolvedExternalTool desktopTextEditor();
    // A desktop entry's Exec line as words, its file field codes turned into "{file}".
    static std::vector<std::string> desktopEntryCommand(const QString& exec);

    // The program that hands a file to the desktop's default application.
    static constexpr const char* desktopOpener = "/usr/bin/xdg-open";

  private:
    const settings::BackgroundSyncedSettings& m_settings;
    client::PlatformProfile m_profile;
};

// A command line as a user reads it: each word shell-quoted where it needs quotes, so that the
// text names exactly the words the program receives.
QString commandLineText(const std::vector<std::string>& words);

// Whether a file may be handed to the desktop's default application: a repository's files are
// untrusted, and the default application of a program, script, launcher, package or web page
// runs it. Only a regular file without an execute bit passes, and only when its name and first
// bytes pass previews::opensWithDefaultApplication.
bool openableByDesktop(const QString& absolutePath);

}  // namespace corvane::store
