#include <array>
#include <set>
#include <string>

#include "board/progress.h"
#include "board/updaters.h"
#include "dos/run_time_error.h"
#include "dos/replace_file.h"
#include "dos/text_rules.h"

namespace board {

namespace {

// "005" for 5: the number in a message-base file name.
std::string MsgFileNumber(uint16_t n) { return dos::PadLeft(dos::Decimal(n), 3, '0'); }

// The final and temporary names of one message-base file, after the
// directory and before/after the number (names in upper case for renaming).
struct MessageFile {
  const char* finalPrefix;
  const char* finalSuffix;
  const char* temporaryPrefix;
  const char* temporarySuffix;
};

// In the order the files are renamed.
constexpr std::array<MessageFile, 5> kRenamed = {{
    {"MSG", ".DAT", "MSG", ".$AT"},
    {"MSG", ".DIA", "MSG", ".$IA"},
    {"MSG", ".IX", "MSG", ".$X"},
    {"origin.", "", "orig$$.", ""},
    {"MSG", ".CRC", "MSG", ".$RC"},
}};

// True when a file was deleted.
bool DeleteMessageFiles(conferences::RunState& state, const conferences::ConfNode& node) {
  const std::string path = node.MsgPath.Str();
  const std::string o = MsgFileNumber(node.Number);
  // A file that cannot be deleted (most often a missing one) is passed over.
  bool deleted = false;
  for (const char* extension : {".dat", ".dia", ".ix", ".crc"})
    deleted = dos::DeleteFile(state.dos, path + "msg" + o + extension) || deleted;
  return dos::DeleteFile(state.dos, path + "origin." + o) || deleted;
}

enum class Pass { kToTemporary, kToFinal };

// The first pass renames a moved conference's files from its old number to
// the temporary names of its new one, the second from those to the final
// names. True when a file was renamed or deleted.
bool RenameMessageFiles(conferences::RunState& state, const conferences::ConfNode& node, uint16_t newNumber,
                        Pass pass) {
  const std::string path = node.MsgPath.Str();
  const std::string o = MsgFileNumber(node.Number);
  const std::string m = MsgFileNumber(newNumber);
  bool changed = false;
  for (const MessageFile& file : kRenamed) {
    const std::string temporary = path + file.temporaryPrefix + m + file.temporarySuffix;
    changed = (pass == Pass::kToTemporary
                   ? dos::ReplaceFile(state.dos, path + file.finalPrefix + o + file.finalSuffix, temporary)
                   : dos::ReplaceFile(state.dos, temporary, path + file.finalPrefix + m + file.finalSuffix)) ||
              changed;
  }
  return changed;
}

}  // namespace

void UpdateMessageBase(conferences::RunState& state) {
  screen::Window* window = conferences::ProcessingWindow(state, " Updating Message Base Files ");
  if (window == nullptr) return;

  // Directories whose names changed: flushed at the end, so a completed run
  // does not lose its renames and deletions to a power failure.
  std::set<std::string> changedDirectories;
  uint16_t counter = 0;
  for (const conferences::ConfNode& node : state.confList) {
    const std::string conf = "Conf: " + node.Name.Str();
    if (node.Deleted || node.Cleared) {
      ShowProgress(state.screen, "Updating Deletions/Clearings", conf);
      if (DeleteMessageFiles(state, node)) changedDirectories.insert(node.MsgPath.Str());
      if (node.Cleared) ++counter;
    } else {
      if (counter != node.Number) {
        ShowProgress(state.screen, "Creating TEMP Files", conf);
        if (RenameMessageFiles(state, node, counter, Pass::kToTemporary)) changedDirectories.insert(node.MsgPath.Str());
      }
      ++counter;
    }
  }

  counter = 0;
  for (const conferences::ConfNode& node : state.confList) {
    if (node.Deleted) continue;
    if (!node.Cleared && counter != node.Number) {
      ShowProgress(state.screen, "Renaming TEMP Files", "Conf: " + node.Name.Str());
      if (RenameMessageFiles(state, node, counter, Pass::kToFinal)) changedDirectories.insert(node.MsgPath.Str());
    }
    ++counter;
  }
  if (state.dos.durable)
    for (const std::string& directory : changedDirectories) dos::FlushDirectory(state.dos, directory + "MSG000.DAT");
  screen::CloseStatusWindow(state.screen, window);
}

}  // namespace board
