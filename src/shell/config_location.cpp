#include "shell/config_location.h"

#include "config/read_configuration.h"
#include "dos/text_rules.h"

namespace shell {

namespace {

using config::kConfigName;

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
    location.File = dos::AbsoluteHostPath(configOption);
    location.Directory = dos::DirectoryPart(location.File, dos::kHostSeparator);
    location.Searched = {location.File};
    return location;
  }
  location.Directory = programDirectory;
  location.File = programDirectory + kConfigName;
  location.Searched = {location.File};
  if (dos::FileExists(dos, location.File) || xdgDirectory.empty()) return location;
  const std::string xdgFile = xdgDirectory + kConfigName;
  location.Searched.push_back(xdgFile);
  if (dos::FileExists(dos, xdgFile)) {
    location.Directory = xdgDirectory;
    location.File = xdgFile;
  }
  return location;
}

}  // namespace shell
