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

constexpr std::size_t kListLimit = 6;   // conferences named in one line
constexpr std::size_t kLinesLimit = 20; // mail lines shown per file

// The two tables mirror each other: ofBefore[i] == j holds exactly when ofAfter[j] == i. Code that
// changes one must change the other in the same step.
struct Matching {
  std::vector<int> ofBefore;  // before index -> after index, or -1 (removed)
  std::vector<int> ofAfter;   // after index -> before index, or -1 (added)
};

// A conference is kRemoved when no after record was paired with it, and kCleared when its pair now
// bears the cleared name but it did not before. One that was already cleared before the run counts
// as kLive.
enum class Fate { kLive, kCleared, kRemoved };

// Conference index by stored number (the first one), -1 for none.
using NumberIndex = std::vector<int>;

// Holds references to both boards and the options, so it must not outlive them. ReportDiff fills
// it by position in braces, so the order of the fields matters. PrepareFates must then fill fates
// and newNumbers before anything calls FateOf.
struct Context {
  const Board& before;
  const Board& after;
  const ReportOptions& options;
  Matching matching;
  NumberIndex beforeByNumber, afterByNumber;
  std::vector<Fate> fates;        // by before index
  std::vector<int> newNumbers;    // by before index: the number it has after, or -1
  // Counts the findings marked "!", and also those whose row is left out by a list limit. Verdict
  // builds its closing sentence from it.
  std::size_t unexpected = 0;
  bool differs = false;  // anything at all differs
};

// The key starts just past the name field and skips the two number bytes, so renaming or
// renumbering a conference leaves it the same. It relies on the name lying before the number in
// the record.
std::string Fingerprint(const Conference& conference) {
  namespace cd = conferences::confdesc;
  const auto& record = conference.record;
  std::string key(record.begin() + cd::kName + 1 + cd::kNameLength, record.begin() + cd::kNumber);
  key.append(record.begin() + cd::kNumber + 2, record.end());
  return key;
}

bool IsClearedName(const std::string& name) { return name == conferences::kClearedName; }

// Pairs conferences by three rules of falling strictness: same record and name, same record alone,
// then same name alone. A pair once made is final, so a looser rule sees just what the stricter
// ones left over. What stays at -1 was removed or added.
Matching MatchConferences(const Board& before, const Board& after) {
  const auto& beforeConfs = before.conferences;
  const auto& afterConfs = after.conferences;
  Matching matching{std::vector<int>(beforeConfs.size(), -1), std::vector<int>(afterConfs.size(), -1)};
  std::vector<std::string> beforeKeys, afterKeys;
  std::vector<std::size_t> beforeHashes, afterHashes;
  for (const auto& conference : beforeConfs)
    beforeKeys.push_back(Fingerprint(conference)), beforeHashes.push_back(std::hash<std::string>{}(beforeKeys.back()));
  for (const auto& conference : afterConfs)
    afterKeys.push_back(Fingerprint(conference)), afterHashes.push_back(std::hash<std::string>{}(afterKeys.back()));
  // The hashes reject most unequal pairs cheaply. The full keys still decide, so two records with
  // colliding hashes are not taken for one.
  auto sameRecord = [&](std::size_t i, std::size_t j) {
    return beforeHashes[i] == afterHashes[j] && beforeKeys[i] == afterKeys[j];
  };
  // A pair is supported when the conference just before or just after it is already paired the
  // same way. With before 4 paired to after 3, before 5 is supported as the partner of after 4.
  auto neighbourAgrees = [&](int i, int j) {
    bool previous = i > 0 && j > 0 && matching.ofBefore[static_cast<std::size_t>(i - 1)] == j - 1;
    bool next = i + 1 < static_cast<int>(beforeConfs.size()) && j + 1 < static_cast<int>(afterConfs.size()) &&
                matching.ofBefore[static_cast<std::size_t>(i + 1)] == j + 1;
    return previous || next;
  };
  // The order of the rules is what makes the result sensible: with the name rule first, a
  // conference that took over another's name would be paired with it despite an exact record
  // elsewhere.
  std::vector<std::function<bool(std::size_t, std::size_t)>> steps = {
      [&](std::size_t i, std::size_t j) { return sameRecord(i, j) && beforeConfs[i].name == afterConfs[j].name; },
      [&](std::size_t i, std::size_t j) { return sameRecord(i, j); },
      [&](std::size_t i, std::size_t j) {
        // Several conferences can carry the cleared name at once, so sharing it says nothing about
        // identity.
        return beforeConfs[i].name == afterConfs[j].name && !IsClearedName(beforeConfs[i].name);
      },
  };
  for (const auto& compatible : steps) {
    // First the unambiguous pairs, then the rest with their neighbours' help.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t j = 0; j < afterConfs.size(); ++j) {
        if (matching.ofAfter[j] != -1) continue;
        std::vector<int> candidates;
        for (std::size_t i = 0; i < beforeConfs.size(); ++i)
          if (matching.ofBefore[i] == -1 && compatible(i, j)) candidates.push_back(static_cast<int>(i));
        // Pass 0 settles only after conferences with a single candidate. These pairs then serve as
        // the neighbours that help pass 1 choose among several look-alikes.
        if (candidates.empty() || (pass == 0 && candidates.size() > 1)) continue;
        // Without support from a neighbour the lowest before index wins, so equal records are
        // paired in their original order.
        int chosen = candidates[0];
        for (int i : candidates)
          if (neighbourAgrees(i, static_cast<int>(j))) {
            chosen = i;
            break;
          }
        matching.ofBefore[static_cast<std::size_t>(chosen)] = static_cast<int>(j);
        matching.ofAfter[j] = chosen;
      }
    }
  }
  return matching;
}

// A negative index counts as removed, so a result of Find can be passed in directly, even when the
// number names no conference.
Fate FateOf(const Context& context, int beforeIndex) {
  return beforeIndex < 0 ? Fate::kRemoved : context.fates[static_cast<std::size_t>(beforeIndex)];
}

// Walking from the end lets a lower index overwrite a higher one, so the first conference wins
// when a number occurs twice. The table has one slot for each 16-bit number, and the number is
// used as a subscript without a check.
NumberIndex IndexByNumber(const Board& board) {
  NumberIndex index(65536, -1);
  for (std::size_t i = board.conferences.size(); i-- > 0;) index[board.conferences[i].number] = static_cast<int>(i);
  return index;
}

