/*
 * Keeps a directory's names in memory, grouped by their lower-case form, so that planned moves can
 * be worked out without changing the disk. Fill enters the names as read, and Holds and Match look
 * at a name when it is first asked for, dropping it if it is gone.
 */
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

// Rebuilds the slots alone; the entries stay where they are, so pointers to their spellings remain
// good. count must be a power of two for the mask to work: with 64 slots, hash 130 starts at slot
// 2.
void FoldTable::Resize(std::size_t count) {
  slots_.assign(count, Slot{});
  const std::size_t mask = count - 1;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    const std::size_t hash = std::hash<std::string_view>()(entries_[index].Folded);
    std::size_t slot = hash & mask;
    while (slots_[slot].Index != 0) slot = (slot + 1) & mask;
    slots_[slot] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(index + 1)};
  }
}

void DirectoryModel::Fill(std::vector<ListedName>& names) {
  // For 100 names this asks room for 200, which makes 512 slots.
  ByFold.Reserve(names.size() * 2);
  for (std::size_t index = 0; index < names.size(); ++index) {
    const ListedName& listed = names[index];
    Entry entry;
    entry.Looked = listed.Looked == ListedName::Looked::kThere;
    entry.Gone = listed.Looked == ListedName::Looked::kGone;
    entry.Listed = static_cast<uint32_t>(index);
    if (entry.Looked) entry.Status = listed.Status;
    Insert(SpellingsOf(listed.Name), listed.Name, entry);
  }
}

// Needs the list in byte order and keeps it so, replacing the entry of a name already present. An
// insertion shifts later spellings, so a Found taken before may then point at another one.
void DirectoryModel::Insert(Spellings& spellings, const std::string& name, const Entry& entry) {
  auto at = std::lower_bound(spellings.begin(), spellings.end(), name,
                             [](const Spelling& spelling, const std::string& key) { return spelling.Name < key; });
  if (at != spellings.end() && at->Name == name)
    at->Entry = entry;
  else
    spellings.insert(at, {name, entry});
}

bool DirectoryModel::Holds(Spellings& spellings, const std::string& name) {
  for (auto at = spellings.begin(); at != spellings.end(); ++at) {
    if (at->Name != name) continue;
    if (at->Entry.Looked || Look(*at)) return true;
    // Insert keeps each name once, so no further match can follow.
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
    // Without an exact spelling, index 0 stands: the first in byte order. Asked for a.MSG among
    // A.MSG and a.msg, it tries A.MSG, then a.msg if the first is gone.
    for (std::size_t other = 0; other < spellings->size(); ++other)
      if ((*spellings)[other].Name == name) index = other;
    Spelling& spelling = (*spellings)[index];
    if (spelling.Entry.Looked || Look(spelling)) return {spellings, index};
    spellings->erase(spellings->begin() + static_cast<std::ptrdiff_t>(index));
  }
}

bool DirectoryModel::Look(Spelling& spelling) const {
  if (spelling.Entry.Gone) return false;
  // A failed look does not set Gone; both callers erase the spelling instead.
  spelling.Entry.Looked = Listed->LookListed(spelling.Entry.Listed, spelling.Name, spelling.Entry.Status);
  return spelling.Entry.Looked;
}

std::string HostPathOf(const DirectoryModel& model, std::string_view name, bool aside) {
  std::string path;
  HostPathInto(model, name, aside, path);
  return path;
}

void HostPathInto(const DirectoryModel& model, std::string_view name, bool aside, std::string& path) {
  // name must not be a view into path, whose contents go here first.
  path.clear();
  path.reserve(model.Host.size() + name.size() + (aside ? 1 + std::strlen(dos::kKeepDirectoryName) : 0) + 1);
  path.append(model.Host).append("/");
  if (aside) path.append(dos::kKeepDirectoryName).append("/");
  path.append(name);
}

}  // namespace board
