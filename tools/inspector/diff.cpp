// What differs between two states of a board, in sysop terms. Conferences
// are followed by identity (their definition record), so a renumbered
// conference is one conference under a new number, and every map, user
// field and mail line is checked against where its conference went. What
// does not follow that rule is marked "!".
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <system_error>

#include "conferences/conf_list.h"
#include "dos/text_rules.h"
#include "inspector/inspector.h"
#include "inspector/text_columns.h"

namespace inspector {

namespace {

constexpr std::size_t kListLimit = 6;   // conferences named in one line
constexpr std::size_t kLinesLimit = 20; // mail lines shown per file

struct Matching {
  std::vector<int> ofBefore;  // before index -> after index, or -1 (removed)
  std::vector<int> ofAfter;   // after index -> before index, or -1 (added)
};

enum class Fate { kLive, kCleared, kRemoved };

// Conference index by stored number (the first one), -1 for none.
using NumberIndex = std::vector<int>;

struct Context {
  const Board& before;
  const Board& after;
  const ReportOptions& options;
  Matching matching;
  NumberIndex beforeByNumber, afterByNumber;
  std::vector<Fate> fates;        // by before index
  std::vector<int> newNumbers;    // by before index: the number it has after, or -1
  std::size_t unexpected = 0;
  bool differs = false;  // anything at all differs
};

std::string Fingerprint(const Conference& conference) {
  namespace cd = conferences::confdesc;
  const auto& r = conference.record;
  std::string key(r.begin() + cd::kName + 26, r.begin() + cd::kNumber);
  key.append(r.begin() + cd::kNumber + 2, r.end());
  return key;
}

bool IsClearedName(const std::string& name) { return name == conferences::kClearedName; }

Matching MatchConferences(const Board& before, const Board& after) {
  const auto& a = before.conferences;
  const auto& b = after.conferences;
  Matching m{std::vector<int>(a.size(), -1), std::vector<int>(b.size(), -1)};
  std::vector<std::string> fa, fb;
  std::vector<std::size_t> ha, hb;
  for (const auto& c : a) fa.push_back(Fingerprint(c)), ha.push_back(std::hash<std::string>{}(fa.back()));
  for (const auto& c : b) fb.push_back(Fingerprint(c)), hb.push_back(std::hash<std::string>{}(fb.back()));
  auto sameRecord = [&](std::size_t i, std::size_t j) { return ha[i] == hb[j] && fa[i] == fb[j]; };
  auto neighbourAgrees = [&](int i, int j) {
    bool previous = i > 0 && j > 0 && m.ofBefore[static_cast<std::size_t>(i - 1)] == j - 1;
    bool next = i + 1 < static_cast<int>(a.size()) && j + 1 < static_cast<int>(b.size()) &&
                m.ofBefore[static_cast<std::size_t>(i + 1)] == j + 1;
    return previous || next;
  };
  std::vector<std::function<bool(std::size_t, std::size_t)>> steps = {
      [&](std::size_t i, std::size_t j) { return sameRecord(i, j) && a[i].name == b[j].name; },
      [&](std::size_t i, std::size_t j) { return sameRecord(i, j); },
      [&](std::size_t i, std::size_t j) { return a[i].name == b[j].name && !IsClearedName(a[i].name); },
  };
  for (const auto& compatible : steps) {
    // First the unambiguous pairs, then the rest with their neighbours' help.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t j = 0; j < b.size(); ++j) {
        if (m.ofAfter[j] != -1) continue;
        std::vector<int> candidates;
        for (std::size_t i = 0; i < a.size(); ++i)
          if (m.ofBefore[i] == -1 && compatible(i, j)) candidates.push_back(static_cast<int>(i));
        if (candidates.empty() || (pass == 0 && candidates.size() > 1)) continue;
        int chosen = candidates[0];
        for (int i : candidates)
          if (neighbourAgrees(i, static_cast<int>(j))) {
            chosen = i;
            break;
          }
        m.ofBefore[static_cast<std::size_t>(chosen)] = static_cast<int>(j);
        m.ofAfter[j] = chosen;
      }
    }
  }
  return m;
}

Fate FateOf(const Context& c, int beforeIndex) {
  return beforeIndex < 0 ? Fate::kRemoved : c.fates[static_cast<std::size_t>(beforeIndex)];
}

