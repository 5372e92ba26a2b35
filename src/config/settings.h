// The Settings that DORVANE.CFG fills.
#pragma once

#include <string>

namespace config {

struct Settings {
  bool AREAS = false;
  bool SORT = false;
  bool LogActions = false;  // LOG
  bool AREASFILE = false;
  std::string AreasFileList;
  bool WILDCAT = false;
  std::string WildcatDir;
  bool WILDMAIL = false;
  bool WILDMAIL3 = false;
  std::string MailerDir;
  bool GOMAIL = false;
  std::string GoMailDir;
  bool TNET = false;
  bool TNETFILE = false;
  std::string TnetFileList;
};

}  // namespace config
