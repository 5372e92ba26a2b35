// What differs between two states of a board, in sysop terms. Conferences
// are followed by identity (their definition record), so a renumbered
// conference is one conference under a new number, and every map, user
// field and mail line is checked against where its conference went. What
// does not follow that rule is marked "!".
#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "conferences/conf_list.h"
#include "conferences/layouts.h"
#include "dos/text_rules.h"
#include "inspector/inspector.h"
#include "inspector/text_columns.h"

namespace inspector {

namespace {

// A longer list is cut by Limited, which then says how many items it left out.
constexpr std::size_t kListLimit = 6;    // conferences named in one line
constexpr std::size_t kLinesLimit = 20;  // mail lines shown per file

// The two lists are inverses of each other: when OfBefore[i] is j, OfAfter[j] is i.
// MatchConferences sets both ends of a pair together, and later code follows whichever direction
// it needs.
struct Matching {
  std::vector<int> OfBefore;  // before index -> after index, or -1 (removed)
  std::vector<int> OfAfter;   // after index -> before index, or -1 (added)
};

// kCleared means that the record is still there but took the cleared name during the change. A
// record that already had that name before counts as kLive, because nothing happened to it.
enum class Fate { kLive, kCleared, kRemoved };

// Conference index by stored number (the first one), -1 for none.
using NumberIndex = std::vector<int>;

// The state that all sections of the diff share. ReportDiff fills it by position, so the order of
// the fields matters, and it holds references, so both boards and the options must outlive it.
// Fates and NewNumbers start empty and are filled by PrepareFates before any section runs.
struct Context {
  const Board& Before;
  const Board& After;
  const ReportOptions& Options;
  inspector::Matching Matching;
  NumberIndex BeforeByNumber, AfterByNumber;
  std::vector<Fate> Fates;      // by before index
  std::vector<int> NewNumbers;  // by before index: the number it has after, or -1
  // Goes up as sections find things marked "!". Verdict turns the total into the closing line, so
  // whoever adds a mark must also count it here.
  std::size_t Unexpected = 0;
  bool Differs = false;  // anything at all differs
};

// Builds the identity from the record bytes after the name field (a length byte and kNameLength
// characters), leaving out the two-byte number. A conference that was only renamed or renumbered
// therefore keeps its fingerprint. The record must reach at least to the end of the number field.
std::string Fingerprint(const Conference& conference) {
  namespace cd = conferences::confdesc;
  const auto& record = conference.Record;
  std::string key(record.begin() + cd::kName + 1 + cd::kNameLength, record.begin() + cd::kNumber);
  key.append(record.begin() + cd::kNumber + 2, record.end());
  return key;
}

bool IsClearedName(const std::string& name) { return name == conferences::kClearedName; }

// Pairs conferences one to one, from the strictest test to the loosest, and a pair once made is
// not reconsidered. What stays at -1 is a removed conference on the before side and an added one
// on the after side.
Matching MatchConferences(const Board& before, const Board& after) {
  const auto& beforeConfs = before.Conferences;
  const auto& afterConfs = after.Conferences;
  Matching matching{std::vector<int>(beforeConfs.size(), -1), std::vector<int>(afterConfs.size(), -1)};
  std::vector<std::string> beforeKeys, afterKeys;
  std::vector<std::size_t> beforeHashes, afterHashes;
  for (const auto& conference : beforeConfs)
    beforeKeys.push_back(Fingerprint(conference)), beforeHashes.push_back(std::hash<std::string>{}(beforeKeys.back()));
  for (const auto& conference : afterConfs)
    afterKeys.push_back(Fingerprint(conference)), afterHashes.push_back(std::hash<std::string>{}(afterKeys.back()));
  // The hash only rules out unequal records cheaply. The key comparison decides, so two records
  // with colliding hashes are not paired by mistake.
  auto sameRecord = [&](std::size_t i, std::size_t j) {
    return beforeHashes[i] == afterHashes[j] && beforeKeys[i] == afterKeys[j];
  };
  // True when the record just above or just below is already paired in the same step. If before 4
  // went to after 3, this speaks for before 5 going to after 4.
  auto neighbourAgrees = [&](int i, int j) {
    bool previous = i > 0 && j > 0 && matching.OfBefore[static_cast<std::size_t>(i - 1)] == j - 1;
    bool next = i + 1 < static_cast<int>(beforeConfs.size()) && j + 1 < static_cast<int>(afterConfs.size()) &&
                matching.OfBefore[static_cast<std::size_t>(i + 1)] == j + 1;
    return previous || next;
  };
  // First the same definition and name, then the same definition under another name, last the same
  // name with a changed definition. The last test leaves out the cleared name, which several
  // unrelated records can share.
  std::vector<std::function<bool(std::size_t, std::size_t)>> steps = {
      [&](std::size_t i, std::size_t j) { return sameRecord(i, j) && beforeConfs[i].Name == afterConfs[j].Name; },
      [&](std::size_t i, std::size_t j) { return sameRecord(i, j); },
      [&](std::size_t i, std::size_t j) {
        return beforeConfs[i].Name == afterConfs[j].Name && !IsClearedName(beforeConfs[i].Name);
      },
  };
  for (const auto& compatible : steps) {
    // First the unambiguous pairs, then the rest with their neighbours' help.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t j = 0; j < afterConfs.size(); ++j) {
        // Each pair made shrinks the choice for the records that follow, so one that was ambiguous
        // at first may have a single candidate by the second pass.
        if (matching.OfAfter[j] != -1) continue;
        std::vector<int> candidates;
        for (std::size_t i = 0; i < beforeConfs.size(); ++i)
          if (matching.OfBefore[i] == -1 && compatible(i, j)) candidates.push_back(static_cast<int>(i));
        // The first pass skips a record with several candidates. The second one must choose, and
        // takes the earliest candidate unless a neighbour points to another. With identical
        // records at before 2 and 3, and before 3 already next to a matched pair, the neighbour
        // test picks 3 instead of 2.
        if (candidates.empty() || (pass == 0 && candidates.size() > 1)) continue;
        int chosen = candidates[0];
        for (int i : candidates)
          if (neighbourAgrees(i, static_cast<int>(j))) {
            chosen = i;
            break;
          }
        matching.OfBefore[static_cast<std::size_t>(chosen)] = static_cast<int>(j);
        matching.OfAfter[j] = chosen;
      }
    }
  }
  return matching;
}