// The bounds check lets callers ask about any unsigned number, such as a bit position in a map;
// one past the table simply has no conference.
int Find(const NumberIndex& index, unsigned number) { return number < index.size() ? index[number] : -1; }

// Appends one entry per before conference to both vectors, so it must run exactly once for a
// Context, after the matching is made. A second call would leave stale extra entries behind the
// first ones.
void PrepareFates(Context& context) {
  for (std::size_t i = 0; i < context.before.conferences.size(); ++i) {
    int j = context.matching.ofBefore[i];
    Fate fate = Fate::kLive;
    // Being cleared is a change between the states, so the name has to be the cleared one after
    // and something else before.
    if (j < 0)
      fate = Fate::kRemoved;
    else if (IsClearedName(context.after.conferences[static_cast<std::size_t>(j)].name) &&
             !IsClearedName(context.before.conferences[i].name))
      fate = Fate::kCleared;
    context.fates.push_back(fate);
    // A cleared conference still has a record and thus a number; only a removed one gets -1. Code
    // that turns this value into an unsigned number must rule out removal first.
    context.newNumbers.push_back(j < 0 ? -1 : context.after.conferences[static_cast<std::size_t>(j)].number);
  }
}

std::string Label(const Board& board, unsigned number, const NumberIndex& index) {
  int i = Find(index, number);
  if (i < 0) return std::to_string(number) + " (no such conference)";
  return std::to_string(number) + " (" + Printable(board.conferences[static_cast<std::size_t>(i)].name) + ")";
}

// Bit k of the mask selects label k, so a mask of 5 gives the labels 0 and 2, joined by a space.
std::string FilesCompact(unsigned mask) {
  std::vector<std::string> parts;
  for (int kind = 0; kind < kMessageFileKinds; ++kind)
    if (mask & (1u << kind)) parts.push_back(kMessageFileLabels[kind]);
  return parts.empty() ? "none" : Join(parts, " ");
}

// Exactly kListLimit items are still listed in full. With a limit of 6, eight items give the first
// six and "and 2 more".
std::string Limited(const std::vector<std::string>& items) {
  if (items.size() <= kListLimit) return Join(items, ", ");
  std::vector<std::string> shown(items.begin(), items.begin() + kListLimit);
  return Join(shown, ", ") + " and " + std::to_string(items.size() - kListLimit) + " more";
}

// Positions (in before order) of the pairs that keep their relative order:
// a longest increasing run of after-positions. The others were moved.
std::set<int> KeptInOrder(const Matching& matching) {
  // Removed conferences have no after position and take no part, so a removal alone does not make
  // its neighbours count as moved.
  std::vector<int> order;  // before indexes of matched pairs
  for (std::size_t i = 0; i < matching.ofBefore.size(); ++i)
    if (matching.ofBefore[i] >= 0) order.push_back(static_cast<int>(i));
  // tails[p] is the smallest after-position that can end an increasing run of p + 1 pairs,
  // tailIndex[p] says which pair that is, and previous links each pair to the one before it in its
  // run. After-positions 0, 2, 3, 1 leave tails at 0, 1, 3, yet the links from the last tail lead
  // back through 3, 2, 0, so only the fourth conference is moved.
  std::vector<int> tails, tailIndex, previous(order.size(), -1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    int value = matching.ofBefore[static_cast<std::size_t>(order[k])];
    auto at = std::lower_bound(tails.begin(), tails.end(), value);
    std::size_t pos = static_cast<std::size_t>(at - tails.begin());
    if (at == tails.end())
      tails.push_back(value), tailIndex.push_back(static_cast<int>(k));
    else
      *at = value, tailIndex[pos] = static_cast<int>(k);
    // The link is taken now, because tailIndex[pos - 1] may later be overwritten by a pair that
    // comes after this one and could not precede it.
    previous[k] = pos > 0 ? tailIndex[pos - 1] : -1;
  }
  std::set<int> kept;
  // The walk starts at the end of the longest run and follows the links back. With no matched
  // pairs it starts at -1 and the set stays empty.
  for (int k = tailIndex.empty() ? -1 : tailIndex.back(); k >= 0; k = previous[static_cast<std::size_t>(k)])
    kept.insert(order[static_cast<std::size_t>(k)]);
  return kept;
}

// What happened to a conference, in the order the summary counts them.
enum class EventKind { kMoved, kRenumbered, kRemoved, kCleared, kRenamed, kChanged, kAdded };
constexpr const char* kEventKindNames[] = {"moved", "renumbered", "removed", "cleared", "renamed", "changed", "added"};
constexpr std::size_t kEventKinds = std::size(kEventKindNames);
// Relies on kAdded staying the last kind: a kind inserted before it without a name in the table,
// or the reverse, stops the build.
static_assert(kEventKinds == static_cast<std::size_t>(EventKind::kAdded) + 1);

struct ConferenceEvent {
  std::optional<EventKind> kind;  // none: nothing happened to it
  int before = -1, after = -1;    // indexes
  std::vector<std::string> details;
  bool unexpected = false;
  // Such events carry nothing beyond their two numbers, so ConferencesDiff may fold neighbouring
  // ones into one row without losing information.
  bool onlyRenumbered() const { return kind == EventKind::kRenumbered && details.empty() && !unexpected; }
  // Reads the optional without a check, so the kind must be set. ConferencesDiff puts only events
  // with a kind on its list.
  const char* KindName() const { return kEventKindNames[static_cast<std::size_t>(*kind)]; }
};