NumberIndex IndexByNumber(const Board& board) {
  NumberIndex index(65536, -1);
  for (std::size_t i = board.conferences.size(); i-- > 0;) index[board.conferences[i].number] = static_cast<int>(i);
  return index;
}

int Find(const NumberIndex& index, unsigned number) { return number < index.size() ? index[number] : -1; }

void PrepareFates(Context& c) {
  for (std::size_t i = 0; i < c.before.conferences.size(); ++i) {
    int j = c.matching.ofBefore[i];
    Fate fate = Fate::kLive;
    if (j < 0)
      fate = Fate::kRemoved;
    else if (IsClearedName(c.after.conferences[static_cast<std::size_t>(j)].name) && !IsClearedName(c.before.conferences[i].name))
      fate = Fate::kCleared;
    c.fates.push_back(fate);
    c.newNumbers.push_back(j < 0 ? -1 : c.after.conferences[static_cast<std::size_t>(j)].number);
  }
}

std::string Label(const Board& board, unsigned number, const NumberIndex& index) {
  int i = Find(index, number);
  if (i < 0) return std::to_string(number) + " (no such conference)";
  return std::to_string(number) + " (" + Printable(board.conferences[static_cast<std::size_t>(i)].name) + ")";
}

std::string FilesCompact(unsigned mask) {
  std::vector<std::string> parts;
  for (int kind = 0; kind < kMessageFileKinds; ++kind)
    if (mask & (1u << kind)) parts.push_back(kMessageFileLabels[kind]);
  return parts.empty() ? "none" : Join(parts, " ");
}

std::string Limited(const std::vector<std::string>& items) {
  if (items.size() <= kListLimit) return Join(items, ", ");
  std::vector<std::string> shown(items.begin(), items.begin() + kListLimit);
  return Join(shown, ", ") + " and " + std::to_string(items.size() - kListLimit) + " more";
}

// Positions (in before order) of the pairs that keep their relative order:
// a longest increasing run of after-positions. The others were moved.
std::set<int> KeptInOrder(const Matching& m) {
  std::vector<int> order;  // before indexes of matched pairs
  for (std::size_t i = 0; i < m.ofBefore.size(); ++i)
    if (m.ofBefore[i] >= 0) order.push_back(static_cast<int>(i));
  std::vector<int> tails, tailIndex, previous(order.size(), -1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    int value = m.ofBefore[static_cast<std::size_t>(order[k])];
    auto at = std::lower_bound(tails.begin(), tails.end(), value);
    std::size_t pos = static_cast<std::size_t>(at - tails.begin());
    if (at == tails.end())
      tails.push_back(value), tailIndex.push_back(static_cast<int>(k));
    else
      *at = value, tailIndex[pos] = static_cast<int>(k);
    previous[k] = pos > 0 ? tailIndex[pos - 1] : -1;
  }
  std::set<int> kept;
  for (int k = tailIndex.empty() ? -1 : tailIndex.back(); k >= 0; k = previous[static_cast<std::size_t>(k)])
    kept.insert(order[static_cast<std::size_t>(k)]);
  return kept;
}

struct ConferenceEvent {
  std::string kind;
  int before = -1, after = -1;  // indexes
  std::vector<std::string> details;
  bool unexpected = false;
  bool onlyRenumbered() const { return kind == "renumbered" && details.empty() && !unexpected; }
};