// Accepts the -1 that Find returns, so a number that names no conference is treated like a removed
// one and callers need no check of their own.
Fate FateOf(const Context& context, int beforeIndex) {
  return beforeIndex < 0 ? Fate::kRemoved : context.Fates[static_cast<std::size_t>(beforeIndex)];
}

// One slot for each value a 16-bit number can take. The walk goes backwards so that the first of
// several records with the same number wins: with number 12 at positions 3 and 7, slot 12 is set
// to 7 and then overwritten with 3.
NumberIndex IndexByNumber(const Board& board) {
  NumberIndex index(65536, -1);
  for (std::size_t i = board.Conferences.size(); i-- > 0;) index[board.Conferences[i].Number] = static_cast<int>(i);
  return index;
}

int Find(const NumberIndex& index, unsigned number) { return number < index.size() ? index[number] : -1; }

// Adds one entry per before conference, in order, so it must run exactly once and after the
// matching. Both lists are then indexed like Before.Conferences.
void PrepareFates(Context& context) {
  for (std::size_t i = 0; i < context.Before.Conferences.size(); ++i) {
    int j = context.Matching.OfBefore[i];
    Fate fate = Fate::kLive;
    if (j < 0)
      fate = Fate::kRemoved;
    else if (IsClearedName(context.After.Conferences[static_cast<std::size_t>(j)].Name) &&
             !IsClearedName(context.Before.Conferences[i].Name))
      fate = Fate::kCleared;
    context.Fates.push_back(fate);
    context.NewNumbers.push_back(j < 0 ? -1 : context.After.Conferences[static_cast<std::size_t>(j)].Number);
  }
}

// The index must be the one built from the same board, since the position found in it is used
// directly in that board's list.
std::string Label(const Board& board, unsigned number, const NumberIndex& index) {
  int i = Find(index, number);
  if (i < 0) return std::to_string(number) + " (no such conference)";
  return std::to_string(number) + " (" + Printable(board.Conferences[static_cast<std::size_t>(i)].Name) + ")";
}

std::string FilesCompact(unsigned mask) {
  std::vector<std::string> parts;
  for (int kind = 0; kind < kMessageFileKinds; ++kind)
    if (mask & (1u << kind)) parts.push_back(kMessageFileLabels[kind]);
  return parts.empty() ? "none" : Join(parts, " ");
}

// Up to six items are shown in full. With eight, the first six appear, followed by "and 2 more".
std::string Limited(const std::vector<std::string>& items) {
  if (items.size() <= kListLimit) return Join(items, ", ");
  std::vector<std::string> shown(items.begin(), items.begin() + kListLimit);
  return Join(shown, ", ") + " and " + std::to_string(items.size() - kListLimit) + " more";
}

// Positions (in before order) of the pairs that keep their relative order:
// a longest increasing run of after-positions. The others were moved.
std::set<int> KeptInOrder(const Matching& matching) {
  // Only matched conferences take part, so removing or adding one does not make its neighbours
  // count as moved.
  std::vector<int> order;  // before indexes of matched pairs
  for (std::size_t i = 0; i < matching.OfBefore.size(); ++i)
    if (matching.OfBefore[i] >= 0) order.push_back(static_cast<int>(i));
  // tails[p] is the smallest after-position that can end an increasing run of p + 1 pairs, and
  // tailIndex[p] says which pair that is. For after-positions 0, 3, 1, 2 the tails become 0; 0 3;
  // 0 1; 0 1 2. Before indexes 0, 2 and 3 are kept, and index 1 is the one that moved.
  std::vector<int> tails, tailIndex, previous(order.size(), -1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    int value = matching.OfBefore[static_cast<std::size_t>(order[k])];
    auto at = std::lower_bound(tails.begin(), tails.end(), value);
    std::size_t pos = static_cast<std::size_t>(at - tails.begin());
    if (at == tails.end())
      tails.push_back(value), tailIndex.push_back(static_cast<int>(k));
    else
      *at = value, tailIndex[pos] = static_cast<int>(k);
    // Links the pair to the end of the run one shorter, as it stands now. Later replacements in
    // tailIndex do not disturb links already stored.
    previous[k] = pos > 0 ? tailIndex[pos - 1] : -1;
  }
  std::set<int> kept;
  // Walks the links back from the end of the longest run. With no matched pairs there is no run
  // and the set stays empty.
  for (int k = tailIndex.empty() ? -1 : tailIndex.back(); k >= 0; k = previous[static_cast<std::size_t>(k)])
    kept.insert(order[static_cast<std::size_t>(k)]);
  return kept;
}

// What happened to a conference, in the order the summary counts them.
enum class EventKind { kMoved, kRenumbered, kRemoved, kCleared, kRenamed, kChanged, kAdded };
// Indexed by EventKind, so the names must keep the order of the enumerators. The assertion below
// catches a missing or extra name, but not two that are swapped.
constexpr const char* kEventKindNames[] = {"moved", "renumbered", "removed", "cleared", "renamed", "changed", "added"};
constexpr std::size_t kEventKinds = std::size(kEventKindNames);
static_assert(kEventKinds == static_cast<std::size_t>(EventKind::kAdded) + 1);

// Before is -1 for an added conference and After is -1 for a removed one. An event without a Kind
// is dropped before the list is counted or printed.
struct ConferenceEvent {
  std::optional<EventKind> Kind;  // none: nothing happened to it
  int Before = -1, After = -1;    // indexes
  std::vector<std::string> Details;
  bool Unexpected = false;
  // Only such plain events may be folded into one row, because a folded row has no room for
  // details or a mark.
  bool OnlyRenumbered() const { return Kind == EventKind::kRenumbered && Details.empty() && !Unexpected; }
  // Kind must be set. ConferencesDiff asks only for events it has put in its list, and those have
  // one.
  const char* KindName() const { return kEventKindNames[static_cast<std::size_t>(*Kind)]; }
};

