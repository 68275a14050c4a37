#pragma once

#include <QString>

#include <array>
#include <string>
#include <vector>

// A view looked at as a user reads it in each interface language and at the widths a window
// takes. The interface language is chosen once per process, so a test that is to hold in each
// language runs its checks in a child test, which this program starts again in a process of its
// own per language, with the language in its environment.
namespace corvane::test {

// The interface languages every layout is looked at in.
inline const std::array<QString, 2> interfaceLanguages{QStringLiteral("en"),
                                                       QStringLiteral("zh_Hans")};

// The window's smallest width, a common laptop width and a wide one.
inline constexpr std::array<int, 3> windowWidths{980, 1100, 1400};

// Runs `childTest` ("Suite.Name") of this program once per interface language, each in a
// process of its own, and expects each to pass (a skipped child also ends well, so it is told
// apart).
void runInEachLanguage(const std::string& childTest);

// The language of this process when it is such a child, its translation installed; empty
// outside a child, where the child test skips.
QString childLanguage();

// The name a picture of `name` is saved under in this child's language, at `width` when given:
// "name_1100_zh_Hans".
std::string screenshotName(const std::string& name, int width = 0);

// The faults of a layout check, one an indented line, for a failure message.
std::string faultLines(const std::vector<std::string>& faults);

}  // namespace corvane::test
