// A ConfList written as text, for tests of the renumbering.
#pragma once

#include <sstream>
#include <string>

#include "conferences/conf_list.h"

namespace support {

// Old numbers in list order; "7d" is Deleted, "15c" Cleared.
inline conferences::ConfList MakeList(const std::string& order) {
  conferences::ConfList list;
  std::istringstream in(order);
  for (std::string item; in >> item;) {
    conferences::ConfNode node;
    node.Number = static_cast<uint16_t>(std::stoi(item));
    node.Deleted = item.back() == 'd';
    node.Cleared = item.back() == 'c';
    list.push_back(node);
  }
  return list;
}

}  // namespace support