// Builds one event per changed conference, in before order with the added ones last, then counts
// them by kind and turns them into rows. With boardState false, the activity flags, message files
// and MAKEWILD.DAT counts are left out, as the backups do not hold them.
std::string ConferencesDiff(Context& context, bool boardState) {
  const auto& beforeConfs = context.before.conferences;
  const auto& afterConfs = context.after.conferences;
  std::set<int> kept = KeptInOrder(context.matching);
  std::vector<ConferenceEvent> events;
  for (std::size_t i = 0; i < beforeConfs.size(); ++i) {
    int j = context.matching.ofBefore[i];
    ConferenceEvent event;
    event.before = static_cast<int>(i);
    event.after = j;
    // A removal is a legitimate outcome of a run, so it is not marked; what still refers to the
    // conference is judged in the later sections.
    if (j < 0) {
      event.kind = EventKind::kRemoved;
      events.push_back(event);
      continue;
    }
    const Conference& oldConf = beforeConfs[i];
    const Conference& newConf = afterConfs[static_cast<std::size_t>(j)];
    Fate fate = FateOf(context, static_cast<int>(i));
    bool renumbered = oldConf.number != newConf.number;
    // An event has one kind, and the strongest wins: cleared, then moved, then renumbered. A moved
    // conference nearly always has a new number too, which the number columns of its row show
    // anyway.
    if (fate == Fate::kCleared)
      event.kind = EventKind::kCleared;
    else if (!kept.count(static_cast<int>(i)))
      event.kind = EventKind::kMoved;
    else if (renumbered)
      event.kind = EventKind::kRenumbered;
    // The name of a cleared conference changed because it was cleared, so reporting that as a
    // renaming would say the same thing twice.
    if (fate != Fate::kCleared && oldConf.name != newConf.name) {
      event.details.push_back("renamed to \"" + Printable(newConf.name) + "\"");
      if (!event.kind) event.kind = EventKind::kRenamed;
    }
    // DOS paths ignore case, so a path that differs only in capitals is the same message base.
    if (dos::UpperText(oldConf.msgPath) != dos::UpperText(newConf.msgPath))
      event.details.push_back("message base " + oldConf.msgPath + " -> " + newConf.msgPath), event.unexpected = true;
    // Can only apply to pairs made by the name rule, since the first two rules of MatchConferences
    // demand equal fingerprints.
    if (Fingerprint(oldConf) != Fingerprint(newConf))
      event.details.push_back("definition changed"), event.unexpected = true;
    if (boardState) {
      // Removed conferences have already left the loop, so what is not live here was cleared.
      bool live = fate == Fate::kLive;
      std::vector<std::string> lost, gained;
      if (oldConf.activeMakeWild && !newConf.activeMakeWild) lost.push_back("MAKEWILD.DAT");
      if (!oldConf.activeMakeWild && newConf.activeMakeWild) gained.push_back("MAKEWILD.DAT");
      if (oldConf.activeNodeInfo && !newConf.activeNodeInfo) lost.push_back("NODEINFO.DAT");
      if (!oldConf.activeNodeInfo && newConf.activeNodeInfo) gained.push_back("NODEINFO.DAT");
      if (!lost.empty()) event.details.push_back("inactive in " + Join(lost, " and "));
      if (!gained.empty()) event.details.push_back("now active in " + Join(gained, " and "));
      // Activity must survive for a live conference. A cleared one is expected to lose it, and the
      // next check marks it when it is still active in either file.
      if (live && (!lost.empty() || !gained.empty())) event.unexpected = true;
      if (fate == Fate::kCleared && (newConf.activeMakeWild || newConf.activeNodeInfo)) event.unexpected = true;
      if (oldConf.messageFiles != newConf.messageFiles) {
        event.details.push_back("message files " + FilesCompact(oldConf.messageFiles) + " -> " +
                                FilesCompact(newConf.messageFiles));
        if (live) event.unexpected = true;
      }
      // Files left behind by a cleared conference are marked even when the set did not change, in
      // which case no detail text names them.
      if (fate == Fate::kCleared && newConf.messageFiles != 0) event.unexpected = true;
    }
    // Only events with details but no stronger kind get here, such as a changed message base under
    // the same name and number.
    if (!event.kind && !event.details.empty()) event.kind = EventKind::kChanged;
    if (event.kind) events.push_back(event);
  }
  for (std::size_t j = 0; j < afterConfs.size(); ++j)
    if (context.matching.ofAfter[j] < 0) events.push_back({EventKind::kAdded, -1, static_cast<int>(j), {}, true});

  std::array<std::size_t, kEventKinds> counts{};
  for (const ConferenceEvent& event : events) ++counts[static_cast<std::size_t>(*event.kind)];
  std::vector<std::string> summary;
  for (std::size_t kind = 0; kind < kEventKinds; ++kind)
    if (counts[kind]) summary.push_back(std::to_string(counts[kind]) + " " + kEventKindNames[kind]);
  if (!events.empty()) context.differs = true;
  std::string text = "Conferences: " + std::to_string(beforeConfs.size()) + " -> " + std::to_string(afterConfs.size()) +
                     ": " + (summary.empty() ? "no change" : Join(summary, ", ")) + "\n";
  std::vector<std::vector<std::string>> rows;
  // Steps by the length of the run instead of by one, because a row can stand for several events.
  for (std::size_t k = 0; k < events.size();) {
    const ConferenceEvent& event = events[k];
    // A run grows while both indexes advance by one together. If the conferences at before indexes
    // 4, 5 and 6 now stand at 3, 4 and 5 with no other change, they share one row; a gap on either
    // side starts a new one.
    std::size_t run = 1;
    while (event.onlyRenumbered() && k + run < events.size() && events[k + run].onlyRenumbered() &&
           events[k + run].before == event.before + static_cast<int>(run) &&
           events[k + run].after == event.after + static_cast<int>(run))
      ++run;
    std::string mark = event.unexpected ? "!" : "";
    // Counted once per conference, however many of its details are out of order.
    if (event.unexpected) ++context.unexpected;
    // Gives empty text for -1, so an added conference has no old number and a removed one no new
    // number.
    auto number = [](const std::vector<Conference>& list, int index) {
      return index < 0 ? std::string() : std::to_string(list[static_cast<std::size_t>(index)].number);
    };
    // The row goes by the old name where there is one; a new name appears among the details.
    std::string name = event.before >= 0 ? Printable(beforeConfs[static_cast<std::size_t>(event.before)].name)
                                         : Printable(afterConfs[static_cast<std::size_t>(event.after)].name);
    std::string oldNumber = number(beforeConfs, event.before), newNumber = number(afterConfs, event.after);
    if (run > 1) {
      const ConferenceEvent& last = events[k + run - 1];
      oldNumber += "-" + number(beforeConfs, last.before);
      newNumber += "-" + number(afterConfs, last.after);
      name += " .. " + Printable(beforeConfs[static_cast<std::size_t>(last.before)].name);
    }
    std::string details = event.details.empty() ? "" : ": " + Join(event.details, "; ");
    rows.push_back({mark, event.KindName(), oldNumber, event.after >= 0 ? "->" : "", newNumber, name + details});
    k += run;
  }
  text += RenderMarkedTable(rows, {false, false, true});
  if (boardState && context.before.makeWildCount != context.after.makeWildCount)
    text += "  MAKEWILD.DAT conference count " + std::to_string(context.before.makeWildCount) + " -> " +
            std::to_string(context.after.makeWildCount) + "\n";
  // Checks the after board against itself, so it can speak up even if the run changed nothing. It
  // raises the count without setting differs, and Verdict allows for that.
  if (boardState && context.after.makeWildCount != afterConfs.size()) {
    text += "! MAKEWILD.DAT counts " + std::to_string(context.after.makeWildCount) +
            " conferences, CONFDESC.DAT holds " + std::to_string(afterConfs.size()) + "\n";
    ++context.unexpected;
  }
  return text;
}

