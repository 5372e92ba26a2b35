// The record-file steps over arbitrary CONFDESC.DAT, MAKEWILD.DAT,
// SECLEVEL.DAT and ALLUSERS.DAT with an arbitrary edit: loading, the space
// check and the updaters of the board's own files, as the run calls them.
// A run either ends through the program's own error or leaves files of the
// right shape, the old CONFDESC.DAT kept as its backup.
#include "conferences/check_deletion_space.h"
#include "conferences/layouts.h"
#include "conferences/load_conf_list.h"
#include "dos/run_time_error.h"
#include "fuzz/fuzz_input.h"
#include "headless_screen/headless.h"
#include "shell/executor.h"
#include "shell/steps.h"

namespace {

// A directory into a MAKEWILD.DAT path field: the board's files must stay
// inside the scratch directory, whatever the bytes say.
void PutPath(std::string& record, std::size_t offset, const std::string& path) {
  record[offset] = static_cast<char>(path.size());
  record.replace(offset + 1, path.size(), path);
}

// The step of that name, carried out as the run carries it out.
void CarryOut(shell::RunState& state, const std::string& name) {
  const std::size_t index = shell::StepIndex(name);
  FUZZ_CHECK(index < shell::ProcessingSteps().size());
  shell::CarryOutStep(state, shell::ProcessingSteps()[index]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string> files = fuzz::SplitFiles(data, size, 5);
  const std::filesystem::path board = fuzz::ScratchDirectory() / "rec";
  std::filesystem::remove_all(board);
  const std::string wildcat = (board / "WC").string() + "/";
  const std::string users = (board / "USERS").string() + "/";
  if (users.size() > conferences::kPathLength) std::abort();
  std::string makeWild = files[2];
  if (makeWild.size() >= conferences::makewild::kRecordSize) {
    PutPath(makeWild, conferences::makewild::kUserDir, users);
    PutPath(makeWild, conferences::makewild::kNodeDir, wildcat);
  }
  fuzz::WriteFile(board / "WC" / "CONFDESC.DAT", files[1]);
  fuzz::WriteFile(board / "WC" / "MAKEWILD.DAT", makeWild);
  fuzz::WriteFile(board / "WC" / "SECLEVEL.DAT", files[3]);
  fuzz::WriteFile(board / "WC" / "NODEINFO.DAT", std::string(2 * conferences::nodeinfo::kRecordSize, '\x55'));
  fuzz::WriteFile(board / "USERS" / "ALLUSERS.DAT", files[4]);

  screen::HeadlessBackend backend;
  shell::RunState state;
  screen::InitScreen(state.Screen, backend, state.Pool);
  state.Dos.Durable = false;
  state.Settings.WILDCAT = true;
  state.Settings.WildcatDir = wildcat;
  try {
    conferences::CheckDeletionSpace(state.Dos, state.Screen, state.Settings, state.Board);
    conferences::LoadConfList(state.Dos, state.Screen, state.Settings, state.Board);
    if (!conferences::ConfListUsable(state.Screen, state.Board)) return 0;
    fuzz::ApplyEdit(state.Board.ConfList, files[0]);
    state.Board.ChangesMade = true;
    state.Processing = true;
    CarryOut(state, "UpdateConfDesc");
    std::size_t live = 0;
    for (const conferences::ConfNode& node : state.Board.ConfList) live += !node.Deleted;
    FUZZ_CHECK(std::filesystem::file_size(board / "WC" / "CONFDESC.DAT") == live * conferences::confdesc::kRecordSize);
    FUZZ_CHECK(fuzz::ReadFile(board / "WC" / "CONFDESC.DVN") == files[1]);
    CarryOut(state, "UpdateMakeWild");
    CarryOut(state, "UpdateNodeInfo");
    CarryOut(state, "UpdateSecLevels");
    FUZZ_CHECK(std::filesystem::file_size(board / "WC" / "SECLEVEL.DAT") == files[3].size());
    CarryOut(state, "UpdateAllUsers");
    if (!state.Board.DeletionsMade)
      FUZZ_CHECK(std::filesystem::file_size(board / "USERS" / "ALLUSERS.DAT") == files[4].size());
  } catch (const dos::Error&) {
    // A file the program refuses ends the run as the program would: that is a result, not a fault.
  }
  return 0;
}
