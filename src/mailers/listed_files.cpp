#include "mailers/listed_files.h"

#include <set>

#include "dos/required_file.h"
#include "dos/run_time_error.h"
#include "dos/text_file.h"
#include "dos/text_rules.h"
#include "mailers/line_rules.h"

namespace mailers {

std::vector<std::string> ListedFiles(dos::Dos& dos, const std::string& listPath, bool tnetList, bool required) {
  std::vector<std::string> paths;
  dos::OpenResult list = dos::OpenForReading(dos, listPath);
  if (!list) {
    if (required) dos::FatalOpenError(listPath, list.Failure);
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
    std::string hostPath = dos::ResolvePath(dos, path);
    if (!hostPath.empty() && !rewritten.insert(hostPath).second) continue;
    paths.push_back(path);
  }
  dos::Close(*list);
  return paths;
}

}  // namespace mailers
