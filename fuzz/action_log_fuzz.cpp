// The action log appended to an existing log of arbitrary bytes after an
// arbitrary edit: the earlier text stays (cut at an end-of-file mark in its
// last 128 bytes) and the new block follows it whole.
#include <algorithm>

#include "dos/run_time_error.h"
#include "fuzz/fuzz_input.h"
#include "headless_screen/headless.h"
#include "log/action_log.h"
#include "shell/run_state.h"
#include "version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string> files = fuzz::SplitFiles(data, size, 2);
  const std::string& edit = files[0];
  const std::string& earlier = files[1];
  const std::filesystem::path directory = fuzz::ScratchDirectory() / "log";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const bool logExists = edit.empty() || (static_cast<uint8_t>(edit[0]) & 0x80) == 0;
  if (logExists) fuzz::WriteFile(directory / "DORVANE.LOG", earlier);

  screen::HeadlessBackend backend;
  shell::RunState state;
  screen::InitScreen(state.Screen, backend, state.Pool);
  state.Dos.Durable = false;
  state.ProgramDirectory = directory.string() + "/";
  fuzz::MakeList(state.Board.ConfList, edit.empty() ? 10 : 1 + static_cast<uint8_t>(edit[0]) % 100);
  fuzz::ApplyEdit(state.Board.ConfList, edit.empty() ? std::string_view() : std::string_view(edit).substr(1));
  state.Processing = true;
  try {
    actionlog::WriteActionLog(state.Dos, state.Screen, state.Processing, state.ProgramDirectory, state.Board.ConfList,
                              dos::Today());
  } catch (const dos::RunTimeError&) {
    std::abort();  // nothing here can fail
  }

  std::string kept = logExists ? earlier : std::string();
  const std::size_t tail = kept.size() > 128 ? kept.size() - 128 : 0;
  const std::size_t mark = kept.find('\x1A', tail);
  if (mark != std::string::npos) kept.resize(mark);
  const std::string log = fuzz::ReadFile(directory / "DORVANE.LOG");
  FUZZ_CHECK(log.compare(0, kept.size(), kept) == 0);
  const std::string block = log.substr(kept.size());
  FUZZ_CHECK(block.rfind(std::string(78, '-') + "\r\nDorvane v" DORVANE_VERSION "\r\n", 0) == 0);
  std::size_t deleted = 0, deletionLines = 0;
  for (const conferences::ConfNode& node : state.Board.ConfList) deleted += node.Deleted;
  for (std::size_t at = block.find(" DELETED!\r\n"); at != std::string::npos; at = block.find(" DELETED!\r\n", at + 1))
    ++deletionLines;
  FUZZ_CHECK(deleted == deletionLines);
  return 0;
}