// What a conference map lost and gained, followed by identity.
struct MapChange {
  // dropped holds bits that named no conference before. They are shown for information and count
  // neither as a loss nor as unexpected.
  std::vector<std::string> lost, gained, dropped;
  bool unexpected = false;
  // Leaves dropped out on purpose of the question whether conferences changed, so a user whose map
  // merely shed such bits is not listed as changed.
  bool empty() const { return lost.empty() && gained.empty(); }
};

// Calls visit(n) for every set bit, skipping empty bytes.
template <typename Visit>
void ForEachBit(const ConfBitMap& map, Visit visit) {
  // Bits are numbered from the low end of each byte: bit 3 of byte 2 is conference number 19.
  for (unsigned byte = 0; byte < map.size(); ++byte)
    if (map[byte] != 0)
      for (unsigned bit = 0; bit < 8; ++bit)
        if (map[byte] & (1u << bit)) visit(byte * 8 + bit);
}

// Walks the before bits for losses and the after bits for gains, translating each number through
// the matching. If conference 12 became 11, a map with bit 12 before and bit 11 after shows no
// change: the first walk finds bit 11 set, and the second traces it back to 12. Losing a live
// conference or gaining one is unexpected.
MapChange CompareMaps(const Context& context, const ConfBitMap& before, const ConfBitMap& after) {
  MapChange change;
  auto name = [&](int i) { return Printable(context.before.conferences[static_cast<std::size_t>(i)].name); };
  ForEachBit(before, [&](unsigned n) {
    int i = Find(context.beforeByNumber, n);
    if (i < 0) {
      // A bit of no conference: Dorvane drops it; one left in place is
      // not counted against the run.
      if (!TestBit(after, n) || Find(context.afterByNumber, n) >= 0) change.dropped.push_back(std::to_string(n));
      return;
    }
    Fate fate = FateOf(context, i);
    int now = context.newNumbers[static_cast<std::size_t>(i)];
    // This branch must come first: for a removed conference now is -1, which would become a huge
    // bit number in the tests below.
    if (fate == Fate::kRemoved) {
      change.lost.push_back(std::to_string(n) + " (" + name(i) + ", removed)");
    } else if (fate == Fate::kCleared) {
      // A cleared conference should no longer be in the map. If its bit is still set it is not
      // listed as lost; the second walk lists it as gained, since its fate is not live.
      if (TestBit(after, static_cast<unsigned>(now)))
        change.unexpected = true;
      else
        change.lost.push_back(std::to_string(n) + " (" + name(i) + ", cleared)");
    } else if (!TestBit(after, static_cast<unsigned>(now))) {
      change.lost.push_back(std::to_string(n) + " (" + name(i) + ")");
      change.unexpected = true;
    }
  });
  ForEachBit(after, [&](unsigned n) {
    int j = Find(context.afterByNumber, n);
    if (j < 0) {
      if (TestBit(before, n) && Find(context.beforeByNumber, n) < 0) return;  // kept, see above
      change.gained.push_back(std::to_string(n) + " (no such conference)");
      change.unexpected = true;
      return;
    }
    int i = context.matching.ofAfter[static_cast<std::size_t>(j)];
    // The old map has to be asked under the old number. An added conference has no before index,
    // so it can never have been there.
    bool had = i >= 0 && TestBit(before, context.before.conferences[static_cast<std::size_t>(i)].number);
    if (had && FateOf(context, i) == Fate::kLive) return;
    change.gained.push_back(std::to_string(n) + " (" +
                            Printable(context.after.conferences[static_cast<std::size_t>(j)].name) + ")");
    change.unexpected = true;
  });
  return change;
}

// "same conferences" is the answer when the bits moved but the conferences behind them did not
// change. It also keeps the text from starting with the dropped bits alone.
std::string DescribeMap(const MapChange& change) {
  std::vector<std::string> parts;
  if (!change.lost.empty()) parts.push_back("loses " + Limited(change.lost));
  if (!change.gained.empty()) parts.push_back("gains " + Limited(change.gained));
  if (parts.empty()) parts.push_back("same conferences");
  if (!change.dropped.empty()) parts.push_back("bits of no conference dropped: " + Limited(change.dropped));
  return Join(parts, "; ");
}