std::string ConferencesDiff(Context& context, bool boardState) {
  const auto& beforeConfs = context.Before.Conferences;
  const auto& afterConfs = context.After.Conferences;
  std::set<int> kept = KeptInOrder(context.Matching);
  std::vector<ConferenceEvent> events;
  for (std::size_t i = 0; i < beforeConfs.size(); ++i) {
    int j = context.Matching.OfBefore[i];
    ConferenceEvent event;
    event.Before = static_cast<int>(i);
    event.After = j;
    if (j < 0) {
      event.Kind = EventKind::kRemoved;
      events.push_back(event);
      continue;
    }
    const Conference& oldConf = beforeConfs[i];
    const Conference& newConf = afterConfs[static_cast<std::size_t>(j)];
    Fate fate = FateOf(context, static_cast<int>(i));
    bool renumbered = oldConf.Number != newConf.Number;
    // A conference gets one kind, the weightiest that applies: cleared, then moved, then
    // renumbered. One that moved and changed its number is shown as moved, and its row still gives
    // both numbers.
    if (fate == Fate::kCleared)
      event.Kind = EventKind::kCleared;
    else if (!kept.count(static_cast<int>(i)))
      event.Kind = EventKind::kMoved;
    else if (renumbered)
      event.Kind = EventKind::kRenumbered;
    // A rename alone is reported without a mark. For a cleared conference the new name is the
    // clearing itself, so it is not repeated as a detail.
    if (fate != Fate::kCleared && oldConf.Name != newConf.Name) {
      event.Details.push_back("renamed to \"" + Printable(newConf.Name) + "\"");
      if (!event.Kind) event.Kind = EventKind::kRenamed;
    }
    // Paths that differ only in letter case are the same to DOS and are not reported.
    if (dos::UpperText(oldConf.MsgPath) != dos::UpperText(newConf.MsgPath))
      event.Details.push_back("message base " + oldConf.MsgPath + " -> " + newConf.MsgPath), event.Unexpected = true;
    // Can only be true for a pair made by name in the last matching step, as the first two steps
    // require equal fingerprints.
    if (Fingerprint(oldConf) != Fingerprint(newConf))
      event.Details.push_back("definition changed"), event.Unexpected = true;
    if (boardState) {
      bool live = fate == Fate::kLive;
      std::vector<std::string> lost, gained;
      if (oldConf.ActiveMakeWild && !newConf.ActiveMakeWild) lost.push_back("MAKEWILD.DAT");
      if (!oldConf.ActiveMakeWild && newConf.ActiveMakeWild) gained.push_back("MAKEWILD.DAT");
      if (oldConf.ActiveNodeInfo && !newConf.ActiveNodeInfo) lost.push_back("NODEINFO.DAT");
      if (!oldConf.ActiveNodeInfo && newConf.ActiveNodeInfo) gained.push_back("NODEINFO.DAT");
      if (!lost.empty()) event.Details.push_back("inactive in " + Join(lost, " and "));
      if (!gained.empty()) event.Details.push_back("now active in " + Join(gained, " and "));
      // A conference that lives on should keep its activity, so a change either way is marked. For
      // a cleared one, becoming inactive is expected, and the next line marks it if it is still
      // active.
      if (live && (!lost.empty() || !gained.empty())) event.Unexpected = true;
      if (fate == Fate::kCleared && (newConf.ActiveMakeWild || newConf.ActiveNodeInfo)) event.Unexpected = true;
      if (oldConf.MessageFiles != newConf.MessageFiles) {
        event.Details.push_back("message files " + FilesCompact(oldConf.MessageFiles) + " -> " +
                                FilesCompact(newConf.MessageFiles));
        if (live) event.Unexpected = true;
      }
      // A cleared conference should have no message files left. Losing them is expected and gets
      // no mark, but any that remain do.
      if (fate == Fate::kCleared && newConf.MessageFiles != 0) event.Unexpected = true;
    }
    // Details without a kind of their own, such as a difference in message files alone, make the
    // conference "changed".
    if (!event.Kind && !event.Details.empty()) event.Kind = EventKind::kChanged;
    if (event.Kind) events.push_back(event);
  }
  for (std::size_t j = 0; j < afterConfs.size(); ++j)
    if (context.Matching.OfAfter[j] < 0) events.push_back({EventKind::kAdded, -1, static_cast<int>(j), {}, true});

  std::array<std::size_t, kEventKinds> counts{};
  for (const ConferenceEvent& event : events) ++counts[static_cast<std::size_t>(*event.Kind)];
  std::vector<std::string> summary;
  for (std::size_t kind = 0; kind < kEventKinds; ++kind)
    if (counts[kind]) summary.push_back(std::to_string(counts[kind]) + " " + kEventKindNames[kind]);
  if (!events.empty()) context.Differs = true;
  std::string text = "Conferences: " + std::to_string(beforeConfs.size()) + " -> " + std::to_string(afterConfs.size()) +
                     ": " + (summary.empty() ? "no change" : Join(summary, ", ")) + "\n";
  std::vector<std::vector<std::string>> rows;
  // Neighbouring conferences that were only renumbered share a row. If 10 to 14 became 8 to 12,
  // the table shows "10-14 -> 8-12" with the first and last names. They must follow each other in
  // both record lists, and k then skips the whole run.
  for (std::size_t k = 0; k < events.size();) {
    const ConferenceEvent& event = events[k];
    std::size_t run = 1;
    while (event.OnlyRenumbered() && k + run < events.size() && events[k + run].OnlyRenumbered() &&
           events[k + run].Before == event.Before + static_cast<int>(run) &&
           events[k + run].After == event.After + static_cast<int>(run))
      ++run;
    std::string mark = event.Unexpected ? "!" : "";
    // Counts events and not folded rows. The two agree, because a run never contains a marked
    // event.
    if (event.Unexpected) ++context.Unexpected;
    auto number = [](const std::vector<Conference>& list, int index) {
      return index < 0 ? std::string() : std::to_string(list[static_cast<std::size_t>(index)].Number);
    };
    std::string name = event.Before >= 0 ? Printable(beforeConfs[static_cast<std::size_t>(event.Before)].Name)
                                         : Printable(afterConfs[static_cast<std::size_t>(event.After)].Name);
    std::string oldNumber = number(beforeConfs, event.Before), newNumber = number(afterConfs, event.After);
    if (run > 1) {
      const ConferenceEvent& last = events[k + run - 1];
      oldNumber += "-" + number(beforeConfs, last.Before);
      newNumber += "-" + number(afterConfs, last.After);
      name += " .. " + Printable(beforeConfs[static_cast<std::size_t>(last.Before)].Name);
    }
    std::string details = event.Details.empty() ? "" : ": " + Join(event.Details, "; ");
    rows.push_back({mark, event.KindName(), oldNumber, event.After >= 0 ? "->" : "", newNumber, name + details});
    k += run;
  }
  text += RenderMarkedTable(rows, {false, false, true});
  if (boardState && context.Before.MakeWildCount != context.After.MakeWildCount)
    text += "  MAKEWILD.DAT conference count " + std::to_string(context.Before.MakeWildCount) + " -> " +
            std::to_string(context.After.MakeWildCount) + "\n";
  // Checks the after board against itself, so a wrong count is marked even when it was just as
  // wrong before.
  if (boardState && context.After.MakeWildCount != afterConfs.size()) {
    text += "! MAKEWILD.DAT counts " + std::to_string(context.After.MakeWildCount) +
            " conferences, CONFDESC.DAT holds " + std::to_string(afterConfs.size()) + "\n";
    ++context.Unexpected;
  }
  return text;
}