std::string ConferencesDiff(Context& c, bool boardState) {
  const auto& a = c.before.conferences;
  const auto& b = c.after.conferences;
  std::set<int> kept = KeptInOrder(c.matching);
  std::vector<ConferenceEvent> events;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int j = c.matching.ofBefore[i];
    ConferenceEvent event;
    event.before = static_cast<int>(i);
    event.after = j;
    if (j < 0) {
      event.kind = "removed";
      events.push_back(event);
      continue;
    }
    const Conference& x = a[i];
    const Conference& y = b[static_cast<std::size_t>(j)];
    Fate fate = FateOf(c, static_cast<int>(i));
    bool renumbered = x.number != y.number;
    if (fate == Fate::kCleared)
      event.kind = "cleared";
    else if (!kept.count(static_cast<int>(i)))
      event.kind = "moved";
    else if (renumbered)
      event.kind = "renumbered";
    if (fate != Fate::kCleared && x.name != y.name) {
      event.details.push_back("renamed to \"" + Printable(y.name) + "\"");
      if (event.kind.empty()) event.kind = "renamed";
    }
    if (dos::UpperText(x.msgPath) != dos::UpperText(y.msgPath))
      event.details.push_back("message base " + x.msgPath + " -> " + y.msgPath), event.unexpected = true;
    if (Fingerprint(x) != Fingerprint(y)) event.details.push_back("definition changed"), event.unexpected = true;
    if (boardState) {
      bool live = fate == Fate::kLive;
      std::vector<std::string> lost, gained;
      if (x.activeMakeWild && !y.activeMakeWild) lost.push_back("MAKEWILD.DAT");
      if (!x.activeMakeWild && y.activeMakeWild) gained.push_back("MAKEWILD.DAT");
      if (x.activeNodeInfo && !y.activeNodeInfo) lost.push_back("NODEINFO.DAT");
      if (!x.activeNodeInfo && y.activeNodeInfo) gained.push_back("NODEINFO.DAT");
      if (!lost.empty()) event.details.push_back("inactive in " + Join(lost, " and "));
      if (!gained.empty()) event.details.push_back("now active in " + Join(gained, " and "));
      if (live && (!lost.empty() || !gained.empty())) event.unexpected = true;
      if (fate == Fate::kCleared && (y.activeMakeWild || y.activeNodeInfo)) event.unexpected = true;
      if (x.messageFiles != y.messageFiles) {
        event.details.push_back("message files " + FilesCompact(x.messageFiles) + " -> " + FilesCompact(y.messageFiles));
        if (live) event.unexpected = true;
      }
      if (fate == Fate::kCleared && y.messageFiles != 0) event.unexpected = true;
    }
    if (event.kind.empty() && !event.details.empty()) event.kind = "changed";
    if (!event.kind.empty()) events.push_back(event);
  }
  for (std::size_t j = 0; j < b.size(); ++j)
    if (c.matching.ofAfter[j] < 0) events.push_back({"added", -1, static_cast<int>(j), {}, true});

  std::map<std::string, std::size_t> counts;
  for (const ConferenceEvent& event : events) ++counts[event.kind];
  std::vector<std::string> summary;
  for (const char* kind : {"moved", "renumbered", "removed", "cleared", "renamed", "changed", "added"})
    if (counts[kind]) summary.push_back(std::to_string(counts[kind]) + " " + kind);
  if (!events.empty()) c.differs = true;
  std::string text = "Conferences: " + std::to_string(a.size()) + " -> " + std::to_string(b.size()) + ": " +
                     (summary.empty() ? "no change" : Join(summary, ", ")) + "\n";
  std::vector<std::vector<std::string>> rows;
  for (std::size_t k = 0; k < events.size();) {
    const ConferenceEvent& event = events[k];
    std::size_t run = 1;
    while (event.onlyRenumbered() && k + run < events.size() && events[k + run].onlyRenumbered() &&
           events[k + run].before == event.before + static_cast<int>(run) &&
           events[k + run].after == event.after + static_cast<int>(run))
      ++run;
    std::string mark = event.unexpected ? "!" : "";
    if (event.unexpected) ++c.unexpected;
    auto number = [](const std::vector<Conference>& list, int index) {
      return index < 0 ? std::string() : std::to_string(list[static_cast<std::size_t>(index)].number);
    };
    std::string name = event.before >= 0 ? Printable(a[static_cast<std::size_t>(event.before)].name)
                                         : Printable(b[static_cast<std::size_t>(event.after)].name);
    std::string oldNumber = number(a, event.before), newNumber = number(b, event.after);
    if (run > 1) {
      const ConferenceEvent& last = events[k + run - 1];
      oldNumber += "-" + number(a, last.before);
      newNumber += "-" + number(b, last.after);
      name += " .. " + Printable(a[static_cast<std::size_t>(last.before)].name);
    }
    std::string details = event.details.empty() ? "" : ": " + Join(event.details, "; ");
    rows.push_back({mark, event.kind, oldNumber, event.after >= 0 ? "->" : "", newNumber, name + details});
    k += run;
  }
  text += RenderMarkedTable(rows, {false, false, true});
  if (boardState && c.before.makeWildCount != c.after.makeWildCount)
    text += "  MAKEWILD.DAT conference count " + std::to_string(c.before.makeWildCount) + " -> " +
            std::to_string(c.after.makeWildCount) + "\n";
  if (boardState && c.after.makeWildCount != b.size()) {
    text += "! MAKEWILD.DAT counts " + std::to_string(c.after.makeWildCount) + " conferences, CONFDESC.DAT holds " +
            std::to_string(b.size()) + "\n";
    ++c.unexpected;
  }
  return text;
}

