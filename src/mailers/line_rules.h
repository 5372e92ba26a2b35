// The line rules of the mail programs' files, free of files and screen so
// that each can be checked on its own: how one line (or one CONF line) of
// AREAS.BBS, WM.CFG, TNET.CFG and TOMCAT.CFG is renumbered, how the list
// files end, and the temporary and backup names.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conferences/conf_list.h"

namespace mailers {

// "C:\MAIL\AREAS.BBS" with "$$$" -> "C:\MAIL\AREAS.$$$"; a name without an
// extension gets "." + extension appended.
std::string ForceExtension(std::string_view path, std::string_view extension);
// The text after the last backslash, slash or colon.
std::string_view FileNamePart(std::string_view path);

// How a list file's line is taken.
enum class ListEntry { kEnd, kSkip, kFile };
// AREASFILE list: a line empty after trimming ends the list, ";" is skipped.
ListEntry AreasListEntry(std::string_view line);
// TNETFILE list: a line with no character ends the list, a line of blanks
// is skipped, except as the first line, which it ends.
ListEntry TnetListEntry(std::string_view line, bool firstLine);

// The word that names a conference in a line of each file (a view into the
// line), or nullopt when the line is not one that names a conference: an
// AREAS.BBS line after the first that is not blank, a comment or a
// pass-through line; a WM.CFG NETMAIL line; a TNET.CFG CONF line; a
// TOMCAT.CFG SHORTNAME line. The word may still be no number.
std::optional<std::string_view> AreaNumberWord(std::string_view line);
std::optional<std::string_view> NetmailNumberWord(std::string_view line);
std::optional<std::string_view> ConfNumberWord(std::string_view line);
std::optional<std::string_view> ShortnameNumberWord(std::string_view line);

// The rules below give a line to write as a view: into the line read when
// it is written as it is (or trimmed), else into text, where the new line
// is built. The caller keeps text from line to line, so that no line costs
// an allocation of its own; line must not view into text.

// One AREAS.BBS line after the first.
enum class AreaLineKind {
  kKept,        // written trimmed, in file order (comment, blank, pass-through, no number)
  kRenumbered,  // carries its new number; sorted when SORT is set
  kDropped,     // its conference is gone, or it never was one
};
struct AreaLine {
  AreaLineKind Kind;
  std::string_view Line;
};
AreaLine RenumberAreaLine(std::string_view line, const conferences::NewNumberTable& numbers, std::string& text);

// One WM.CFG line: the NETMAIL line renumbered or made a comment, every
// other line trimmed.
std::string_view NetmailLine(std::string_view line, const conferences::NewNumberTable& numbers, std::string& text);

// One TNET.CFG line as the start of a conference block.
enum class ConfLineKind {
  kNotConf,      // an ordinary line, written as read
  kRenumbered,   // the block is written with this CONF line
  kRemoveBlock,  // the block's conference is gone
  kKeepBlock,    // no number to go by: the block is written as read
};
struct ConfLine {
  ConfLineKind Kind;
  std::string_view Line;
};
ConfLine TnetConfLine(std::string_view line, const conferences::NewNumberTable& numbers, std::string& text);

// One TOMCAT.CFG line: the line to write, or nullopt when it is removed.
std::optional<std::string_view> ShortnameLine(std::string_view line, const conferences::NewNumberTable& numbers,
                                              std::string& text);

// The renumbered lines of one file in ascending order of their first word's
// value, equal keys in arrival order. The nodes live in one pool, opened at
// the first node and released as a whole.
struct SortedAreaLine {
  std::string_view Line;
  uint16_t Key = 0;
  SortedAreaLine* Next = nullptr;
};
struct SortedAreaLines {
  std::pmr::memory_resource* Upstream = nullptr;
  std::optional<std::pmr::monotonic_buffer_resource> Pool;
  SortedAreaLine* Head = nullptr;
  // The last node of each key in the list, in ascending order of keys: a
  // binary search finds where a line goes. Not in the pool, which holds
  // the lines alone.
  std::vector<SortedAreaLine*> LastOfKey = {};
};

void InsertSortedAreaLine(SortedAreaLines& lines, std::string_view line);
// Empties the list and gives its pool back in one operation.
void ReleaseSortedAreaLines(SortedAreaLines& lines);

}  // namespace mailers
