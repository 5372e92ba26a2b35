// The record layouts of the board's files and GOMAIL.DAT: byte offsets of the fields the
// program reads or writes, numbers little-endian, texts a length byte and
// then the characters. Every other byte of a record is carried as read.
#pragma once

#include <cstddef>

#include "dos/text_rules.h"

namespace conferences {

// The conference bit map: bit n in byte n div 8 with value 1 shl (n mod 8).
// Conference 999 is byte 124, value 0x80; numbers from 1008 have no bit.
constexpr std::size_t kConfBitMapSize = 126;
constexpr std::size_t kConfBitMapBits = 8 * kConfBitMapSize;
static_assert(kConfBitMapBits == 1008);

// The longest directory a board file names (MsgPath, UserDir, NodeDir).
constexpr std::size_t kPathLength = dos::kMaxPath;

// CONFDESC.DAT: one record per conference, in conference order.
namespace confdesc {
constexpr std::size_t kRecordSize = 600;
constexpr std::size_t kName = 0;  // length byte + kNameLength characters
constexpr std::size_t kNameLength = 25;
constexpr std::size_t kMsgPath = 519;  // length byte + kPathLength characters
constexpr std::size_t kNumber = 590;   // uint16
static_assert(kName + 1 + kNameLength <= kMsgPath && kMsgPath + 1 + kPathLength <= kNumber &&
              kNumber + 2 <= kRecordSize);
}  // namespace confdesc

// MAKEWILD.DAT: the board's settings, its first record.
namespace makewild {
constexpr std::size_t kRecordSize = 5379;
constexpr std::size_t kUserDir = 163;    // length byte + kPathLength characters
constexpr std::size_t kNodeDir = 231;    // length byte + kPathLength characters
constexpr std::size_t kConfCount = 803;  // uint16
constexpr std::size_t kActiveMap = 893;  // conference bit map
static_assert(kUserDir + 1 + kPathLength == kNodeDir && kNodeDir + 1 + kPathLength <= kConfCount &&
              kConfCount + 2 <= kActiveMap && kActiveMap + kConfBitMapSize <= kRecordSize);
}  // namespace makewild

// NODEINFO.DAT: one record per node.
namespace nodeinfo {
constexpr std::size_t kRecordSize = 238;
constexpr std::size_t kActiveMap = 65;  // conference bit map
static_assert(kActiveMap + kConfBitMapSize <= kRecordSize);
}  // namespace nodeinfo

// SECLEVEL.DAT: one record per security level.
namespace seclevel {
constexpr std::size_t kRecordSize = 592;
constexpr std::size_t kName = 0;  // length byte + kNameLength characters
constexpr std::size_t kNameLength = 30;
constexpr std::size_t kMap = 31;  // conference bit map
static_assert(kName + 1 + kNameLength == kMap && kMap + kConfBitMapSize <= kRecordSize);
}  // namespace seclevel

// ALLUSERS.DAT: a header record, then one record per user, every record
// kFixedPart bytes and then a kEntrySize-byte entry per conference.
namespace allusers {
constexpr std::size_t kFixedPart = 870;
constexpr std::size_t kEntrySize = 4;
// The header record's one field: it shrinks with the record.
constexpr std::size_t kHeaderValue = 12;  // uint32
// A user record.
constexpr std::size_t kPassOver = 0;  // uint32; not 0: the record is not remapped
constexpr std::size_t kName = 4;      // length byte + text, up to the first map
constexpr std::size_t kFirstMap = 552;
constexpr std::size_t kSecondMap = 678;
constexpr std::size_t kConferenceField = 814;  // uint16
constexpr std::size_t kEntries = kFixedPart;   // entry of conference n at kEntries + kEntrySize * n
static_assert(kHeaderValue + 4 <= kFixedPart && kPassOver + 4 <= kName && kName < kFirstMap &&
              kFirstMap + kConfBitMapSize == kSecondMap && kSecondMap + kConfBitMapSize <= kConferenceField &&
              kConferenceField + 2 <= kFixedPart);

// Every record of a board of count conferences: 10 conferences, 910 bytes.
constexpr std::size_t RecordLength(std::size_t count) { return kFixedPart + kEntrySize * count; }
static_assert(RecordLength(10) == 910);
}  // namespace allusers

// GOMAIL.DAT (a mail program's file): one record, of which only the board
// conference that GoMail posts to is ours.
namespace gomail {
constexpr std::size_t kRecordSize = 5248;
constexpr std::size_t kGoMailConf = 5049;  // uint16
static_assert(kGoMailConf + 2 <= kRecordSize);
}  // namespace gomail

}  // namespace conferences