// Levels are paired by their position in the list, not by name, so an extra level on one side
// shows as added or removed at the end.
std::string LevelsDiff(Context& context) {
  const auto& beforeLevels = context.before.levels;
  const auto& afterLevels = context.after.levels;
  std::vector<std::vector<std::string>> rows;
  std::size_t changed = 0;
  for (std::size_t k = 0; k < std::max(beforeLevels.size(), afterLevels.size()); ++k) {
    if (k >= beforeLevels.size() || k >= afterLevels.size()) {
      rows.push_back({"!", k < beforeLevels.size() ? Printable(beforeLevels[k].name) : Printable(afterLevels[k].name),
                      k < beforeLevels.size() ? "level removed" : "level added"});
      ++context.unexpected;
      ++changed;
      continue;
    }
    if (beforeLevels[k].map == afterLevels[k].map && beforeLevels[k].name == afterLevels[k].name) continue;
    ++changed;
    MapChange change = CompareMaps(context, beforeLevels[k].map, afterLevels[k].map);
    std::string text = DescribeMap(change);
    if (beforeLevels[k].name != afterLevels[k].name)
      text = "renamed to \"" + Printable(afterLevels[k].name) + "\"; " + text, change.unexpected = true;
    // The raw numbers are added because the names alone do not show which bits were set; after a
    // renumbering the two ranges may differ while the conferences are the same.
    text += "  [" + Ranges(SetBits(beforeLevels[k].map)) + " -> " + Ranges(SetBits(afterLevels[k].map)) + "]";
    if (change.unexpected) ++context.unexpected;
    rows.push_back({change.unexpected ? "!" : "", Printable(beforeLevels[k].name), text});
  }
  if (changed) context.differs = true;
  std::string text = "Security levels: " + std::to_string(beforeLevels.size()) + " -> " +
                     std::to_string(afterLevels.size()) + ": " +
                     (changed ? Count(changed, "map changed", "maps changed") : "no change") + "\n";
  return text + RenderMarkedTable(rows, {});
}

// The conference field's value after a run, for the value before it.
unsigned ExpectedField(const Context& context, unsigned before) {
  // A number of no conference gives -1, which FateOf reports as removed, so it ends in 0 just like
  // a removed or cleared conference. If conference 7 became 5, a field of 7 should now hold 5.
  int i = Find(context.beforeByNumber, before);
  if (FateOf(context, i) != Fate::kLive) return 0;
  return static_cast<unsigned>(context.newNumbers[static_cast<std::size_t>(i)]);
}

// A field naming no conference may be reset to 0, as Dorvane does, or be
// left as it was.
bool FieldFollows(const Context& context, unsigned before, unsigned after) {
  // Only covers a field left alone. One reset to 0 passes through ExpectedField, which returns 0
  // for it.
  if (Find(context.beforeByNumber, before) < 0 && after == before) return true;
  return ExpectedField(context, before) == after;
}

// Reads both files in step and compares the users record by record in file order. Nothing realigns
// the files, so a different user at the same place is reported as a changed name, and the rest of
// that record is still compared.
std::string UsersDiff(Context& context) {
  const UserFile& beforeUsers = context.before.users;
  const UserFile& afterUsers = context.after.users;
  std::string text = "Users: ";
  UserReader beforeReader, afterReader;
  if (!OpenUsers(context.before, beforeReader) || !OpenUsers(context.after, afterReader))
    return text + "cannot read both user files; not compared\n";
  text += std::to_string(beforeUsers.userRecords) + " -> " + std::to_string(afterUsers.userRecords) + " (records " +
          std::to_string(beforeUsers.recordSize) + " -> " + std::to_string(afterUsers.recordSize) +
          " bytes; header value " + std::to_string(beforeUsers.headerValue) + " -> " +
          std::to_string(afterUsers.headerValue) + ")\n";
  // A changed header value must shift by exactly as much as the record length: if records shrink
  // by 32, the value must drop by 32 too. The subtraction is done in signed 64 bits so that a
  // value that grew gives a true negative difference.
  if (afterUsers.headerValue != beforeUsers.headerValue &&
      static_cast<int64_t>(beforeUsers.headerValue) - static_cast<int64_t>(afterUsers.headerValue) !=
          static_cast<int64_t>(beforeUsers.recordSize) - static_cast<int64_t>(afterUsers.recordSize)) {
    text += "! header value changed by another amount than the record length\n";
    ++context.unexpected;
  }
  std::vector<std::vector<std::string>> rows;
  std::size_t compared = 0, changed = 0, wrong = 0, listed = 0;
  std::size_t fieldChanges = 0, map1Changes = 0, map2Changes = 0;
  User beforeUser, afterUser;
  // Both files advance in the loop header, so the early continue below still moves to the next
  // pair. A flag that is still true after the loop means that this file holds more users than the
  // other.
  bool moreBefore = ReadUser(beforeReader, beforeUser), moreAfter = ReadUser(afterReader, afterUser);
  for (; moreBefore && moreAfter;
       moreBefore = ReadUser(beforeReader, beforeUser), moreAfter = ReadUser(afterReader, afterUser)) {
    ++compared;
    std::vector<std::string> parts;
    bool unexpected = false;
    if (beforeUser.name != afterUser.name)
      parts.push_back("name now \"" + Printable(afterUser.name) + "\""), unexpected = true;
    if (beforeUser.firstWord != 0 || afterUser.firstWord != 0) {
      // Passed over by Dorvane: carried as read.
      bool same = beforeUser.firstWord == afterUser.firstWord && beforeUser.map1 == afterUser.map1 &&
                  beforeUser.map2 == afterUser.map2 && beforeUser.conferenceField == afterUser.conferenceField;
      if (!same) parts.push_back("passed-over record changed"), unexpected = true;
    } else {
      bool follows = FieldFollows(context, beforeUser.conferenceField, afterUser.conferenceField);
      // An unchanged field can be wrong as well: if conference 7 became 5, a field still holding 7
      // is reported with 5 as the expected value. A field that follows and kept its value is not
      // mentioned.
      if (beforeUser.conferenceField != afterUser.conferenceField || !follows) {
        ++fieldChanges;
        std::string part = "conference " + Label(context.before, beforeUser.conferenceField, context.beforeByNumber) +
                           " -> " + Label(context.after, afterUser.conferenceField, context.afterByNumber);
        if (!follows)
          part += " (expected " + std::to_string(ExpectedField(context, beforeUser.conferenceField)) + ")",
              unexpected = true;
        parts.push_back(part);
      }
      const ConfBitMap* maps[2][2] = {{&beforeUser.map1, &afterUser.map1}, {&beforeUser.map2, &afterUser.map2}};
      for (int k = 0; k < 2; ++k) {
        MapChange change = CompareMaps(context, *maps[k][0], *maps[k][1]);
        // Maps that differ only by moved or dropped bits are passed over here, so a plain
        // renumbering does not list every user.
        if (change.empty() && !change.unexpected) continue;
        (k == 0 ? map1Changes : map2Changes)++;
        parts.push_back("map " + std::to_string(k + 1) + " " + DescribeMap(change));
        unexpected = unexpected || change.unexpected;
      }
      std::vector<std::string> strayEntries;
      for (std::size_t i = 0; i < context.before.conferences.size(); ++i) {
        // A removed conference has no new place where its entry could be found. A cleared one
        // still has a number and is compared.
        if (context.newNumbers[i] < 0) continue;
        constexpr std::size_t kEntry = conferences::allusers::kEntrySize;
        // The entry of conference n starts n entry lengths into the area, so it is sought at the
        // old number on one side and at the new number on the other.
        std::size_t from = kEntry * context.before.conferences[i].number,
                    to = kEntry * static_cast<std::size_t>(context.newNumbers[i]);
        // Either record may be too short to hold the entry. Such conferences are not compared,
        // which also keeps the byte ranges below inside both buffers.
        if (from + kEntry > beforeUser.entries.size() || to + kEntry > afterUser.entries.size()) continue;
        if (!std::equal(beforeUser.entries.begin() + static_cast<std::ptrdiff_t>(from),
                        beforeUser.entries.begin() + static_cast<std::ptrdiff_t>(from + kEntry),
                        afterUser.entries.begin() + static_cast<std::ptrdiff_t>(to)))
          strayEntries.push_back(std::to_string(context.before.conferences[i].number));
      }
      if (!strayEntries.empty())
        parts.push_back("entries of conferences " + Limited(strayEntries) + " did not follow them"), unexpected = true;
    }
    if (parts.empty()) continue;
    ++changed;
    // wrong serves the summary of this section, the context's count the verdict on the whole
    // report. Each user adds one to both, however many parts are out of order.
    if (unexpected) ++wrong, ++context.unexpected;
    // Counts past the limit as well, so that the line below the table can say how many changed
    // users were left out.
    if (listed++ < context.options.users)
      rows.push_back(
          {unexpected ? "!" : "", std::to_string(beforeUser.position), Printable(beforeUser.name), Join(parts, "; ")});
  }
  if (changed == 0) {
    text += "  " + std::to_string(compared) + " compared: no change\n";
  } else {
    context.differs = true;
    text += "  " + std::to_string(compared) + " compared: " + std::to_string(changed) + " changed (conference field " +
            std::to_string(fieldChanges) + ", map 1 " + std::to_string(map1Changes) + ", map 2 " +
            std::to_string(map2Changes) + "), " + std::to_string(wrong) + " not following the renumbering\n";
  }
  // A new record length, header value or number of users is a difference even if each compared
  // user is the same.
  if (beforeUsers.recordSize != afterUsers.recordSize || beforeUsers.headerValue != afterUsers.headerValue ||
      moreBefore || moreAfter)
    context.differs = true;
  text += RenderMarkedTable(rows, {false, true});
  if (listed > context.options.users)
    text += "  ... " + Count(listed - context.options.users, "more changed user", "more changed users") +
            " (--users N lists more)\n";
  if (moreBefore || moreAfter) {
    text += "! the user files hold a different number of users\n";
    ++context.unexpected;
  }
  return text;
}