// What a conference map lost and gained, followed by identity.
struct MapChange {
  // Lost and Gained hold conferences by identity, while Dropped holds bits that named no
  // conference. Empty leaves Dropped out, so the removal of meaningless bits does not by itself
  // count as a change to a user's map.
  std::vector<std::string> Lost, Gained, Dropped;
  bool Unexpected = false;
  bool Empty() const { return Lost.empty() && Gained.empty(); }
};

// Calls visit(n) for every set bit, skipping empty bytes.
template <typename Visit>
void ForEachBit(const ConfBitMap& map, Visit visit) {
  // Visits in rising order, with the lowest bit of a byte first: bit 3 of byte 2 is conference 2 *
  // 8 + 3 = 19.
  for (unsigned byte = 0; byte < map.size(); ++byte)
    if (map[byte] != 0)
      for (unsigned bit = 0; bit < 8; ++bit)
        if (map[byte] & (1u << bit)) visit(byte * 8 + bit);
}

// Works in two passes. The bits set before are looked up at the new number of their conference to
// find losses, then the bits set after are traced back to find gains. A bit that merely moved with
// its conference appears in neither list.
MapChange CompareMaps(const Context& context, const ConfBitMap& before, const ConfBitMap& after) {
  MapChange change;
  auto name = [&](int i) { return Printable(context.Before.Conferences[static_cast<std::size_t>(i)].Name); };
  ForEachBit(before, [&](unsigned n) {
    int i = Find(context.BeforeByNumber, n);
    if (i < 0) {
      // A bit of no conference: Dorvane drops it; one left in place is
      // not counted against the run.
      if (!TestBit(after, n) || Find(context.AfterByNumber, n) >= 0) change.Dropped.push_back(std::to_string(n));
      return;
    }
    Fate fate = FateOf(context, i);
    // This is -1 for a removed conference, which is why that fate is handled before the value is
    // used as a bit number.
    int now = context.NewNumbers[static_cast<std::size_t>(i)];
    if (fate == Fate::kRemoved) {
      change.Lost.push_back(std::to_string(n) + " (" + name(i) + ", removed)");
    } else if (fate == Fate::kCleared) {
      // The bit should have gone with the conference. One still set is only flagged here, and the
      // second pass lists it under Gained.
      if (TestBit(after, static_cast<unsigned>(now)))
        change.Unexpected = true;
      else
        change.Lost.push_back(std::to_string(n) + " (" + name(i) + ", cleared)");
    } else if (!TestBit(after, static_cast<unsigned>(now))) {
      // A live conference must keep its bit under the new number. If 12 became 10, bit 12 before
      // requires bit 10 after, and its absence is a real loss of access.
      change.Lost.push_back(std::to_string(n) + " (" + name(i) + ")");
      change.Unexpected = true;
    }
  });
  ForEachBit(after, [&](unsigned n) {
    int j = Find(context.AfterByNumber, n);
    if (j < 0) {
      if (TestBit(before, n) && Find(context.BeforeByNumber, n) < 0) return;  // kept, see above
      change.Gained.push_back(std::to_string(n) + " (no such conference)");
      change.Unexpected = true;
      return;
    }
    // Asks whether the conference that owns this bit now had its bit set before, under its old
    // number. An added conference has no earlier index, so its bit is a gain.
    int i = context.Matching.OfAfter[static_cast<std::size_t>(j)];
    bool had = i >= 0 && TestBit(before, context.Before.Conferences[static_cast<std::size_t>(i)].Number);
    if (had && FateOf(context, i) == Fate::kLive) return;
    change.Gained.push_back(std::to_string(n) + " (" +
                            Printable(context.After.Conferences[static_cast<std::size_t>(j)].Name) + ")");
    change.Unexpected = true;
  });
  return change;
}

// "same conferences" covers a map whose bits changed only because the numbers did.
std::string DescribeMap(const MapChange& change) {
  std::vector<std::string> parts;
  if (!change.Lost.empty()) parts.push_back("loses " + Limited(change.Lost));
  if (!change.Gained.empty()) parts.push_back("gains " + Limited(change.Gained));
  if (parts.empty()) parts.push_back("same conferences");
  if (!change.Dropped.empty()) parts.push_back("bits of no conference dropped: " + Limited(change.Dropped));
  return Join(parts, "; ");
}

std::string LevelsDiff(Context& context) {
  const auto& beforeLevels = context.Before.Levels;
  const auto& afterLevels = context.After.Levels;
  std::vector<std::vector<std::string>> rows;
  std::size_t changed = 0;
  // Levels are paired by position and not by name. One inserted in the middle therefore shows as
  // renames of those after it, with an added level at the end.
  for (std::size_t k = 0; k < std::max(beforeLevels.size(), afterLevels.size()); ++k) {
    if (k >= beforeLevels.size() || k >= afterLevels.size()) {
      rows.push_back({"!", k < beforeLevels.size() ? Printable(beforeLevels[k].Name) : Printable(afterLevels[k].Name),
                      k < beforeLevels.size() ? "level removed" : "level added"});
      ++context.Unexpected;
      ++changed;
      continue;
    }
    if (beforeLevels[k].Map == afterLevels[k].Map && beforeLevels[k].Name == afterLevels[k].Name) continue;
    ++changed;
    MapChange change = CompareMaps(context, beforeLevels[k].Map, afterLevels[k].Map);
    std::string text = DescribeMap(change);
    if (beforeLevels[k].Name != afterLevels[k].Name)
      text = "renamed to \"" + Printable(afterLevels[k].Name) + "\"; " + text, change.Unexpected = true;
    // The raw number ranges follow in brackets, so that a map which is the same by identity still
    // shows how its numbers shifted.
    text += "  [" + Ranges(SetBits(beforeLevels[k].Map)) + " -> " + Ranges(SetBits(afterLevels[k].Map)) + "]";
    if (change.Unexpected) ++context.Unexpected;
    rows.push_back({change.Unexpected ? "!" : "", Printable(beforeLevels[k].Name), text});
  }
  if (changed) context.Differs = true;
  std::string text = "Security levels: " + std::to_string(beforeLevels.size()) + " -> " +
                     std::to_string(afterLevels.size()) + ": " +
                     (changed ? Count(changed, "map changed", "maps changed") : "no change") + "\n";
  return text + RenderMarkedTable(rows, {});
}

