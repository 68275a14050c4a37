#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// A running process as /proc shows it.
struct RunningProcess {
    pid_t pid = 0;
    pid_t process_group = 0;
    pid_t parent = 0;
    // The state letter of "stat" ('R', 'S', 'Z', ...).
    char state = 0;
    std::vector<std::string> arguments;
};

// Every process whose command line could be read. A process that ends while the scan reads it
// is left out, never an error.
std::vector<RunningProcess> running_processes();

// The processes with `marker` as one of their arguments.
std::vector<pid_t> processes_with_argument(std::string_view marker);

// The processes of one process group.
std::vector<pid_t> processes_in_group(pid_t process_group);

// A text unique to this test process and call, to put on a stand-in's command line so that a
// scan finds only this run's stand-ins, never those of another run on the same machine.
std::string unique_marker(std::string_view prefix);

// Kills every process with the marker as an argument when it goes out of scope, so that a
// failed assertion does not leave the stand-in running.
class KillMarkedOnExit {
  public:
    explicit KillMarkedOnExit(std::string marker) : m_marker(std::move(marker)) {}
    KillMarkedOnExit(const KillMarkedOnExit&) = delete;
    KillMarkedOnExit& operator=(const KillMarkedOnExit&) = delete;
    ~KillMarkedOnExit();

  private:
    std::string m_marker;
};

}  // namespace corvane::test