// What a conference map lost and gained, followed by identity.
struct MapChange {
  std::vector<std::string> lost, gained, dropped;
  bool unexpected = false;
  bool empty() const { return lost.empty() && gained.empty(); }
};

// Calls visit(n) for every set bit, skipping empty bytes.
template <typename Visit>
void ForEachBit(const ConfBitMap& map, Visit visit) {
  for (unsigned byte = 0; byte < map.size(); ++byte)
    if (map[byte] != 0)
      for (unsigned bit = 0; bit < 8; ++bit)
        if (map[byte] & (1u << bit)) visit(byte * 8 + bit);
}

MapChange CompareMaps(const Context& c, const ConfBitMap& before, const ConfBitMap& after) {
  MapChange change;
  auto name = [&](int i) { return Printable(c.before.conferences[static_cast<std::size_t>(i)].name); };
  ForEachBit(before, [&](unsigned n) {
    int i = Find(c.beforeByNumber, n);
    if (i < 0) {
      // A bit of no conference: Dorvane drops it; one left in place is
      // not counted against the run.
      if (!TestBit(after, n) || Find(c.afterByNumber, n) >= 0) change.dropped.push_back(std::to_string(n));
      return;
    }
    Fate fate = FateOf(c, i);
    int now = c.newNumbers[static_cast<std::size_t>(i)];
    if (fate == Fate::kRemoved) {
      change.lost.push_back(std::to_string(n) + " (" + name(i) + ", removed)");
    } else if (fate == Fate::kCleared) {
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
    int j = Find(c.afterByNumber, n);
    if (j < 0) {
      if (TestBit(before, n) && Find(c.beforeByNumber, n) < 0) return;  // kept, see above
      change.gained.push_back(std::to_string(n) + " (no such conference)");
      change.unexpected = true;
      return;
    }
    int i = c.matching.ofAfter[static_cast<std::size_t>(j)];
    bool had = i >= 0 && TestBit(before, c.before.conferences[static_cast<std::size_t>(i)].number);
    if (had && FateOf(c, i) == Fate::kLive) return;
    change.gained.push_back(std::to_string(n) + " (" + Printable(c.after.conferences[static_cast<std::size_t>(j)].name) + ")");
    change.unexpected = true;
  });
  return change;
}

std::string DescribeMap(const MapChange& change) {
  std::vector<std::string> parts;
  if (!change.lost.empty()) parts.push_back("loses " + Limited(change.lost));
  if (!change.gained.empty()) parts.push_back("gains " + Limited(change.gained));
  if (parts.empty()) parts.push_back("same conferences");
  if (!change.dropped.empty()) parts.push_back("bits of no conference dropped: " + Limited(change.dropped));
  return Join(parts, "; ");
}

std::string LevelsDiff(Context& c) {
  const auto& a = c.before.levels;
  const auto& b = c.after.levels;
  std::vector<std::vector<std::string>> rows;
  std::size_t changed = 0;
  for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    if (k >= a.size() || k >= b.size()) {
      rows.push_back({"!", k < a.size() ? Printable(a[k].name) : Printable(b[k].name), k < a.size() ? "level removed" : "level added"});
      ++c.unexpected;
      ++changed;
      continue;
    }
    if (a[k].map == b[k].map && a[k].name == b[k].name) continue;
    ++changed;
    MapChange change = CompareMaps(c, a[k].map, b[k].map);
    std::string text = DescribeMap(change);
    if (a[k].name != b[k].name) text = "renamed to \"" + Printable(b[k].name) + "\"; " + text, change.unexpected = true;
    text += "  [" + Ranges(SetBits(a[k].map)) + " -> " + Ranges(SetBits(b[k].map)) + "]";
    if (change.unexpected) ++c.unexpected;
    rows.push_back({change.unexpected ? "!" : "", Printable(a[k].name), text});
  }
  if (changed) c.differs = true;
  std::string text = "Security levels: " + std::to_string(a.size()) + " -> " + std::to_string(b.size()) + ": " +
                     (changed ? Count(changed, "map changed", "maps changed") : "no change") + "\n";
  return text + RenderMarkedTable(rows, {});
}

