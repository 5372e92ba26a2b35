// The frame every line-based mail file goes through: open the file, create
// its temporary file, show the status text, let the file's own rule rewrite
// the lines, close both and put the new file in place with a backup.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conferences/run_state.h"
#include "dos/text_file.h"

namespace mailers {

struct RewriteNames {
  std::string source;            // opened for reading
  std::string sourceMessage;     // named by FatalError when it cannot be opened
  std::string temporary;         // created
  std::string temporaryMessage;  // named by FatalError when it cannot be created
  std::string name;              // replaced, the old file kept as backup
  std::string backup;
  std::string replacement;       // the temporary file, as it is put in place
};

// A file named in a list: every name spelt from the listed path.
RewriteNames ListedFileNames(const std::string& path, std::string_view backupExtension);

using RewriteLines = std::function<void(dos::TextReader& source, dos::TextWriter& temporary)>;

// Runs the whole rewrite of one text file inside the step's open window.
void RewriteTextFile(conferences::RunState& state, const RewriteNames& names, std::string_view statusText,
                     const RewriteLines& rewrite);

// The files a list names, in list order, each once (by its host file);
// a list that cannot be read is FatalError when required, else none.
std::vector<std::string> ListedFiles(conferences::RunState& state, const std::string& listPath, bool tnetList,
                                     bool required);

// The file of a list that ends as rule says: each listed file is rewritten
// by rewriteFile; the list itself is a required file.
void ForEachListedFile(conferences::RunState& state, const std::string& listPath, bool tnetList,
                       const std::function<void(const std::string& path)>& rewriteFile);

}  // namespace mailers
