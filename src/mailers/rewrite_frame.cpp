#include "mailers/rewrite_frame.h"

#include <set>

#include "dos/keep.h"
#include "dos/replace_file.h"
#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "dos/text_rules.h"
#include "mailers/line_rules.h"
#include "screen/windows.h"

namespace mailers {

RewriteNames ListedFileNames(const std::string& path, std::string_view backupExtension) {
  std::string temporary = ForceExtension(path, "$$$");
  return {path, path, temporary, temporary, path, ForceExtension(path, backupExtension), temporary};
}

void RewriteTextFile(conferences::RunState& state, const RewriteNames& names, std::string_view statusText,
                     const RewriteLines& rewrite) {
  // Finishing a cut run that has put the new file in place already.
  if (dos::ReplacedByCutRun(state.dos, names.name, names.replacement)) return;
  dos::OpenResult source = dos::OpenForReading(state.dos, names.source);
  if (!source) dos::FatalOpenError(names.sourceMessage, source.failure);
  // A listed "X.$$$" or "X.DVN" would be its own temporary file or backup,
  // and the rewrite would destroy it.
  const std::string sourceHost = dos::ResolvePath(state.dos, names.source);
  if (dos::ResolvePath(state.dos, names.temporary) == sourceHost) {
    dos::FatalOpenError(names.temporaryMessage);
  }
  if (dos::ResolvePath(state.dos, names.backup) == sourceHost) dos::FatalOpenError(names.backup);
  dos::OpenResult temporary = dos::CreateFile(state.dos, names.temporary, source->hostPath);
  if (!temporary) dos::FatalOpenError(names.temporaryMessage, temporary.failure);
  screen::ShowStatusLine(state.screen, statusText);

  dos::TextReader reader = dos::MakeTextReader(*source);
  dos::TextWriter writer = dos::MakeTextWriter(*temporary);
  rewrite(reader, writer);
  dos::FlushWriter(writer);
  dos::Close(*temporary);
  dos::Close(*source);
  dos::BackupAndReplace(state.dos, names.name, names.backup, names.replacement);
}

std::vector<std::string> ListedFiles(conferences::RunState& state, const std::string& listPath, bool tnetList,
                                     bool required) {
  std::vector<std::string> paths;
  dos::OpenResult list = dos::OpenForReading(state.dos, listPath);
  if (!list) {
    if (required) dos::FatalOpenError(listPath, list.failure);
    return paths;
  }
  dos::TextReader reader = dos::MakeTextReader(*list);
  std::string line;
  bool firstLine = true;
  // A file named twice is rewritten once: a second pass would renumber it
  // again and overwrite its backup with the once-renumbered text.
  std::set<std::string> rewritten;
  // The end of the list file ends the list like an empty entry.
  while (dos::ReadLine(reader, line)) {
    ListEntry entry = tnetList ? TnetListEntry(line, firstLine) : AreasListEntry(line);
    firstLine = false;
    if (entry == ListEntry::kEnd) break;
    if (entry != ListEntry::kFile) continue;
    std::string path(dos::Trim(line));
    std::string hostPath = dos::ResolvePath(state.dos, path);
    if (!hostPath.empty() && !rewritten.insert(hostPath).second) continue;
    paths.push_back(path);
  }
  dos::Close(*list);
  return paths;
}

void ForEachListedFile(conferences::RunState& state, const std::string& listPath, bool tnetList,
                       const std::function<void(const std::string& path)>& rewriteFile) {
  for (const std::string& path : ListedFiles(state, listPath, tnetList, true)) rewriteFile(path);
}

}  // namespace mailers