// The conference field's value after a run, for the value before it.
unsigned ExpectedField(const Context& c, unsigned before) {
  int i = Find(c.beforeByNumber, before);
  if (FateOf(c, i) != Fate::kLive) return 0;
  return static_cast<unsigned>(c.newNumbers[static_cast<std::size_t>(i)]);
}

// A field naming no conference may be reset to 0, as Dorvane does, or be
// left as it was.
bool FieldFollows(const Context& c, unsigned before, unsigned after) {
  if (Find(c.beforeByNumber, before) < 0 && after == before) return true;
  return ExpectedField(c, before) == after;
}

std::string UsersDiff(Context& c) {
  const UserFile& ua = c.before.users;
  const UserFile& ub = c.after.users;
  std::string text = "Users: ";
  UserReader ra, rb;
  if (!OpenUsers(c.before, ra) || !OpenUsers(c.after, rb)) return text + "cannot read both user files; not compared\n";
  text += std::to_string(ua.userRecords) + " -> " + std::to_string(ub.userRecords) + " (records " +
          std::to_string(ua.recordSize) + " -> " + std::to_string(ub.recordSize) + " bytes; header value " +
          std::to_string(ua.headerValue) + " -> " + std::to_string(ub.headerValue) + ")\n";
  if (ub.headerValue != ua.headerValue &&
      static_cast<int64_t>(ua.headerValue) - static_cast<int64_t>(ub.headerValue) !=
          static_cast<int64_t>(ua.recordSize) - static_cast<int64_t>(ub.recordSize)) {
    text += "! header value changed by another amount than the record length\n";
    ++c.unexpected;
  }
  std::vector<std::vector<std::string>> rows;
  std::size_t compared = 0, changed = 0, wrong = 0, listed = 0;
  std::size_t fieldChanges = 0, map1Changes = 0, map2Changes = 0;
  User x, y;
  bool moreA = ReadUser(ra, x), moreB = ReadUser(rb, y);
  for (; moreA && moreB; moreA = ReadUser(ra, x), moreB = ReadUser(rb, y)) {
    ++compared;
    std::vector<std::string> parts;
    bool unexpected = false;
    if (x.name != y.name) parts.push_back("name now \"" + Printable(y.name) + "\""), unexpected = true;
    if (x.firstWord != 0 || y.firstWord != 0) {
      // Passed over by Dorvane: carried as read.
      bool same = x.firstWord == y.firstWord && x.map1 == y.map1 && x.map2 == y.map2 && x.conferenceField == y.conferenceField;
      if (!same) parts.push_back("passed-over record changed"), unexpected = true;
    } else {
      bool follows = FieldFollows(c, x.conferenceField, y.conferenceField);
      if (x.conferenceField != y.conferenceField || !follows) {
        ++fieldChanges;
        std::string part = "conference " + Label(c.before, x.conferenceField, c.beforeByNumber) + " -> " +
                           Label(c.after, y.conferenceField, c.afterByNumber);
        if (!follows) part += " (expected " + std::to_string(ExpectedField(c, x.conferenceField)) + ")", unexpected = true;
        parts.push_back(part);
      }
      const ConfBitMap* maps[2][2] = {{&x.map1, &y.map1}, {&x.map2, &y.map2}};
      for (int k = 0; k < 2; ++k) {
        MapChange change = CompareMaps(c, *maps[k][0], *maps[k][1]);
        if (change.empty() && !change.unexpected) continue;
        (k == 0 ? map1Changes : map2Changes)++;
        parts.push_back("map " + std::to_string(k + 1) + " " + DescribeMap(change));
        unexpected = unexpected || change.unexpected;
      }
      std::vector<std::string> strayEntries;
      for (std::size_t i = 0; i < c.before.conferences.size(); ++i) {
        if (c.newNumbers[i] < 0) continue;
        constexpr std::size_t kEntry = conferences::allusers::kEntrySize;
        std::size_t from = kEntry * c.before.conferences[i].number, to = kEntry * static_cast<std::size_t>(c.newNumbers[i]);
        if (from + kEntry > x.entries.size() || to + kEntry > y.entries.size()) continue;
        if (!std::equal(x.entries.begin() + static_cast<std::ptrdiff_t>(from), x.entries.begin() + static_cast<std::ptrdiff_t>(from + kEntry),
                        y.entries.begin() + static_cast<std::ptrdiff_t>(to)))
          strayEntries.push_back(std::to_string(c.before.conferences[i].number));
      }
      if (!strayEntries.empty())
        parts.push_back("entries of conferences " + Limited(strayEntries) + " did not follow them"), unexpected = true;
    }
    if (parts.empty()) continue;
    ++changed;
    if (unexpected) ++wrong, ++c.unexpected;
    if (listed++ < c.options.users) rows.push_back({unexpected ? "!" : "", std::to_string(x.position), Printable(x.name), Join(parts, "; ")});
  }
  if (changed == 0) {
    text += "  " + std::to_string(compared) + " compared: no change\n";
  } else {
    c.differs = true;
    text += "  " + std::to_string(compared) + " compared: " + std::to_string(changed) + " changed (conference field " +
            std::to_string(fieldChanges) + ", map 1 " + std::to_string(map1Changes) + ", map 2 " +
            std::to_string(map2Changes) + "), " + std::to_string(wrong) + " not following the renumbering\n";
  }
  if (ua.recordSize != ub.recordSize || ua.headerValue != ub.headerValue || moreA || moreB) c.differs = true;
  text += RenderMarkedTable(rows, {false, true});
  if (listed > c.options.users)
    text += "  ... " + Count(listed - c.options.users, "more changed user", "more changed users") + " (--users N lists more)\n";
  if (moreA || moreB) {
    text += "! the user files hold a different number of users\n";
    ++c.unexpected;
  }
  return text;
}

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
  int conference = -1;  // before index the line names, or -1
  bool reference = false;
};