// The conference field's value after a run, for the value before it.
unsigned ExpectedField(const Context& context, unsigned before) {
  // If conference 12 is now 10, a field of 12 should become 10. If 12 was removed or cleared, or
  // named nothing, the result is 0. The fate test also keeps a -1 index away from NewNumbers.
  int i = Find(context.BeforeByNumber, before);
  if (FateOf(context, i) != Fate::kLive) return 0;
  return static_cast<unsigned>(context.NewNumbers[static_cast<std::size_t>(i)]);
}

// A field naming no conference may be reset to 0, as Dorvane does, or be
// left as it was.
bool FieldFollows(const Context& context, unsigned before, unsigned after) {
  if (Find(context.BeforeByNumber, before) < 0 && after == before) return true;
  return ExpectedField(context, before) == after;
}

// Reads both user files in step and compares the records at equal positions. It does not search
// for a user elsewhere, so a record inserted or missing in the middle makes all later pairs
// differ.
std::string UsersDiff(Context& context) {
  const UserFile& beforeUsers = context.Before.Users;
  const UserFile& afterUsers = context.After.Users;
  std::string text = "Users: ";
  UserReader beforeReader, afterReader;
  if (!OpenUsers(context.Before, beforeReader) || !OpenUsers(context.After, afterReader))
    return text + "cannot read both user files; not compared\n";
  text += std::to_string(beforeUsers.UserRecords) + " -> " + std::to_string(afterUsers.UserRecords) + " (records " +
          std::to_string(beforeUsers.RecordSize) + " -> " + std::to_string(afterUsers.RecordSize) +
          " bytes; header value " + std::to_string(beforeUsers.HeaderValue) + " -> " +
          std::to_string(afterUsers.HeaderValue) + ")\n";
  // The header value may stay as it was or shift by exactly the change in record length. With
  // records going from 500 to 492 bytes, it must drop by 8 as well. The signed 64-bit casts keep a
  // growing value from wrapping around.
  if (afterUsers.HeaderValue != beforeUsers.HeaderValue &&
      static_cast<int64_t>(beforeUsers.HeaderValue) - static_cast<int64_t>(afterUsers.HeaderValue) !=
          static_cast<int64_t>(beforeUsers.RecordSize) - static_cast<int64_t>(afterUsers.RecordSize)) {
    text += "! header value changed by another amount than the record length\n";
    ++context.Unexpected;
  }
  std::vector<std::vector<std::string>> rows;
  std::size_t compared = 0, changed = 0, wrong = 0, listed = 0;
  std::size_t fieldChanges = 0, map1Changes = 0, map2Changes = 0;
  User beforeUser, afterUser;
  // Both files are read on every round, even when one has ended. After the loop, a flag that is
  // still true means that its file holds more records than the other.
  bool moreBefore = ReadUser(beforeReader, beforeUser), moreAfter = ReadUser(afterReader, afterUser);
  for (; moreBefore && moreAfter;
       moreBefore = ReadUser(beforeReader, beforeUser), moreAfter = ReadUser(afterReader, afterUser)) {
    ++compared;
    std::vector<std::string> parts;
    bool unexpected = false;
    if (beforeUser.Name != afterUser.Name)
      parts.push_back("name now \"" + Printable(afterUser.Name) + "\""), unexpected = true;
    // Such a record is not translated to the new numbers, so its parts are compared as raw values.
    // It is enough for either side to have the first word set.
    if (beforeUser.FirstWord != 0 || afterUser.FirstWord != 0) {
      // Passed over by Dorvane: carried as read.
      bool same = beforeUser.FirstWord == afterUser.FirstWord && beforeUser.Map1 == afterUser.Map1 &&
                  beforeUser.Map2 == afterUser.Map2 && beforeUser.ConferenceField == afterUser.ConferenceField;
      if (!same) parts.push_back("passed-over record changed"), unexpected = true;
    } else {
      // Tested even when the two values are equal: a field left at 12 while conference 12 became
      // 10 looks unchanged but now points at something else.
      bool follows = FieldFollows(context, beforeUser.ConferenceField, afterUser.ConferenceField);
      if (beforeUser.ConferenceField != afterUser.ConferenceField || !follows) {
        ++fieldChanges;
        std::string part = "conference " + Label(context.Before, beforeUser.ConferenceField, context.BeforeByNumber) +
                           " -> " + Label(context.After, afterUser.ConferenceField, context.AfterByNumber);
        if (!follows)
          part += " (expected " + std::to_string(ExpectedField(context, beforeUser.ConferenceField)) + ")",
              unexpected = true;
        parts.push_back(part);
      }
      const ConfBitMap* maps[2][2] = {{&beforeUser.Map1, &afterUser.Map1}, {&beforeUser.Map2, &afterUser.Map2}};
      for (int k = 0; k < 2; ++k) {
        MapChange change = CompareMaps(context, *maps[k][0], *maps[k][1]);
        if (change.Empty() && !change.Unexpected) continue;
        (k == 0 ? map1Changes : map2Changes)++;
        parts.push_back("map " + std::to_string(k + 1) + " " + DescribeMap(change));
        unexpected = unexpected || change.Unexpected;
      }
      std::vector<std::string> strayEntries;
      // Each conference's block of entry bytes sits at its number times the entry size, so it must
      // move along with the number. With 4-byte entries, a conference going from 12 to 10 has its
      // bytes compared at offset 48 before and 40 after.
      for (std::size_t i = 0; i < context.Before.Conferences.size(); ++i) {
        if (context.NewNumbers[i] < 0) continue;
        constexpr std::size_t kEntry = conferences::allusers::kEntrySize;
        std::size_t from = kEntry * context.Before.Conferences[i].Number,
                    to = kEntry * static_cast<std::size_t>(context.NewNumbers[i]);
        // A number beyond the entries stored on either side has no block to compare and is passed
        // over.
        if (from + kEntry > beforeUser.Entries.size() || to + kEntry > afterUser.Entries.size()) continue;
        if (!std::equal(beforeUser.Entries.begin() + static_cast<std::ptrdiff_t>(from),
                        beforeUser.Entries.begin() + static_cast<std::ptrdiff_t>(from + kEntry),
                        afterUser.Entries.begin() + static_cast<std::ptrdiff_t>(to)))
          strayEntries.push_back(std::to_string(context.Before.Conferences[i].Number));
      }
      if (!strayEntries.empty())
        parts.push_back("entries of conferences " + Limited(strayEntries) + " did not follow them"), unexpected = true;
    }
    if (parts.empty()) continue;
    ++changed;
    // A user counts once towards the total, however many of the parts are wrong.
    if (unexpected) ++wrong, ++context.Unexpected;
    // Every changed user raises listed, but only the first Users of them get a row. With 25
    // changed and a limit of 20, the closing line speaks of 5 more.
    if (listed++ < context.Options.Users)
      rows.push_back(
          {unexpected ? "!" : "", std::to_string(beforeUser.Position), Printable(beforeUser.Name), Join(parts, "; ")});
  }
  if (changed == 0) {
    text += "  " + std::to_string(compared) + " compared: no change\n";
  } else {
    context.Differs = true;
    text += "  " + std::to_string(compared) + " compared: " + std::to_string(changed) + " changed (conference field " +
            std::to_string(fieldChanges) + ", map 1 " + std::to_string(map1Changes) + ", map 2 " +
            std::to_string(map2Changes) + "), " + std::to_string(wrong) + " not following the renumbering\n";
  }
  // The files can differ even if no compared user did, through their record length, header value
  // or number of users.
  if (beforeUsers.RecordSize != afterUsers.RecordSize || beforeUsers.HeaderValue != afterUsers.HeaderValue ||
      moreBefore || moreAfter)
    context.Differs = true;
  text += RenderMarkedTable(rows, {false, true});
  if (listed > context.Options.Users)
    text += "  ... " + Count(listed - context.Options.Users, "more changed user", "more changed users") +
            " (--users N lists more)\n";
  if (moreBefore || moreAfter) {
    text += "! the user files hold a different number of users\n";
    ++context.Unexpected;
  }
  return text;
}

