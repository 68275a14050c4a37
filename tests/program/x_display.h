#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::test {

// A private X server (Xvfb, on a display number it picks itself, without TCP) for the few
// program tests that must type into the real program as a person does: the offscreen platform
// takes no keys from outside the process. Keys go through xdotool to the focused window.
class XDisplay {
  public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":<number>", or empty when the server did not start.
    const std::string& name() const { return m_name; }
    // Gives the keyboard focus to the first window whose title contains the text; false when
    // none shows within two minutes.
    bool focusWindowTitled(const std::string& title) const;
    // Sends key chords ("ctrl+shift+f", "Return") to the focused window, one after the other.
    void keys(const std::vector<std::string>& chords) const;
    // Types the text into the focused window.
    void type(const std::string& text) const;

  private:
    pid_t m_pid = -1;
    std::string m_name;
};

}  // namespace corvane::test