std::string Identity(const Context& c, const MailLine& line, bool afterSide) {
  if (!line.number) return "#raw" + line.word;
  int i = Find(afterSide ? c.afterByNumber : c.beforeByNumber, *line.number);
  if (i < 0) return "#none" + line.word;
  if (!afterSide) return "#A" + std::to_string(i);
  int before = c.matching.ofAfter[static_cast<std::size_t>(i)];
  return before >= 0 ? "#A" + std::to_string(before) : "#B" + std::to_string(i);
}

std::vector<KeyedLine> KeyLines(const Context& c, const MailFile& mail, bool afterSide) {
  std::vector<KeyedLine> keyed;
  std::string blockOwner;
  int blockLeft = 0;
  for (const MailLine& line : mail.lines) {
    KeyedLine k;
    if (line.reference) {
      std::string id = Identity(c, line, afterSide);
      k.reference = true;
      if (!afterSide && id.starts_with("#A")) k.conference = std::stoi(id.substr(2));
      std::string text = line.text;
      std::size_t at = text.find(line.word);
      if (at != std::string::npos && !line.word.empty()) text.replace(at, line.word.size(), id);
      k.key = mail.kind == MailKind::kWildMail ? "NETMAIL " + id : CollapseBlanks(text);
      if (mail.kind == MailKind::kTnet) k.owner = blockOwner = id, blockLeft = 4;
    } else {
      k.key = CollapseBlanks(line.text);
      if (mail.kind == MailKind::kTnet && blockLeft > 0) k.owner = blockOwner, k.key = blockOwner + "|" + k.key, --blockLeft;
    }
    keyed.push_back(std::move(k));
  }
  return keyed;
}

std::string Quoted(std::string_view text) { return "\"" + Printable(dos::Trim(text)) + "\""; }