// Blanks at the ends are cut and each run of spaces and tabs inside becomes one space, so lines
// that differ only in their spacing get the same key.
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
  std::string key;
  std::string owner;
  // KeyLines sets it for the before side only, because fates are kept by before index.
  int conference = -1;  // before index the line names, or -1
  bool reference = false;
};

// Both sides express a matched conference by its before index, so their lines get equal text. A
// conference at before index 4 gives "#A4" on both sides, whatever its numbers are. An added one
// gets "#B" and its after index, which no before line can have; a number that is missing or names
// no conference falls back on the word as written.
std::string Identity(const Context& context, const MailLine& line, bool afterSide) {
  if (!line.number) return "#raw" + line.word;
  int i = Find(afterSide ? context.afterByNumber : context.beforeByNumber, *line.number);
  if (i < 0) return "#none" + line.word;
  if (!afterSide) return "#A" + std::to_string(i);
  int before = context.matching.ofAfter[static_cast<std::size_t>(i)];
  return before >= 0 ? "#A" + std::to_string(before) : "#B" + std::to_string(i);
}

std::vector<KeyedLine> KeyLines(const Context& context, const MailFile& mail, bool afterSide) {
  std::vector<KeyedLine> keyed;
  std::string blockOwner;
  int blockLeft = 0;
  for (const MailLine& line : mail.lines) {
    KeyedLine keyedLine;
    if (line.reference) {
      std::string id = Identity(context, line, afterSide);
      keyedLine.reference = true;
      if (!afterSide && id.starts_with("#A")) keyedLine.conference = std::stoi(id.substr(2));
      std::string text = line.text;
      // Only the first occurrence of the word is replaced, and nothing is replaced if the word is
      // empty or not found.
      std::size_t at = text.find(line.word);
      if (at != std::string::npos && !line.word.empty()) text.replace(at, line.word.size(), id);
      // For WildMail the conference alone makes the key, so a NETMAIL line pairs with that of the
      // same conference even if the rest of its text differs.
      keyedLine.key = mail.kind == MailKind::kWildMail ? "NETMAIL " + id : CollapseBlanks(text);
      // Each CONF line opens a new block and restarts the count, so a block cut short does not
      // lend its owner to lines of the next one.
      if (mail.kind == MailKind::kTnet) keyedLine.owner = blockOwner = id, blockLeft = 4;
    } else {
      keyedLine.key = CollapseBlanks(line.text);
      // With the owner in front, equal lines of two different blocks do not pair with each other.
      // The key must be extended after it was set from the text above.
      if (mail.kind == MailKind::kTnet && blockLeft > 0)
        keyedLine.owner = blockOwner, keyedLine.key = blockOwner + "|" + keyedLine.key, --blockLeft;
    }
    keyed.push_back(std::move(keyedLine));
  }
  return keyed;
}

std::string Quoted(std::string_view text) { return "\"" + Printable(dos::Trim(text)) + "\""; }

