#include "shell/config_location.h"

#include "dos/text_rules.h"

namespace shell {

namespace {

constexpr const char* kConfigName = "DORVANE.CFG";

std::string WithSlash(std::string directory) {
  if (!directory.empty() && directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace

std::string XdgConfigDirectory(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return WithSlash(xdgConfigHome) + "dorvane/";
  if (home != nullptr && home[0] != '\0') return WithSlash(home) + ".config/dorvane/";
  return {};
}

ConfigLocation LocateConfiguration(const dos::Dos& dos, const std::string& configOption,
                                   const std::string& programDirectory, const std::string& xdgDirectory) {
  ConfigLocation location;
  if (!configOption.empty()) {
    location.file = dos::AbsoluteHostPath(configOption);
    location.directory = dos::DirectoryPart(location.file, dos::kHostSeparator);
    location.searched = {location.file};
    return location;
  }
  location.directory = programDirectory;
  location.file = programDirectory + kConfigName;
  location.searched = {location.file};
  if (dos::FileExists(dos, location.file) || xdgDirectory.empty()) return location;
  const std::string xdgFile = xdgDirectory + kConfigName;
  location.searched.push_back(xdgFile);
  if (dos::FileExists(dos, xdgFile)) {
    location.directory = xdgDirectory;
    location.file = xdgFile;
  }
  return location;
}

}  // namespace shell