std::string TextMailDiff(Context& c, const MailFile& a, const MailFile& b, std::vector<std::vector<std::string>>& rows) {
  std::vector<KeyedLine> ka = KeyLines(c, a, false), kb = KeyLines(c, b, true);
  std::map<std::string, std::deque<std::size_t>> afterByKey;
  for (std::size_t j = 0; j < kb.size(); ++j) afterByKey[kb[j].key].push_back(j);
  std::vector<int> pairOf(ka.size(), -1);
  std::vector<bool> afterUsed(kb.size(), false);
  for (std::size_t i = 0; i < ka.size(); ++i) {
    auto& queue = afterByKey[ka[i].key];
    if (queue.empty()) continue;
    pairOf[i] = static_cast<int>(queue.front());
    afterUsed[queue.front()] = true;
    queue.pop_front();
  }
  std::size_t renumbered = 0, removed = 0, added = 0, commented = 0;
  bool reordered = false;
  int lastAfter = -1;
  for (std::size_t i = 0; i < ka.size(); ++i) {
    if (pairOf[i] < 0) continue;
    if (pairOf[i] < lastAfter) reordered = true;
    lastAfter = pairOf[i];
    if (a.lines[i].text != b.lines[static_cast<std::size_t>(pairOf[i])].text && ka[i].reference) ++renumbered;
  }
  std::size_t shown = 0;
  auto show = [&](bool unexpected, const std::string& what, const std::string& line, const std::string& why) {
    if (unexpected) ++c.unexpected;
    if (shown++ < kLinesLimit) rows.push_back({unexpected ? "!" : "", "", what, line + (why.empty() ? "" : "  " + why)});
  };
  // WM.CFG turns the NETMAIL line of a conference that is gone into a comment.
  for (std::size_t j = 0; j < kb.size(); ++j) {
    if (afterUsed[j] || a.kind != MailKind::kWildMail || !b.lines[j].text.starts_with("; ")) continue;
    for (std::size_t i = 0; i < ka.size(); ++i) {
      if (pairOf[i] >= 0 || std::string(dos::Trim(a.lines[i].text)) != b.lines[j].text.substr(2)) continue;
      pairOf[i] = static_cast<int>(j);
      afterUsed[j] = true;
      ++commented;
      bool live = ka[i].conference >= 0 && FateOf(c, ka[i].conference) == Fate::kLive;
      show(live || !ka[i].reference, "commented", Quoted(b.lines[j].text), ka[i].conference >= 0 ? "" : "(named no conference)");
      break;
    }
  }
  for (std::size_t i = 0; i < ka.size(); ++i) {
    if (pairOf[i] >= 0) continue;
    ++removed;
    const KeyedLine& line = ka[i];
    std::string why;
    bool unexpected = true;
    if (line.reference && line.conference >= 0) {
      Fate fate = FateOf(c, line.conference);
      const Conference& conference = c.before.conferences[static_cast<std::size_t>(line.conference)];
      why = "(conference " + std::to_string(conference.number) + " " + Printable(conference.name) +
            (fate == Fate::kRemoved ? ", removed)" : fate == Fate::kCleared ? ", cleared)" : ")");
      unexpected = fate == Fate::kLive;
    } else if (line.reference) {
      why = "(named no conference)";
      unexpected = false;
    } else if (!line.owner.empty()) {
      // A line of a block whose CONF line went with its conference.
      unexpected = std::any_of(kb.begin(), kb.end(), [&](const KeyedLine& k) { return k.reference && k.owner == line.owner; });
      if (!unexpected) continue;
    }
    show(unexpected, "removed", Quoted(a.lines[i].text), why);
  }
  for (std::size_t j = 0; j < kb.size(); ++j) {
    if (afterUsed[j]) continue;
    ++added;
    show(true, "added", Quoted(b.lines[j].text), "");
  }
  if (shown > kLinesLimit) rows.push_back({"", "", "...", std::to_string(shown - kLinesLimit) + " more lines"});
  std::vector<std::string> summary;
  if (renumbered) summary.push_back(Count(renumbered, "line renumbered", "lines renumbered"));
  if (removed) summary.push_back(std::to_string(removed) + " removed");
  if (commented) summary.push_back(std::to_string(commented) + " commented out");
  if (added) summary.push_back(std::to_string(added) + " added");
  if (reordered) summary.push_back("line order changed");
  return summary.empty() ? "unchanged" : Join(summary, ", ");
}

