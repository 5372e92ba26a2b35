// Writes the fuzz targets' starting corpora from sample boards made by the
// builder: make_seeds DIR gives DIR/<target>/seed-N for every target.
#include <cstdio>

#include "board_builder/board_builder.h"
#include "fuzz/fuzz_input.h"
#include "headless_screen/headless.h"
#include "screen/keys.h"
#include "shell/run.h"
#include "tests/shell/earlier_journals.h"

namespace {

namespace fs = std::filesystem;

// The edits of the seeds: a move to the front, a deletion, a clearing; and
// moves alone (the user file is then rewritten in place).
const std::string kEdit = std::string("\x00\x03\x02\x01\x03\x02\x01\x05", 8);
const std::string kMovesOnly = std::string("\x00\x03\x05\x01", 4);

void WriteSeed(const fs::path& directory, int& number, const std::string& bytes) {
  fuzz::WriteFile(directory / ("seed-" + std::to_string(number++)), bytes);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The journal of the board processed with a clearing and a deletion.
std::string ProcessedJournal(const fs::path& dir) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  {
    screen::HeadlessBackend backend;
    shell::RunState state;
    screen::InitScreen(state.Screen, backend, state.Pool);
    state.Dos.Durable = false;
    backend.Keys = {screen::AltKey('C'), screen::kKeyDown, screen::AltKey('D'), screen::kKeyF10, ' ', ' ', ' ', ' '};
    state.ProgramDirectory = dir.string() + "/";
    shell::RunDorvane(state);
  }
  fs::current_path(previous);
  return fuzz::ReadFile(dir / "WC" / "DORVANE.JNL");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path boards = fuzz::ScratchDirectory();
  int config = 0, lines = 0, log = 0, records = 0, journals = 0;

  builder::BoardOptions variants[4];
  variants[0].Mailers = variants[0].Tnet = variants[0].Tomcat = true;
  variants[1].Conferences = 3;
  variants[1].Users = 2;
  variants[1].Mailers = variants[1].AreasFile = variants[1].TnetFile = variants[1].Tomcat = true;
  variants[1].Sort = variants[1].Log = true;
  variants[2].Conferences = 25;
  variants[2].TrailingBytes = 100;
  variants[2].Mailers = variants[2].Tnet = true;
  variants[3].Conferences = 1;
  variants[3].Users = 1;
  variants[3].SecurityLevels = 1;
  for (int v = 0; v < 4; ++v) {
    const fs::path dir = boards / ("board" + std::to_string(v));
    builder::BuildBoard(dir.string(), variants[v]);
    const auto file = [&](const std::string& relative) { return fuzz::ReadFile(dir / relative); };

    // The configuration with its drive at the target's current directory.
    const std::string cfg = Replace(file("DORVANE.CFG"), dir.string(), ".");
    WriteSeed(out / "config", config, fuzz::JoinFiles({cfg, file("MAIL/AREAS.LST"), file("MAIL/TNET.LST")}));

    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      const bool text = entry.path().parent_path().filename() == "MAIL" ? name != "GOMAIL.DAT"
                                                                        : name == "TNET.CFG" || name == "TOMCAT.CFG";
      if (entry.is_regular_file() && text)
        WriteSeed(out / "line_rules", lines,
                  fuzz::JoinFiles({std::string(1, '\x0A') + kEdit, fuzz::ReadFile(entry.path())}));
    }

    const std::string wc = "WC/";
    for (const std::string& edit : {kEdit, kMovesOnly})
      WriteSeed(out / "record_files", records,
                fuzz::JoinFiles({edit, file(wc + "CONFDESC.DAT"), file(wc + "MAKEWILD.DAT"), file(wc + "SECLEVEL.DAT"),
                                 file(wc + "USERS/ALLUSERS.DAT")}));

    // Last, as it changes the board: its journal whole, and as a run cut
    // before its last units left it.
    const std::string journal = ProcessedJournal(dir);
    if (!journal.empty()) {
      WriteSeed(out / "journal", journals, journal);
      WriteSeed(out / "journal", journals, journal.substr(0, journal.rfind("\ndone ") + 1));
    }
  }
  // Journals as the releases before wrote them, whose fields go by position.
  for (const char* earlier : {earlier::kVersion1Sample, earlier::kVersion2Sample, earlier::kVersion2SecondRun})
    WriteSeed(out / "journal", journals, earlier);
  const std::string logs[] = {"", "An earlier block\r\n", "An earlier block\r\n\x1A",
                              std::string(300, 'x') + "\x1A" + std::string(20, 'y') + "\x1A" + "z"};
  for (const std::string& earlier : logs)
    WriteSeed(out / "action_log", log, fuzz::JoinFiles({"\x05" + kEdit, earlier}));
  std::printf("seeds: config %d, line_rules %d, action_log %d, record_files %d, journal %d\n", config, lines, log,
              records, journals);
  return 0;
}
