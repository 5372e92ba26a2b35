// The mail program files of a sample board (AREAS.BBS, the AREASFILE list,
// WM.CFG, GOMAIL.DAT, TNET.CFG, the TNETFILE list, TOMCAT.CFG).
//
// Where they are (host directories of board_builder.h):
//   MAIL/AREAS.BBS      mailers: first line, comments, blank and pass-through
//                       lines, one line per conference in pairs swapped
//                       (1, 0, 3, 2, ...) in five spellings (plain, three
//                       digits, comma after the number, blanks and tabs, a
//                       leading zero), a line of an unknown conference, an
//                       area tag without number, a four-digit number.
//   MAIL/WM.CFG         mailers or AreasFile: NETMAIL lines for NetmailConference and a
//                       zero-padded one for the second, comments; ends in ^Z.
//   MAIL/GOMAIL.DAT     mailers or AreasFile: one record of filler, GoMailConf
//                       = GoMailConference.
//   MAIL/AREAS.LST      AreasFile: comment, AREAS.BBS (when mailers),
//                       AREAS1.BBS, ;OLD.BBS, ECHOAREA (no extension),
//                       NET.BBS, a blank line, UNUSED.BBS (never processed).
//   WC/TNET.CFG         tnet: header lines, a CONF block per conference in
//                       varied spellings, a "CONF=" line.
//   MAIL/TNET.LST       TnetFile: TNET.CFG (when tnet), TNET1.CFG, a line of
//                       blanks, TNET2 (no extension), a comment, an empty
//                       line, TNET3.CFG (never processed).
//   WC/TOMCAT.CFG       tomcat: SHORTNAME lines per conference, a
//                       "SHORTNAME=" line, blank lines.
#pragma once

#include <string>

#include "board_builder/board_builder.h"

namespace builder {

// Writes the mail program files that options switch on, for a board whose
// directory is dir; returns the DORVANE.CFG lines that switch them on
// (AREAS or AREASFILE, WILDMAIL, GOMAIL, TNET or TNETFILE).
std::string WriteMailerFiles(const std::string& dir, const BoardOptions& options);

// The conference of WM.CFG's first NETMAIL line and of GOMAIL.DAT.
int NetmailConference(const BoardOptions& options);
int GoMailConference(const BoardOptions& options);

}  // namespace builder
