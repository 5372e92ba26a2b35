// The mail-program files' rewrites as transforms of lines (or of a first
// record): lines in, lines out, with no file, no window and no journal.
// The shell's executor opens each file and writes what they give.
#pragma once

#include <cstdint>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>

#include "conferences/conf_list.h"

namespace mailers {

// The next line into line, false at the end; each line out.
using LineSource = std::function<bool(std::string& line)>;
using LineSink = std::function<void(std::string_view line)>;

// AREAS.BBS and the files of an AREASFILE list: the first line as read,
// every later line by its rule; sorted, the renumbered lines come last in
// order of their new numbers. The sorted lines' nodes come from pool.
void RewriteAreaLines(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers,
                      bool sorted, std::pmr::memory_resource* pool);
// WM.CFG: the NETMAIL line renumbered or made a comment.
void RewriteNetmailLines(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers);
// TOMCAT.CFG: SHORTNAME lines renumbered, those of gone conferences removed.
void RewriteShortnameLines(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers);
// TNET.CFG and the files of a TNETFILE list: each CONF line with the four
// lines of its block, renumbered, removed or kept whole.
void RewriteTnetBlocks(const LineSource& in, const LineSink& out, const conferences::NewNumberTable& numbers);

// GOMAIL.DAT's first record: its conference number renewed (unchanged when
// that conference is gone).
void RenumberGoMailRecord(uint8_t* record, const conferences::ConfList& list);

}  // namespace mailers
