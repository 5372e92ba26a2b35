// Runs the built program in a detached tmux session of 80 x 25 on a private
// server socket, sends keys to it and reads the pane back as cells with
// their CGA attributes.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace shelltest {

struct CommandResult {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string output;
};

// Runs a program with arguments (no shell) and collects its standard output
// (and its standard error, with withStandardError). nullInput: standard
// input from /dev/null.
inline CommandResult RunCommand(const std::vector<std::string>& args, bool withStandardError = false,
                                bool nullInput = false) {
  CommandResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  if (withStandardError) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  if (nullInput) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return result;
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// One cell of the pane: its character as UTF-8 and its colours in CGA
// numbering (0 black, 1 blue, 2 green, 3 cyan, 4 red, ... 15 white).
struct PaneCell {
  std::string ch = " ";
  int fg = -1;  // -1: the terminal's default
  int bg = -1;
  int Attr() const { return (bg < 0 ? 0 : bg) << 4 | (fg < 0 ? 7 : fg); }
};

using PaneCells = std::vector<std::vector<PaneCell>>;  // [row][column], 0-based

// ANSI colour index (0 black, 1 red, 2 green, 3 yellow, 4 blue, ...) to CGA.
inline int AnsiToCga(int ansi) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[ansi & 7] | (ansi & 8);
}

