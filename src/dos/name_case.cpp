/*
 * Spells the last component of a new file's path in the letter case of a model file, leaving its
 * directory part alone.
 */
#include "dos/name_case.h"

#include "dos/host_files.h"

namespace dos {

std::string NameInCaseOf(std::string_view name, std::string_view model) {
  bool lower = false, upper = false;
  for (const char c : model) {
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  // A single upper-case letter in the model keeps the name: "data.txt" turns "NEW.DAT" into
  // "new.dat", but "Data.txt" or "123" does not.
  if (!lower || upper) return std::string(name);
  return AsciiLowerText(name);
}

std::string_view LastName(std::string_view hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

std::string NewNameLike(const std::string& hostPath, std::string_view modelHostPath) {
  if (hostPath.empty() || modelHostPath.empty() || host::NameExists(hostPath)) return hostPath;
  const std::string_view name = LastName(hostPath);
  return hostPath.substr(0, hostPath.size() - name.size()) + NameInCaseOf(name, LastName(modelHostPath));
}

}  // namespace dos