std::string MailDiff(Context& c, bool allFiles) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notCompared;
  for (const MailFile& b : c.after.mailFiles) {
    const MailFile* a = nullptr;
    for (const MailFile& candidate : c.before.mailFiles)
      if (candidate.kind == b.kind && dos::UpperText(candidate.file.dosPath) == dos::UpperText(b.file.dosPath)) a = &candidate;
    if (a == nullptr || !a->file.present || !b.file.present || (!allFiles && !a->file.fromBackup)) {
      notCompared.push_back(b.label + (a != nullptr && a->file.staleBackup ? " (its .DVN is from an earlier run)" : ""));
      continue;
    }
    std::size_t headerRow = rows.size();
    rows.push_back({"", b.label, b.file.dosPath, ""});
    std::string summary;
    if (b.kind == MailKind::kGoMail) {
      if (!a->goMailConf || !b.goMailConf) {
        summary = "cannot be read";
      } else {
        // A GoMailConf of a conference that is gone stays as it was.
        unsigned old = *a->goMailConf, now = *b.goMailConf;
        unsigned expected = FateOf(c, Find(c.beforeByNumber, old)) == Fate::kLive ? ExpectedField(c, old) : old;
        if (old == now && expected == now) {
          summary = "unchanged";
          int i = Find(c.beforeByNumber, old);
          if (i >= 0 && FateOf(c, i) != Fate::kLive)
            summary += ", but its conference " + Label(c.before, old, c.beforeByNumber) +
                       (FateOf(c, i) == Fate::kRemoved ? " was removed" : " was cleared") + ": it now names " +
                       Label(c.after, now, c.afterByNumber) + "; set GoMail's conference anew";
        } else {
          summary = "GoMailConf " + Label(c.before, old, c.beforeByNumber) + " -> " + Label(c.after, now, c.afterByNumber);
          if (expected != now) summary += " (expected " + std::to_string(expected) + ")", rows[headerRow][0] = "!", ++c.unexpected;
        }
      }
    } else {
      summary = TextMailDiff(c, *a, b, rows);
    }
    if (summary != "unchanged") c.differs = true;
    rows[headerRow][3] = summary;
  }
  std::string text = "Mail program files\n";
  if (rows.empty()) text += "  none compared\n";
  text += RenderMarkedTable(rows, {});
  if (!notCompared.empty()) text += "  Not compared (no backup of this run, or missing): " + Join(notCompared, ", ") + "\n";
  return text;
}

std::string Verdict(const Context& c) {
  if (!c.differs && c.unexpected == 0) return "No differences.\n";
  if (c.unexpected == 0) return "Every change follows the conferences to their new numbers.\n";
  return Count(c.unexpected, "change does", "changes do") + " not follow the conferences to their new numbers (marked !).\n";
}

}  // namespace

std::string ReportDiff(const Board& before, const Board& after, const ReportOptions& options) {
  Context c{before, after, options, MatchConferences(before, after), IndexByNumber(before), IndexByNumber(after), {}, {}};
  PrepareFates(c);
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
    text += ConferencesDiff(c, !backups) + "\n";
  } else {
    text += "Conferences: no CONFDESC.DVN, not compared (numbers are taken as unchanged)\n\n";
  }
  if (!backups) text += LevelsDiff(c) + "\n";
  if (!backups || before.users.file.fromBackup)
    text += UsersDiff(c) + "\n";
  else if (before.users.file.staleBackup)
    text += "Users: ALLUSERS.DVN is from an earlier run (this one deleted no conference), not compared\n\n";
  else
    text += "Users: no ALLUSERS.DVN (it is kept only by a run that deletes a conference), not compared\n\n";
  text += MailDiff(c, !backups) + "\n";
  if (backups)
    text += "Not compared (Dorvane keeps no backup of them): MAKEWILD.DAT, NODEINFO.DAT, SECLEVEL.DAT, message-base files\n";
  return text + Verdict(c);
}

std::string DiffBoards(const std::string& before, const std::string& after, const ReportOptions& options) {
  Board a = LoadBoard(before, Source::kCurrent);
  Board b = LoadBoard(after, Source::kCurrent);
  // Two configurations that name the same board files (a copied DORVANE.CFG
  // still pointing at the original board) would always compare equal.
  std::error_code ignored;
  const bool sameConfiguration = std::filesystem::equivalent(a.configPath, b.configPath, ignored);
  if (!sameConfiguration && !a.confDesc.hostPath.empty() &&
      std::filesystem::equivalent(a.confDesc.hostPath, b.confDesc.hostPath, ignored))
    return "Both configurations name the same board files (" + a.confDesc.hostPath +
           "): there is nothing to compare. Give the copy a DORVANE.CFG whose DRIVE and paths point at the copy.\n";
  return ReportDiff(a, b, options);
}

std::string DiffBackups(const std::string& board, const ReportOptions& options) {
  Board a = LoadBoard(board, Source::kBackups);
  Board b = LoadBoard(board, Source::kCurrent);
  return ReportDiff(a, b, options);
}

}  // namespace inspector
