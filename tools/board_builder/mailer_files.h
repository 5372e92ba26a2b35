// The mail program files of a sample board (AREAS.BBS, the AREASFILE list,
// WM.CFG, GOMAIL.DAT, TNET.CFG, the TNETFILE list, TOMCAT.CFG).
#pragma once

#include <string>

#include "board_builder/board_builder.h"

namespace builder {

// Writes the mail program files that options switch on, for a board whose
// directory is dir; returns the DORVANE.CFG lines that switch them on.
std::string WriteMailerFiles(const std::string& dir, const BoardOptions& options);

}  // namespace builder
