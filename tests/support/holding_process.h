// A process of the test's own that holds files open: `sleep`, started by a
// shell that opened the files on descriptors 3, 4, ... before it became
// sleep. Ended (SIGKILL) and reaped when the object goes.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace support {

struct HoldingProcess {
  pid_t pid = 0;

  // Each file is opened for reading (a directory too).
  explicit HoldingProcess(const std::vector<std::string>& files) {
    std::string script;
    for (std::size_t i = 0; i < files.size(); ++i)
      script += "exec " + std::to_string(i + 3) + "<\"$" + std::to_string(i + 1) + "\"\n";
    script += "exec sleep 600\n";
    std::vector<std::string> args = {"sh", "-c", script, "sh"};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) {
      pid = 0;
      return;
    }
    // The files are open once the shell has become sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Program() != "sleep" && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~HoldingProcess() { End(); }
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;

  std::string Program() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
  }
  bool Running() const { return pid > 0 && Program() == "sleep"; }

  void End() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = 0;
  }
};

}  // namespace support