// Nearest of the 16 CGA colours for a 24-bit colour.
inline int RgbToCga(int r, int g, int b) {
  static constexpr int kPalette[16][3] = {
      {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
      {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
  };
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const long dr = r - kPalette[i][0], dg = g - kPalette[i][1], db = b - kPalette[i][2];
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Parses `capture-pane -p -e -N` output into cells. Bold with a dark
// foreground counts as its bright colour, as terminals show it.
inline PaneCells ParsePane(const std::string& text, int columns = 80, int rows = 25) {
  PaneCells cells(static_cast<std::size_t>(rows), std::vector<PaneCell>(static_cast<std::size_t>(columns)));
  int fg = -1, bg = -1;
  bool bold = false;
  int x = 0, y = 0;
  auto effectiveFg = [&] { return (bold && fg >= 0 && fg < 8) ? fg | 8 : fg; };
  std::size_t i = 0;
  while (i < text.size() && y < rows) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> params;
        std::string number;
        for (std::size_t k = i + 2; k <= end; ++k) {
          if (k == end || text[k] == ';' || text[k] == ':') {
            params.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
          } else {
            number += text[k];
          }
        }
        for (std::size_t k = 0; k < params.size(); ++k) {
          const int p = params[k];
          if (p == 0) {
            fg = bg = -1;
            bold = false;
          } else if (p == 1) {
            bold = true;
          } else if (p == 22) {
            bold = false;
          } else if (p >= 30 && p <= 37) {
            fg = AnsiToCga(p - 30);
          } else if (p == 39) {
            fg = -1;
          } else if (p >= 40 && p <= 47) {
            bg = AnsiToCga(p - 40);
          } else if (p == 49) {
            bg = -1;
          } else if (p >= 90 && p <= 97) {
            fg = AnsiToCga(p - 90) | 8;
          } else if (p >= 100 && p <= 107) {
            bg = AnsiToCga(p - 100) | 8;
          } else if ((p == 38 || p == 48) && k + 1 < params.size()) {
            int colour = -1;
            if (params[k + 1] == 5 && k + 2 < params.size()) {
              const int n = params[k + 2];
              colour = n < 16 ? AnsiToCga(n) : -1;
              k += 2;
            } else if (params[k + 1] == 2 && k + 4 < params.size()) {
              colour = RgbToCga(params[k + 2], params[k + 3], params[k + 4]);
              k += 4;
            }
            (p == 38 ? fg : bg) = colour;
          }
        }
      }
      i = end + 1;
      continue;
    }
    if (c == '\n') {
      ++y;
      x = 0;
      ++i;
      continue;
    }
    std::size_t length = 1;
    if (c >= 0xF0) length = 4;
    else if (c >= 0xE0) length = 3;
    else if (c >= 0xC0) length = 2;
    if (x < columns) {
      PaneCell& cell = cells[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      cell.ch = text.substr(i, length);
      cell.fg = effectiveFg();
      cell.bg = bg;
    }
    ++x;
    i += length;
  }
  return cells;
}

// The number of characters of a UTF-8 text.
inline std::size_t Utf8Length(const std::string& text) {
  std::size_t length = 0;
  for (unsigned char c : text) length += (c & 0xC0) != 0x80;
  return length;
}

// The text of a pane row (0-based), UTF-8, trailing blanks kept.
inline std::string PaneRow(const PaneCells& cells, int row) {
  std::string text;
  for (const PaneCell& cell : cells[static_cast<std::size_t>(row)]) text += cell.ch;
  return text;
}

inline std::string UniqueSocketName() {
  static std::atomic<int> counter{0};
  return "dorvane-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

class TmuxSession {
 public:
  TmuxSession() : socket_(UniqueSocketName()) {}
  ~TmuxSession() { Kill(); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts a shell script in an 80 x 25 pane (no status line) in dir.
  bool Start(const std::filesystem::path& dir, const std::string& script, int columns = 80, int rows = 25) {
    configPath_ = dir / ".tmux.conf";
    std::ofstream(configPath_) << "set -g status off\nset -g history-limit 0\n";
    const std::filesystem::path scriptPath = dir / ".session.sh";
    // A DORVANE.CFG of the user's own (~/.config/dorvane/) is never read by
    // a test: the XDG directory is one inside dir, empty unless a test
    // fills it or names another.
    std::ofstream(scriptPath) << "XDG_CONFIG_HOME=\"$PWD/.xdg\"; export XDG_CONFIG_HOME\n" << script;
    started_ = true;
    const bool ok = Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-c",
                          dir.string(), "sh " + scriptPath.string()})
                        .status == 0;
    socketPath_ = Tmux({"display-message", "-p", "#{socket_path}"}).output;
    while (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
    return ok;
  }

  CommandResult Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", configPath_.string()});
    return RunCommand(args);
  }

  // Keys in tmux's names ("Space", "M-i", "F10", "Escape") or literal text.
  void SendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "0"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  void SendLiteral(const std::string& text) const { Tmux({"send-keys", "-t", "0", "-l", text}); }

  std::string CaptureText() const { return Tmux({"capture-pane", "-t", "0", "-p", "-N"}).output; }
  PaneCells Capture() const { return ParsePane(Tmux({"capture-pane", "-t", "0", "-p", "-e", "-N"}).output); }

  // Polls the pane until the condition holds on its cells (20 s at most:
  // the suites run in parallel, some under the sanitizers).
  bool WaitFor(const std::function<bool(const PaneCells&)>& condition, PaneCells* last = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      PaneCells cells = Capture();
      const bool met = condition(cells);
      if (last != nullptr) *last = cells;
      if (met) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Waits for a text anywhere on the pane.
  bool WaitForText(const std::string& text, PaneCells* last = nullptr,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    return WaitFor(
        [&](const PaneCells& cells) {
          for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
            if (PaneRow(cells, row).find(text) != std::string::npos) return true;
          }
          return false;
        },
        last, timeout);
  }

  void Kill() {
    if (!started_) return;
    started_ = false;
    Tmux({"kill-server"});
    // The server leaves its socket behind.
    if (!socketPath_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(socketPath_, ignored);
    }
  }

 private:
  std::string socket_;
  std::string socketPath_;
  std::filesystem::path configPath_ = "/dev/null";
  bool started_ = false;
};

// The UTF-8 form of the code page 437 characters the tests look for.
inline const char* kShade = "\u2592";  // 0xB1

}  // namespace shelltest
