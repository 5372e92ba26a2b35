// The executor's modes for the files rewritten in place: the same bytes
// whether the run is journalled or not and whether it keeps undo data;
// only where the new form is written differs. A file a cut run replaced
// already is passed over when the run is finished.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "dos/run/keep.h"
#include "shell/executor.h"
#include "shell/run_board.h"

namespace {

using namespace board_test;
using Board = RunBoard;

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

TEST(ExecutorModes, InPlaceFilesAreTheSameBytesInEveryMode) {
  struct File {
    const char* step;
    fs::path (Board::*where)(const std::string&) const;
    const char* name;
    bool preImage;  // rewritten in place through a pre-image without undo data
  };
  const File files[] = {
      {"UpdateMakeWild", &Board::WildcatFile, "MAKEWILD.DAT", false},
      {"UpdateNodeInfo", &Board::NodeFile, "NODEINFO.DAT", false},
      {"UpdateSecLevels", &Board::WildcatFile, "SECLEVEL.DAT", false},
      {"UpdateAllUsers", &Board::UserFile, "ALLUSERS.DAT", true},
  };
  enum class Mode { kNoJournal, kJournal, kNoUndoData };
  auto edited = [] {
    auto board = std::make_unique<Board>(builder::BoardOptions{});
    board->MoveBefore(9, 0);
    board->AsAfterEarlierSteps();
    return board;
  };
  for (const File& file : files) {
    std::unique_ptr<Board> reference = edited();
    const Bytes old = ReadBytes(((*reference).*file.where)(file.name));
    support::CarryOutStepNamed(reference->state, file.step);
    const Bytes expected = ReadBytes(((*reference).*file.where)(file.name));
    ASSERT_NE(expected, old) << file.name;

    for (Mode mode : {Mode::kNoJournal, Mode::kJournal, Mode::kNoUndoData}) {
      SCOPED_TRACE(std::string(file.name) + " mode " + std::to_string(static_cast<int>(mode)));
      std::unique_ptr<Board> board = edited();
      const fs::path path = ((*board).*file.where)(file.name);
      const ino_t before = InodeOf(path);
      if (mode != Mode::kNoJournal) {
        auto record = std::make_shared<dos::RunRecord>();
        record->Originals.emplace(path.string(), dos::IdentityOf(path.string()));
        record->KeepForUndo = mode == Mode::kJournal;
        board->state.Dos.Run = record;
      }
      support::CarryOutStepNamed(board->state, file.step);
      EXPECT_EQ(ReadBytes(path), expected);
      const bool inPlace = mode == Mode::kNoJournal || (mode == Mode::kNoUndoData && file.preImage);
      EXPECT_EQ(InodeOf(path) == before, inPlace);
      EXPECT_FALSE(fs::exists(dos::ReplacementPathOf(path.string())));
      EXPECT_EQ(fs::exists(dos::PreImagePathOf(path.string())), mode == Mode::kNoUndoData && file.preImage);
      if (mode != Mode::kJournal) continue;

      // Finished after a cut that came once the new file had its name: the
      // step passes over it and takes what later steps need from it.
      board->state.Dos.Run->Finishing = true;
      board->state.Board.ConfCount = 0;
      support::CarryOutStepNamed(board->state, file.step);
      EXPECT_EQ(ReadBytes(path), expected);
      if (std::string_view(file.step) == "UpdateMakeWild") {
        EXPECT_EQ(board->state.Board.ConfCount, reference->state.Board.ConfCount);
      }
    }
  }
}

}  // namespace