// Pairs lines by key first, then finds lines turned into comments, and takes what is left as
// removed or added. Each stage works only on lines the earlier ones left unpaired. It adds detail
// rows to rows and returns the summary for the file.
std::string TextMailDiff(Context& context, const MailFile& before, const MailFile& after,
                         std::vector<std::vector<std::string>>& rows) {
  std::vector<KeyedLine> beforeKeys = KeyLines(context, before, false), afterKeys = KeyLines(context, after, true);
  // Equal keys queue up in file order, so repeated lines pair first with first. Three copies
  // before and two after leave exactly the last one unpaired.
  std::map<std::string, std::deque<std::size_t>> afterByKey;
  for (std::size_t j = 0; j < afterKeys.size(); ++j) afterByKey[afterKeys[j].key].push_back(j);
  std::vector<int> pairOf(beforeKeys.size(), -1);
  std::vector<bool> afterUsed(afterKeys.size(), false);
  for (std::size_t i = 0; i < beforeKeys.size(); ++i) {
    auto& queue = afterByKey[beforeKeys[i].key];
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
    if (pairOf[i] < lastAfter) reordered = true;
    lastAfter = pairOf[i];
    // Paired lines have equal keys, so other text on a reference line is taken as its new number.
    // Other lines that differ only in blanks are not counted.
    if (before.lines[i].text != after.lines[static_cast<std::size_t>(pairOf[i])].text && beforeKeys[i].reference)
      ++renumbered;
  }
  std::size_t shown = 0;
  // An unexpected line is counted even when the limit keeps its row out of the table, and shown
  // goes on counting so that the remainder can be stated.
  auto show = [&](bool unexpected, const std::string& what, const std::string& line, const std::string& why) {
    if (unexpected) ++context.unexpected;
    if (shown++ < kLinesLimit)
      rows.push_back({unexpected ? "!" : "", "", what, line + (why.empty() ? "" : "  " + why)});
  };
  // WM.CFG turns the NETMAIL line of a conference that is gone into a comment.
  for (std::size_t j = 0; j < afterKeys.size(); ++j) {
    if (afterUsed[j] || before.kind != MailKind::kWildMail || !after.lines[j].text.starts_with("; ")) continue;
    for (std::size_t i = 0; i < beforeKeys.size(); ++i) {
      // The new comment must be "; " followed by exactly the trimmed old line. Lines already
      // paired by key are no longer candidates.
      if (pairOf[i] >= 0 || std::string(dos::Trim(before.lines[i].text)) != after.lines[j].text.substr(2)) continue;
      pairOf[i] = static_cast<int>(j);
      afterUsed[j] = true;
      ++commented;
      // Commenting out is right only for a NETMAIL line whose conference is gone or never existed.
      // It is marked when the conference still lives, or when the line names none at all.
      bool live = beforeKeys[i].conference >= 0 && FateOf(context, beforeKeys[i].conference) == Fate::kLive;
      show(live || !beforeKeys[i].reference, "commented", Quoted(after.lines[j].text),
           beforeKeys[i].conference >= 0 ? "" : "(named no conference)");
      // One comment stands for one old line, so the search ends here and a second equal line waits
      // for its own comment.
      break;
    }
  }
  for (std::size_t i = 0; i < beforeKeys.size(); ++i) {
    if (pairOf[i] >= 0) continue;
    ++removed;
    const KeyedLine& line = beforeKeys[i];
    std::string why;
    bool unexpected = true;
    if (line.reference && line.conference >= 0) {
      Fate fate = FateOf(context, line.conference);
      const Conference& conference = context.before.conferences[static_cast<std::size_t>(line.conference)];
      why = "(conference " + std::to_string(conference.number) + " " + Printable(conference.name) +
            (fate == Fate::kRemoved ? ", removed)" : fate == Fate::kCleared ? ", cleared)" : ")");
      // A line may disappear with its conference, whether removed or cleared, but not while the
      // conference lives.
      unexpected = fate == Fate::kLive;
    } else if (line.reference) {
      why = "(named no conference)";
      unexpected = false;
    } else if (!line.owner.empty()) {
      // A line of a block whose CONF line went with its conference.
      unexpected = std::any_of(afterKeys.begin(), afterKeys.end(),
                               [&](const KeyedLine& other) { return other.reference && other.owner == line.owner; });
      // The whole block went together, which its CONF line already reports. The line still counts
      // in the total of removed lines, so that total can exceed the rows shown.
      if (!unexpected) continue;
    }
    show(unexpected, "removed", Quoted(before.lines[i].text), why);
  }
  for (std::size_t j = 0; j < afterKeys.size(); ++j) {
    if (afterUsed[j]) continue;
    ++added;
    // A run has no cause to write new lines, so an addition is always marked.
    show(true, "added", Quoted(after.lines[j].text), "");
  }
  if (shown > kLinesLimit) rows.push_back({"", "", "...", std::to_string(shown - kLinesLimit) + " more lines"});
  std::vector<std::string> summary;
  if (renumbered) summary.push_back(Count(renumbered, "line renumbered", "lines renumbered"));
  if (removed) summary.push_back(std::to_string(removed) + " removed");
  if (commented) summary.push_back(std::to_string(commented) + " commented out");
  if (added) summary.push_back(std::to_string(added) + " added");
  if (reordered) summary.push_back("line order changed");
  // MailDiff compares this result with the word "unchanged" to decide whether the boards differ,
  // so the wording here and there must stay the same.
  return summary.empty() ? "unchanged" : Join(summary, ", ");
}

