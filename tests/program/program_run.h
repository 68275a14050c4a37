#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace corvane::test {

// The built `corvane` program on the offscreen platform, with a home, configuration, data,
// cache, runtime and temporary folder of its own, and a settings file that names a git which
// logs each of its runs with the process that started it.
class ProgramRun {
  public:
    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The folder of the settings file, made before the start.
    std::filesystem::path configFolder() const { return m_dir / "config" / "Corvane"; }
    std::filesystem::path temporaryFolder() const { return m_dir / "tmp"; }
    std::filesystem::path runtimeFolder() const { return m_dir / "runtime"; }
    std::filesystem::path gitLog() const { return m_dir / "git.log"; }
    const std::filesystem::path& folder() const { return m_dir.path(); }

    // Starts the program (the built one unless named) with the environment added and the
    // arguments given; it logs its output, standard error included.
    void start(const std::vector<std::pair<std::string, std::string>>& environment,
               const std::vector<std::string>& arguments = {},
               const std::filesystem::path& program = CORVANE_PROGRAM);
    // Starts the program once more while the first start runs, with the same folders, and
    // waits for this second start to end: answers its exit status, -1 when a signal ended it
    // or it did not end within the limit (it is killed then). `started` learns its process.
    int startAgain(const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& arguments,
                   std::chrono::milliseconds limit = std::chrono::minutes(2),
                   pid_t* started = nullptr);
    // Serves until the condition holds; false when the program ended or the limit passed.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds limit = std::chrono::minutes(2)) const;
    void signal(int number) const;
    // Waits for the end (killing the program once the limit passed) and answers what went
    // wrong ("" when it exited with 0).
    std::string finish(std::chrono::milliseconds limit = std::chrono::minutes(2));
    // The exit status after finish(), -1 when a signal ended the program.
    int exitStatus() const { return m_exitStatus; }
    std::string output() const;
    pid_t pid() const { return m_pid; }
    // How many of git's logged runs name the command.
    std::size_t runsOf(const std::string& command) const;
    // How many of git's logged runs the process started.
    std::size_t runsStartedBy(pid_t process) const;

  private:
    // Starts the program as `start` describes and answers its process.
    pid_t spawn(const std::vector<std::pair<std::string, std::string>>& environment,
                const std::vector<std::string>& arguments, const std::filesystem::path& program);

    TempDir m_dir{"corvane-program"};
    pid_t m_pid = -1;
    int m_exitStatus = -1;
};

// Every entry left under the folder, as paths relative to it, empty folders left out.
std::vector<std::string> filesLeftIn(const std::filesystem::path& folder);

}  // namespace corvane::test
