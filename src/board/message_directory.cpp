#include "board/message_directory.h"

#include <algorithm>
#include <cstring>

#include "dos/run/keep.h"

#include "dos/text_rules.h"

namespace board {

void FoldInto(std::string_view name, std::string& folded) {
  folded.assign(name);
  for (char& letter : folded) letter = dos::AsciiLower(letter);
}

void FoldTable::Resize(std::size_t count) {
  slots_.assign(count, Slot{});
  const std::size_t mask = count - 1;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    const std::size_t hash = std::hash<std::string_view>()(entries_[index].folded);
    std::size_t slot = hash & mask;
    while (slots_[slot].index != 0) slot = (slot + 1) & mask;
    slots_[slot] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(index + 1)};
  }
}

void DirectoryModel::Fill(std::vector<ListedName>& names) {
  byFold.Reserve(names.size() * 2);
  for (ListedName& listed : names) {
    Entry entry;
    entry.looked = listed.looked == ListedName::Looked::kThere;
    entry.gone = listed.looked == ListedName::Looked::kGone;
    if (entry.looked) entry.status = listed.status;
    Insert(SpellingsOf(listed.name), listed.name, entry);
  }
}

void DirectoryModel::Insert(Spellings& spellings, const std::string& name, const Entry& entry) {
  auto at = std::lower_bound(spellings.begin(), spellings.end(), name,
                             [](const Spelling& spelling, const std::string& key) { return spelling.name < key; });
  if (at != spellings.end() && at->name == name)
    at->entry = entry;
  else
    spellings.insert(at, {name, entry});
}

bool DirectoryModel::Holds(Spellings& spellings, const std::string& name) {
  for (auto at = spellings.begin(); at != spellings.end(); ++at) {
    if (at->name != name) continue;
    if (at->entry.looked || Look(*at)) return true;
    spellings.erase(at);
    return false;
  }
  return false;
}

Found DirectoryModel::Match(Spellings* spellings, const std::string& name) {
  if (spellings == nullptr) return {};
  for (;;) {
    if (spellings->empty()) return {};
    std::size_t index = 0;
    for (std::size_t other = 0; other < spellings->size(); ++other)
      if ((*spellings)[other].name == name) index = other;
    Spelling& spelling = (*spellings)[index];
    if (spelling.entry.looked || Look(spelling)) return {spellings, index};
    spellings->erase(spellings->begin() + static_cast<std::ptrdiff_t>(index));
  }
}

bool DirectoryModel::Look(Spelling& spelling) const {
  if (spelling.entry.gone) return false;
  spelling.entry.looked = listed->Look(spelling.name, spelling.entry.status);
  return spelling.entry.looked;
}

std::string HostPathOf(const DirectoryModel& model, std::string_view name, bool aside) {
  std::string path;
  path.reserve(model.host.size() + name.size() + (aside ? 1 + std::strlen(dos::kKeepDirectoryName) : 0) + 1);
  path.append(model.host).append("/");
  if (aside) path.append(dos::kKeepDirectoryName).append("/");
  path.append(name);
  return path;
}

}  // namespace board
