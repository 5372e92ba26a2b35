// The board record files' rewrites as transforms of records: a record (or
// the records read by number) in, the new record out, with no file, no
// window and no journal. They show their progress in the window the
// shell's executor has opened for the step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "board/message_moves.h"
#include "board/progress.h"
#include "board/record_stream.h"
#include "board/renumbering.h"
#include "conferences/conf_list.h"
#include "dos/dos.h"
#include "screen/screen.h"

namespace board {

// CONFDESC.DAT: for each conference not deleted, its definition (the record
// at its old number, read by readAt) with its new number and, when
// cleared, the cleared name, handed to write in the new order.
using RecordSource = std::function<void(uint64_t offset, uint8_t* record, std::size_t size)>;
using RecordSink = std::function<void(const uint8_t* record, std::size_t size)>;
void RenumberConfDesc(const conferences::ConfList& list, const RecordSource& readAt, const RecordSink& write,
                      screen::Screen& screen);

// MAKEWILD.DAT's record: its active map remapped and the count of live
// conferences stored in it, which is returned.
uint16_t RemapMakeWild(uint8_t* record, const conferences::ConfList& list, screen::Screen& screen);
// NODEINFO.DAT's first record: its active map remapped.
void RemapNodeInfo(uint8_t* record, const conferences::ConfList& list, screen::Screen& screen);

// One SECLEVEL.DAT level: its map remapped; false when it stays as it was.
bool RemapSecLevel(uint8_t* record, const Renumbering& renumbering, screen::Screen& screen);

// ALLUSERS.DAT records read with inLength bytes, written with outLength
// bytes (the same length when rewritten in place). The entries move as
// runs of consecutive conferences, worked out once for the whole file.
class UserRemap {
 public:
  UserRemap(const Renumbering& renumbering, std::size_t inLength, std::size_t outLength, screen::Screen& screen);
  // The header record: its value shrinks by as much as every record does.
  void RenewHeader(uint8_t* header) const;
  // The pieces of one record's new form; false when it is passed over
  // (copied as read, cut to the new length or padded with zeros).
  bool Shape(uint8_t* record, RecordPieces& out);

 private:
  struct Run {
    std::size_t To, From, Length;  // byte offsets into the entry areas
  };
  // The runs and the zeros between them, in output order.
  struct Piece {
    bool Zero;
    std::size_t From, Length;
  };
  const Renumbering& renumbering_;
  std::size_t inLength_, outLength_;
  std::vector<Piece> pieces_;
  ItemProgress progress_{.What = "Updating Conference Settings"};
  screen::Screen& screen_;

  void RemapFixedPart(uint8_t* record) const;
};

// The header work area of a user file written anew (held only while the
// header is copied).
constexpr std::size_t kUserHeaderWorkArea = 4890;

// The message-base step: its plan worked out and carried out in the mode
// the caller gives (by default a plain run that keeps no undo data).
void UpdateMessageBase(dos::Dos& dos, screen::Screen& screen, bool processing, const conferences::ConfList& list,
                       MoveMode mode = {});

}  // namespace board