// Trims the ends and turns each run of spaces and tabs into one space, so that lines differing
// only in spacing get the same key.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  for (char ch : dos::Trim(text)) {
    bool blank = ch == ' ' || ch == '\t';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : ch;
  }
  return out;
}

// A line's key: its text with the conference number replaced by the
// conference's identity, so a renumbered line keeps its key. A TNET block's
// four lines carry the identity of their CONF line as owner.
struct KeyedLine {
  std::string Key;
  std::string Owner;
  int Conference = -1;  // before index the line names, or -1
  bool Reference = false;
};

// Both sides name a matched conference by its before index, which makes the keys comparable. A
// line with 12 at before index 4 gives "#A4". If that conference is now 10, the after line with 10
// is traced back and gives "#A4" too. "#B" marks an added conference, "#none" a number without
// one, and "#raw" a word that is no usable number.
std::string Identity(const Context& context, const MailLine& line, bool afterSide) {
  if (!line.Number) return "#raw" + line.Word;
  int i = Find(afterSide ? context.AfterByNumber : context.BeforeByNumber, *line.Number);
  if (i < 0) return "#none" + line.Word;
  if (!afterSide) return "#A" + std::to_string(i);
  int before = context.Matching.OfAfter[static_cast<std::size_t>(i)];
  return before >= 0 ? "#A" + std::to_string(before) : "#B" + std::to_string(i);
}

std::vector<KeyedLine> KeyLines(const Context& context, const MailFile& mail, bool afterSide) {
  std::vector<KeyedLine> keyed;
  std::string blockOwner;
  int blockLeft = 0;
  for (const MailLine& line : mail.Lines) {
    KeyedLine keyedLine;
    if (line.Reference) {
      std::string id = Identity(context, line, afterSide);
      keyedLine.Reference = true;
      // Takes the index back out of the identity: "#A4" gives 4. After lines keep -1, since only
      // before lines are later asked for the fate of their conference.
      if (!afterSide && id.starts_with("#A")) keyedLine.Conference = std::stoi(id.substr(2));
      std::string text = line.Text;
      std::size_t at = text.find(line.Word);
      if (at != std::string::npos && !line.Word.empty()) text.replace(at, line.Word.size(), id);
      // A WM.CFG line is keyed by its conference alone, so nothing else on it affects the pairing.
      keyedLine.Key = mail.Kind == MailKind::kWildMail ? "NETMAIL " + id : CollapseBlanks(text);
      if (mail.Kind == MailKind::kTnet) keyedLine.Owner = blockOwner = id, blockLeft = 4;
    } else {
      keyedLine.Key = CollapseBlanks(line.Text);
      // Prefixing the owner keeps equal lines of different blocks apart. Without it, a common
      // setting from a removed block could pair with the same setting in one that stayed.
      if (mail.Kind == MailKind::kTnet && blockLeft > 0)
        keyedLine.Owner = blockOwner, keyedLine.Key = blockOwner + "|" + keyedLine.Key, --blockLeft;
    }
    keyed.push_back(std::move(keyedLine));
  }
  return keyed;
}

std::string Quoted(std::string_view text) { return "\"" + Printable(dos::Trim(text)) + "\""; }