// Takes each mail file of the after board and looks for its counterpart of the same kind and path
// on the before board. With allFiles false, only files whose before side was read from a backup
// are compared, as otherwise the present file would be compared with itself.
std::string MailDiff(Context& context, bool allFiles) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notCompared;
  for (const MailFile& afterFile : context.after.mailFiles) {
    const MailFile* beforeFile = nullptr;
    for (const MailFile& candidate : context.before.mailFiles)
      if (candidate.kind == afterFile.kind &&
          dos::UpperText(candidate.file.dosPath) == dos::UpperText(afterFile.file.dosPath))
        beforeFile = &candidate;
    if (beforeFile == nullptr || !beforeFile->file.present || !afterFile.file.present ||
        (!allFiles && !beforeFile->file.fromBackup)) {
      notCompared.push_back(afterFile.label + (beforeFile != nullptr && beforeFile->file.staleBackup
                                                   ? " (its .DVN is from an earlier run)"
                                                   : ""));
      continue;
    }
    // The heading row goes in before TextMailDiff adds its lines, so that they appear beneath it.
    // It is remembered by index, because adding rows can move the vector's contents and would
    // leave a reference dangling.
    std::size_t headerRow = rows.size();
    rows.push_back({"", afterFile.label, afterFile.file.dosPath, ""});
    std::string summary;
    if (afterFile.kind == MailKind::kGoMail) {
      if (!beforeFile->goMailConf || !afterFile.goMailConf) {
        summary = "cannot be read";
      } else {
        // A GoMailConf of a conference that is gone stays as it was.
        unsigned old = *beforeFile->goMailConf, now = *afterFile.goMailConf;
        // Differs from the users' conference field, which falls to 0 when its conference is gone:
        // here the old number is expected to stay.
        unsigned expected =
            FateOf(context, Find(context.beforeByNumber, old)) == Fate::kLive ? ExpectedField(context, old) : old;
        if (old == now && expected == now) {
          summary = "unchanged";
          // The file is right as it stands, but its number may now belong to another conference.
          // If conference 5 was removed and 6 became 5, GoMail would now post to the former 6, so
          // the summary carries a warning without a "!".
          int i = Find(context.beforeByNumber, old);
          if (i >= 0 && FateOf(context, i) != Fate::kLive)
            summary += ", but its conference " + Label(context.before, old, context.beforeByNumber) +
                       (FateOf(context, i) == Fate::kRemoved ? " was removed" : " was cleared") + ": it now names " +
                       Label(context.after, now, context.afterByNumber) + "; set GoMail's conference anew";
        } else {
          summary = "GoMailConf " + Label(context.before, old, context.beforeByNumber) + " -> " +
                    Label(context.after, now, context.afterByNumber);
          // The mark goes into the heading row, because this kind of file has no rows of its own
          // for lines.
          if (expected != now)
            summary += " (expected " + std::to_string(expected) + ")", rows[headerRow][0] = "!", ++context.unexpected;
        }
      }
    } else {
      summary = TextMailDiff(context, *beforeFile, afterFile, rows);
    }
    // Any summary other than the plain word counts as a difference, including one with a warning
    // attached.
    if (summary != "unchanged") context.differs = true;
    rows[headerRow][3] = summary;
  }
  std::string text = "Mail program files\n";
  if (rows.empty()) text += "  none compared\n";
  text += RenderMarkedTable(rows, {});
  if (!notCompared.empty()) text += "  Not compared (no backup of this run, or missing): " + Join(notCompared, ", ") + "\n";
  return text;
}

std::string Verdict(const Context& context) {
  if (!context.differs && context.unexpected == 0) return "No differences.\n";
  if (context.unexpected == 0) return "Every change follows the conferences to their new numbers.\n";
  return Count(context.unexpected, "change does", "changes do") +
         " not follow the conferences to their new numbers (marked !).\n";
}

}  // namespace

std::string ReportDiff(const Board& before, const Board& after, const ReportOptions& options) {
  // The initialisers follow the field order of Context. The two empty vectors are left for
  // PrepareFates, and unexpected and differs keep their defaults.
  Context context{before, after, options, MatchConferences(before, after), IndexByNumber(before), IndexByNumber(after),
                  {},     {}};
  PrepareFates(context);
  // Backups cover only part of a board, so in this mode the sections without a backup are skipped
  // and the text says so, instead of comparing present files with themselves.
  bool backups = before.source == Source::kBackups;
  std::string text;
  if (backups) {
    text += "Board    " + after.directory + "\n";
    text += "Before   the .DVN backups beside its files\n";
    text += "After    the files as they are now\n\n";
  } else {
    text += "Before   " + before.directory + "\n";
    text += "After    " + after.directory + "\n\n";
  }
  if (!backups || before.confDesc.fromBackup) {
    text += ConferencesDiff(context, !backups) + "\n";
  } else {
    text += "Conferences: no CONFDESC.DVN, not compared (numbers are taken as unchanged)\n\n";
  }
  if (!backups) text += LevelsDiff(context) + "\n";
  if (!backups || before.users.file.fromBackup)
    text += UsersDiff(context) + "\n";
  else if (before.users.file.staleBackup)
    text += "Users: ALLUSERS.DVN is from an earlier run (this one deleted no conference), not compared\n\n";
  else
    text += "Users: no ALLUSERS.DVN (it is kept only by a run that deletes a conference), not compared\n\n";
  // The mail section and the others raise the same counters in the context, so Verdict has to come
  // after all of them.
  text += MailDiff(context, !backups) + "\n";
  if (backups)
    text += "Not compared (Dorvane keeps no backup of them): MAKEWILD.DAT, NODEINFO.DAT, SECLEVEL.DAT, message-base files\n";
  return text + Verdict(context);
}

std::string DiffBoards(const std::string& before, const std::string& after, const ReportOptions& options) {
  Board beforeBoard = LoadBoard(before, Source::kCurrent);
  Board afterBoard = LoadBoard(after, Source::kCurrent);
  // Two configurations that name the same board files (a copied DORVANE.CFG
  // still pointing at the original board) would always compare equal.
  std::error_code ignored;
  // The form with an error code gives false when a path cannot be examined, instead of throwing. A
  // board deliberately compared with itself through one configuration is let through to the normal
  // report.
  const bool sameConfiguration = std::filesystem::equivalent(beforeBoard.configPath, afterBoard.configPath, ignored);
  if (!sameConfiguration && !beforeBoard.confDesc.hostPath.empty() &&
      std::filesystem::equivalent(beforeBoard.confDesc.hostPath, afterBoard.confDesc.hostPath, ignored))
    return "Both configurations name the same board files (" + beforeBoard.confDesc.hostPath +
           "): there is nothing to compare. Give the copy a DORVANE.CFG whose DRIVE and paths point at the copy.\n";
  return ReportDiff(beforeBoard, afterBoard, options);
}

// Loads the same board twice, once from its backups and once as it is now. ReportDiff recognises
// this mode by the source stored in the before board, so the order of the two arguments matters.
std::string DiffBackups(const std::string& board, const ReportOptions& options) {
  Board beforeBoard = LoadBoard(board, Source::kBackups);
  Board afterBoard = LoadBoard(board, Source::kCurrent);
  return ReportDiff(beforeBoard, afterBoard, options);
}

}  // namespace inspector
