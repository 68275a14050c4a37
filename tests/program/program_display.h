#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

// An X server of the test's own (Xvfb, on a display it picks free) for runs of the program that
// take keys as a user types them: the offscreen platform takes none from outside the program.
// Keys go through xdotool to the window that has the keyboard.
class ProgramDisplay {
  public:
    ProgramDisplay();
    ~ProgramDisplay();
    ProgramDisplay(const ProgramDisplay&) = delete;
    ProgramDisplay& operator=(const ProgramDisplay&) = delete;

    // Empty while the server runs; otherwise why it does not (no Xvfb or xdotool).
    const std::string& unavailableReason() const { return m_unavailableReason; }
    // The DISPLAY value, ":<number>".
    const std::string& name() const { return m_name; }
    // The environment a program run on this display needs.
    std::vector<std::pair<std::string, std::string>> environment() const;

    // The shown windows whose title matches the extended regular expression.
    std::vector<std::string> windows(const std::string& title) const;
    // Gives the window the keyboard; answers whether it has it.
    bool focus(const std::string& window) const;
    // Whether the window has the keyboard.
    bool hasFocus(const std::string& window) const;
    // Presses the keys ("ctrl+comma", "Return") one after the other in the focused window.
    void press(const std::vector<std::string>& keys) const;
    // Types the text into the focused window.
    void type(const std::string& text) const;

  private:
    // Starts the server on the display; answers the number it reports once it takes
    // connections, or nothing when it did not start.
    std::optional<std::string> startServer(int display);
    std::string xdotool(const std::vector<std::string>& arguments) const;

    pid_t m_server = -1;
    std::string m_name;
    std::string m_unavailableReason;
};

}  // namespace corvane::test