// Pairs equal keys first, then pairs lines that were commented out, and reports what is left as
// removed or added. It appends its rows to those of the caller and returns the summary for the
// file's header row.
std::string TextMailDiff(Context& context, const MailFile& before, const MailFile& after,
                         std::vector<std::vector<std::string>>& rows) {
  std::vector<KeyedLine> beforeKeys = KeyLines(context, before, false), afterKeys = KeyLines(context, after, true);
  // A queue per key lets repeated lines pair one for one in file order. If a line stands three
  // times before and twice after, the third has no partner and is reported as removed.
  std::map<std::string, std::deque<std::size_t>> afterByKey;
  for (std::size_t j = 0; j < afterKeys.size(); ++j) afterByKey[afterKeys[j].Key].push_back(j);
  std::vector<int> pairOf(beforeKeys.size(), -1);
  std::vector<bool> afterUsed(afterKeys.size(), false);
  for (std::size_t i = 0; i < beforeKeys.size(); ++i) {
    auto& queue = afterByKey[beforeKeys[i].Key];
    if (queue.empty()) continue;
    pairOf[i] = static_cast<int>(queue.front());
    afterUsed[queue.front()] = true;
    queue.pop_front();
  }
  std::size_t renumbered = 0, removed = 0, added = 0, commented = 0;
  bool reordered = false;
  int lastAfter = -1;
  for (std::size_t i = 0; i < beforeKeys.size(); ++i) {
    if (pairOf[i] < 0) continue;
    // Pairs are visited in before order, so an after position lower than the previous one means
    // that lines changed places.
    if (pairOf[i] < lastAfter) reordered = true;
    lastAfter = pairOf[i];
    // The keys already agree, so a different text on a line that names a conference is counted as
    // its renumbering.
    if (before.Lines[i].Text != after.Lines[static_cast<std::size_t>(pairOf[i])].Text && beforeKeys[i].Reference)
      ++renumbered;
  }
  std::size_t shown = 0;
  auto show = [&](bool unexpected, const std::string& what, const std::string& line, const std::string& why) {
    // Counted ahead of the display limit, so a marked line that is not shown still reaches the
    // verdict.
    if (unexpected) ++context.Unexpected;
    if (shown++ < kLinesLimit)
      rows.push_back({unexpected ? "!" : "", "", what, line + (why.empty() ? "" : "  " + why)});
  };
  // WM.CFG turns the NETMAIL line of a conference that is gone into a comment.
  for (std::size_t j = 0; j < afterKeys.size(); ++j) {
    if (afterUsed[j] || before.Kind != MailKind::kWildMail || !after.Lines[j].Text.starts_with("; ")) continue;
    for (std::size_t i = 0; i < beforeKeys.size(); ++i) {
      // Compares the text after "; " with the trimmed original line, and only lines without a
      // partner qualify. This must run before the removed and added lines are reported, or one
      // such line would appear in both lists.
      if (pairOf[i] >= 0 || std::string(dos::Trim(before.Lines[i].Text)) != after.Lines[j].Text.substr(2)) continue;
      pairOf[i] = static_cast<int>(j);
      afterUsed[j] = true;
      ++commented;
      // Commenting out is expected when the conference is gone or the line named none. It is
      // marked when the conference lives on, or when the line was not a conference line at all.
      bool live = beforeKeys[i].Conference >= 0 && FateOf(context, beforeKeys[i].Conference) == Fate::kLive;
      show(live || !beforeKeys[i].Reference, "commented", Quoted(after.Lines[j].Text),
           beforeKeys[i].Conference >= 0 ? "" : "(named no conference)");
      break;
    }
  }
  for (std::size_t i = 0; i < beforeKeys.size(); ++i) {
    if (pairOf[i] >= 0) continue;
    // Counted before the cases below, so the summary includes block lines that are not listed one
    // by one.
    ++removed;
    const KeyedLine& line = beforeKeys[i];
    std::string why;
    bool unexpected = true;
    if (line.Reference && line.Conference >= 0) {
      Fate fate = FateOf(context, line.Conference);
      const Conference& conference = context.Before.Conferences[static_cast<std::size_t>(line.Conference)];
      why = "(conference " + std::to_string(conference.Number) + " " + Printable(conference.Name) +
            (fate == Fate::kRemoved   ? ", removed)"
             : fate == Fate::kCleared ? ", cleared)"
                                      : ")");
      // Losing its line is right for a removed or cleared conference and wrong for one that still
      // lives.
      unexpected = fate == Fate::kLive;
    } else if (line.Reference) {
      why = "(named no conference)";
      unexpected = false;
    } else if (!line.Owner.empty()) {
      // A line of a block whose CONF line went with its conference.
      unexpected = std::any_of(afterKeys.begin(), afterKeys.end(),
                               [&](const KeyedLine& other) { return other.Reference && other.Owner == line.Owner; });
      // The whole block is gone, and its CONF line already has a row that tells the story, so the
      // lines under it are not repeated.
      if (!unexpected) continue;
    }
    show(unexpected, "removed", Quoted(before.Lines[i].Text), why);
  }
  for (std::size_t j = 0; j < afterKeys.size(); ++j) {
    if (afterUsed[j]) continue;
    ++added;
    // A new line with no counterpart does not come from renumbering, so each one is marked.
    show(true, "added", Quoted(after.Lines[j].Text), "");
  }
  if (shown > kLinesLimit) rows.push_back({"", "", "...", std::to_string(shown - kLinesLimit) + " more lines"});
  std::vector<std::string> summary;
  if (renumbered) summary.push_back(Count(renumbered, "line renumbered", "lines renumbered"));
  if (removed) summary.push_back(std::to_string(removed) + " removed");
  if (commented) summary.push_back(std::to_string(commented) + " commented out");
  if (added) summary.push_back(std::to_string(added) + " added");
  if (reordered) summary.push_back("line order changed");
  // MailDiff compares the result with the exact word "unchanged", so the wording here must match
  // it.
  return summary.empty() ? "unchanged" : Join(summary, ", ");
}

// allFiles is true when two boards are compared. With backups it is false, and a file takes part
// only if its earlier state came from a .DVN of this run. Otherwise the current file would be
// compared with itself and appear unchanged.
std::string MailDiff(Context& context, bool allFiles) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notCompared;
  for (const MailFile& afterFile : context.After.MailFiles) {
    const MailFile* beforeFile = nullptr;
    for (const MailFile& candidate : context.Before.MailFiles)
      if (candidate.Kind == afterFile.Kind &&
          dos::UpperText(candidate.File.DosPath) == dos::UpperText(afterFile.File.DosPath))
        beforeFile = &candidate;
    if (beforeFile == nullptr || !beforeFile->File.Present || !afterFile.File.Present ||
        (!allFiles && !beforeFile->File.FromBackup)) {
      notCompared.push_back(afterFile.Label + (beforeFile != nullptr && beforeFile->File.StaleBackup
                                                   ? " (its .DVN is from an earlier run)"
                                                   : ""));
      continue;
    }
    // The header row goes in before its summary is known, because the detail rows must follow it.
    // It is remembered by index, since adding rows can move the vector's storage.
    std::size_t headerRow = rows.size();
    rows.push_back({"", afterFile.Label, afterFile.File.DosPath, ""});
    std::string summary;
    if (afterFile.Kind == MailKind::kGoMail) {
      if (!beforeFile->GoMailConf || !afterFile.GoMailConf) {
        summary = "cannot be read";
      } else {
        // A GoMailConf of a conference that is gone stays as it was.
        unsigned old = *beforeFile->GoMailConf, now = *afterFile.GoMailConf;
        // Unlike a user's field, this number is not reset to 0 when its conference is gone: a live
        // conference gives its new number, anything else the old one.
        unsigned expected =
            FateOf(context, Find(context.BeforeByNumber, old)) == Fate::kLive ? ExpectedField(context, old) : old;
        if (old == now && expected == now) {
          summary = "unchanged";
          // The same number may now mean another conference. If 12 was removed and 13 became 12,
          // GoMailConf 12 silently points at the former 13. The longer summary warns of this and
          // also makes the file count as different.
          int i = Find(context.BeforeByNumber, old);
          if (i >= 0 && FateOf(context, i) != Fate::kLive)
            summary += ", but its conference " + Label(context.Before, old, context.BeforeByNumber) +
                       (FateOf(context, i) == Fate::kRemoved ? " was removed" : " was cleared") + ": it now names " +
                       Label(context.After, now, context.AfterByNumber) + "; set GoMail's conference anew";
        } else {
          summary = "GoMailConf " + Label(context.Before, old, context.BeforeByNumber) + " -> " +
                    Label(context.After, now, context.AfterByNumber);
          if (expected != now)
            summary += " (expected " + std::to_string(expected) + ")", rows[headerRow][0] = "!", ++context.Unexpected;
        }
      }
    } else {
      summary = TextMailDiff(context, *beforeFile, afterFile, rows);
    }
    if (summary != "unchanged") context.Differs = true;
    rows[headerRow][3] = summary;
  }
  std::string text = "Mail program files\n";
  if (rows.empty()) text += "  none compared\n";
  text += RenderMarkedTable(rows, {});
  if (!notCompared.empty())
    text += "  Not compared (no backup of this run, or missing): " + Join(notCompared, ", ") + "\n";
  return text;
}

std::string Verdict(const Context& context) {
  // Both values are needed: a wrong MAKEWILD.DAT count raises Unexpected without setting Differs.
  if (!context.Differs && context.Unexpected == 0) return "No differences.\n";
  if (context.Unexpected == 0) return "Every change follows the conferences to their new numbers.\n";
  return Count(context.Unexpected, "change does", "changes do") +
         " not follow the conferences to their new numbers (marked !).\n";
}

}  // namespace

// The order of the steps matters. The matching and number indexes come first, PrepareFates builds
// on them, the sections then read the fates and add to the counters, and the verdict comes last
// because it reads those counters.
std::string ReportDiff(const Board& before, const Board& after, const ReportOptions& options) {
  Context context{before, after, options, MatchConferences(before, after), IndexByNumber(before), IndexByNumber(after),
                  {},     {}};
  PrepareFates(context);
  bool backups = before.Source == Source::kBackups;
  std::string text;
  if (backups) {
    text += "Board    " + after.Directory + "\n";
    text += "Before   the .DVN backups beside its files\n";
    text += "After    the files as they are now\n\n";
  } else {
    text += "Before   " + before.Directory + "\n";
    text += "After    " + after.Directory + "\n\n";
  }
  // Without a CONFDESC backup the before side holds no earlier conference list, so the section
  // would only compare the present list with itself.
  if (!backups || before.ConfDesc.FromBackup) {
    text += ConferencesDiff(context, !backups) + "\n";
  } else {
    text += "Conferences: no CONFDESC.DVN, not compared (numbers are taken as unchanged)\n\n";
  }
  if (!backups) text += LevelsDiff(context) + "\n";
  if (!backups || before.Users.File.FromBackup)
    text += UsersDiff(context) + "\n";
  else if (before.Users.File.StaleBackup)
    text += "Users: ALLUSERS.DVN is from an earlier run (this one deleted no conference), not compared\n\n";
  else
    text += "Users: no ALLUSERS.DVN (it is kept only by a run that deletes a conference), not compared\n\n";
  text += MailDiff(context, !backups) + "\n";
  if (backups)
    text +=
        "Not compared (Dorvane keeps no backup of them): MAKEWILD.DAT, NODEINFO.DAT, SECLEVEL.DAT, message-base "
        "files\n";
  return text + Verdict(context);
}

std::string DiffBoards(const std::string& before, const std::string& after, const ReportOptions& options) {
  Board beforeBoard = LoadBoard(before, Source::kCurrent);
  Board afterBoard = LoadBoard(after, Source::kCurrent);
  // Two configurations that name the same board files (a copied DORVANE.CFG
  // still pointing at the original board) would always compare equal.
  std::error_code ignored;
  // Naming one and the same DORVANE.CFG twice is let through and compared normally. The error_code
  // form returns false on failure instead of throwing, so a path that cannot be examined does not
  // stop the diff.
  const bool sameConfiguration = std::filesystem::equivalent(beforeBoard.ConfigPath, afterBoard.ConfigPath, ignored);
  if (!sameConfiguration && !beforeBoard.ConfDesc.HostPath.empty() &&
      std::filesystem::equivalent(beforeBoard.ConfDesc.HostPath, afterBoard.ConfDesc.HostPath, ignored))
    return "Both configurations name the same board files (" + beforeBoard.ConfDesc.HostPath +
           "): there is nothing to compare. Give the copy a DORVANE.CFG whose DRIVE and paths point at the copy.\n";
  return ReportDiff(beforeBoard, afterBoard, options);
}

// Loads the same board twice, once through its backups. The backup side must be the first argument
// of ReportDiff, which recognises this mode by the Source of the before board.
std::string DiffBackups(const std::string& board, const ReportOptions& options) {
  Board beforeBoard = LoadBoard(board, Source::kBackups);
  Board afterBoard = LoadBoard(board, Source::kCurrent);
  return ReportDiff(beforeBoard, afterBoard, options);
}

}  // namespace inspector
