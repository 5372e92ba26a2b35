#include "board_builder/board_builder.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "board_builder/mailer_files.h"
#include "conferences/board_settings.h"
#include "conferences/conf_list.h"
#include "conferences/layouts.h"

namespace builder {

namespace fs = std::filesystem;

namespace {

namespace confdesc = conferences::confdesc;
namespace allusers = conferences::allusers;
namespace seclevel = conferences::seclevel;

// The longest user name the builder writes.
constexpr std::size_t kUserNameLength = 35;

// Which file a filler stream belongs to, so no two files share bytes.
enum FillerFile : uint64_t { kConfDescFiller = 1, kMakeWildFiller, kNodeInfoFiller, kSecLevelFiller, kUsersFiller };

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Non-zero filler bytes for one record.
void Fill(std::vector<uint8_t>& record, uint32_t seed, FillerFile file, uint64_t index) {
  uint64_t state = (static_cast<uint64_t>(seed) << 40) ^ (static_cast<uint64_t>(file) << 32) ^ index;
  for (std::size_t i = 0; i < record.size(); i += 8) {
    uint64_t bits = SplitMix(state);
    for (std::size_t j = 0; j < 8 && i + j < record.size(); ++j) {
      uint8_t b = static_cast<uint8_t>(bits >> (8 * j));
      record[i + j] = b == 0 ? 0xA5 : b;
    }
  }
}

void PutText(std::vector<uint8_t>& record, std::size_t offset, std::size_t limit, const std::string& text) {
  std::size_t n = text.size() < limit ? text.size() : limit;
  record[offset] = static_cast<uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) record[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

void PutPath(std::vector<uint8_t>& record, std::size_t offset, const std::string& path) {
  if (path.size() > conferences::kPathLength)
    throw std::runtime_error("board path longer than " + std::to_string(conferences::kPathLength) +
                             " characters: " + path);
  PutText(record, offset, conferences::kPathLength, path);
}

void ClearMap(std::vector<uint8_t>& record, std::size_t offset) {
  for (std::size_t i = 0; i < conferences::kConfBitMapSize; ++i) record[offset + i] = 0;
}

void SetBit(std::vector<uint8_t>& record, std::size_t offset, int n) {
  if (n >= 0 && static_cast<std::size_t>(n) < conferences::kConfBitMapBits)
    record[offset + n / 8] |= static_cast<uint8_t>(1u << (n % 8));
}

std::string HostRoot(const std::string& dir) {
  std::string root = fs::absolute(fs::path(dir)).lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string MsgRelative(const BoardOptions& options, int conference) {
  return options.SeparateMsgPath && conference == kSeparateMsgConference ? "WC\\MSGS2\\" : "WC\\MSGS\\";
}

std::string Digits3(int n) {
  std::string text = std::to_string(n);
  while (text.size() < 3) text = "0" + text;
  return text;
}

void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteConfDesc(const std::string& root, const BoardOptions& options) {
  std::vector<uint8_t> all;
  std::vector<uint8_t> record(confdesc::kRecordSize);
  for (int k = 0; k < options.Conferences; ++k) {
    Fill(record, options.Seed, kConfDescFiller, static_cast<uint64_t>(k));
    PutText(record, confdesc::kName, confdesc::kNameLength, ConferenceName(k));
    PutPath(record, confdesc::kMsgPath, BoardPath(root, options, MsgRelative(options, k)));
    conferences::PutU16(&record[confdesc::kNumber], static_cast<uint16_t>(k));
    all.insert(all.end(), record.begin(), record.end());
  }
  WriteBytes(WildcatHostDir(root) + "CONFDESC.DAT", all.data(), all.size());
}

void WriteMakeWild(const std::string& root, const BoardOptions& options) {
  namespace mw = conferences::makewild;
  std::vector<uint8_t> record(mw::kRecordSize);
  Fill(record, options.Seed, kMakeWildFiller, 0);
  PutPath(record, mw::kUserDir, BoardPath(root, options, "WC\\USERS\\"));
  PutPath(record, mw::kNodeDir, BoardPath(root, options, options.SeparateNodeDir ? "WC\\NODES\\" : "WC\\"));
  conferences::PutU16(&record[mw::kConfCount], static_cast<uint16_t>(options.Conferences));
  ClearMap(record, mw::kActiveMap);
  for (int k = 0; k < options.Conferences; ++k)
    if (ActiveInMakeWild(k)) SetBit(record, mw::kActiveMap, k);
  SetBit(record, mw::kActiveMap, options.Conferences);
  WriteBytes(WildcatHostDir(root) + "MAKEWILD.DAT", record.data(), record.size());
}

void WriteNodeInfo(const std::string& root, const BoardOptions& options) {
  namespace ni = conferences::nodeinfo;
  std::vector<uint8_t> all;
  std::vector<uint8_t> record(ni::kRecordSize);
  for (int r = 0; r < kNodeInfoRecords; ++r) {
    Fill(record, options.Seed, kNodeInfoFiller, static_cast<uint64_t>(r));
    ClearMap(record, ni::kActiveMap);
    for (int k = 0; k < options.Conferences; ++k)
      if (r != 0 || ActiveInNodeInfo(k)) SetBit(record, ni::kActiveMap, k);
    all.insert(all.end(), record.begin(), record.end());
  }
  WriteBytes(NodeHostDir(root, options) + "NODEINFO.DAT", all.data(), all.size());
}

void WriteSecLevels(const std::string& root, const BoardOptions& options) {
  std::vector<uint8_t> all;
  std::vector<uint8_t> record(seclevel::kRecordSize);
  for (int level = 0; level < options.SecurityLevels; ++level) {
    Fill(record, options.Seed, kSecLevelFiller, static_cast<uint64_t>(level));
    PutText(record, seclevel::kName, seclevel::kNameLength, "Level " + std::to_string(level * 10));
    ClearMap(record, seclevel::kMap);
    for (int k = 0; k < options.Conferences; ++k)
      if (AllowedByLevel(level, k)) SetBit(record, seclevel::kMap, k);
    if (level > 0) SetBit(record, seclevel::kMap, options.Conferences + level);
    all.insert(all.end(), record.begin(), record.end());
  }
  WriteBytes(WildcatHostDir(root) + "SECLEVEL.DAT", all.data(), all.size());
}

void WriteAllUsers(const std::string& root, const BoardOptions& options) {
  const std::size_t length = allusers::RecordLength(static_cast<std::size_t>(options.Conferences));
  std::string path = UserHostDir(root) + "ALLUSERS.DAT";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> record(length);
  std::vector<uint8_t> chunk;
  chunk.reserve(1 << 20);
  auto flushChunk = [&] {
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    chunk.clear();
  };

  Fill(record, options.Seed, kUsersFiller, 0);
  conferences::PutU32(&record[allusers::kHeaderValue], static_cast<uint32_t>(length));
  chunk.insert(chunk.end(), record.begin(), record.end());

  for (int u = 0; u < options.Users; ++u) {
    Fill(record, options.Seed, kUsersFiller, static_cast<uint64_t>(u) + 1);
    conferences::PutU32(&record[allusers::kPassOver], u == kPassedOverUser ? 0x00010001u : 0u);
    PutText(record, allusers::kName, kUserNameLength, UserName(u));
    ClearMap(record, allusers::kFirstMap);
    ClearMap(record, allusers::kSecondMap);
    for (int k = 0; k < options.Conferences; ++k) {
      if (UserMapBit(u, 0, k)) SetBit(record, allusers::kFirstMap, k);
      if (UserMapBit(u, 1, k)) SetBit(record, allusers::kSecondMap, k);
      conferences::PutU32(&record[allusers::kEntries + allusers::kEntrySize * static_cast<std::size_t>(k)],
                          UserEntry(u, k));
    }
    // A stray bit past the last conference in the first map.
    if (u % 3 == 0) SetBit(record, allusers::kFirstMap, options.Conferences);
    conferences::PutU16(&record[allusers::kConferenceField], UserConferenceField(u, options.Conferences));
    chunk.insert(chunk.end(), record.begin(), record.end());
    if (chunk.size() >= (1 << 20)) flushChunk();
  }
  if (options.TrailingBytes > 0) {
    Fill(record, options.Seed, kUsersFiller, static_cast<uint64_t>(options.Users) + 1);
    std::size_t n = static_cast<std::size_t>(options.TrailingBytes) < length ? options.TrailingBytes : length - 1;
    chunk.insert(chunk.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
  }
  flushChunk();
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteMessageBases(const std::string& root, const BoardOptions& options) {
  static const std::array<const char*, 5> kExtensions = {"DAT", "DIA", "IX", "CRC", "ORIGIN"};
  for (int k = 0; k < options.Conferences; ++k) {
    std::string directory = MessageHostDir(root, options, k);
    for (const char* extension : kExtensions) {
      if (!HasMessageFile(options, k, extension)) continue;
      std::string content = MessageFileContent(k, extension);
      WriteBytes(directory + MessageFileName(k, extension), content.data(), content.size());
    }
  }
}

}  // namespace

std::string ConferenceName(int conference) {
  static const std::array<const char*, 12> kTopics = {"General Chat", "Sysop Corner", "Programming", "Ham Radio",
                                                      "Genealogy",    "Movies",       "Music",       "Science",
                                                      "Politics",     "Games",        "For Sale",    "Net Mail"};
  return std::string(kTopics[static_cast<std::size_t>(conference) % kTopics.size()]) + " " + std::to_string(conference);
}

std::string UserName(int user) {
  static const std::array<const char*, 8> kFirst = {"Ann", "Bob", "Carol", "Dave", "Eve", "Frank", "Grace", "Hank"};
  static const std::array<const char*, 8> kLast = {"Baker", "Miller", "Lopez", "Nguyen",
                                                   "Olsen", "Petrov", "Quinn", "Rossi"};
  std::string name =
      std::string(kFirst[static_cast<std::size_t>(user) % 8]) + " " + kLast[(static_cast<std::size_t>(user) / 8) % 8];
  if (user >= 64) name += " " + std::to_string(user);
  return name;
}

bool ActiveInMakeWild(int conference) { return conference % 3 != 1; }
bool ActiveInNodeInfo(int conference) { return conference % 2 == 0; }

bool AllowedByLevel(int level, int conference) {
  if (level == 0) return false;
  if (level == 1) return true;
  return conference % level == 0 || conference % (level + 1) == 1;
}

bool UserMapBit(int user, int map, int conference) { return (user * 31 + conference * 7 + map * 13) % 5 < 2; }

uint16_t UserConferenceField(int user, int conferences) {
  if (conferences <= 0) return static_cast<uint16_t>(user % 4);
  switch (user % 4) {
    case 0: return static_cast<uint16_t>(user % conferences);
    case 1: return static_cast<uint16_t>(conferences - 1);
    case 2: return static_cast<uint16_t>(conferences + 3);
    default: return static_cast<uint16_t>((user * 7) % conferences);
  }
}

uint32_t UserEntry(int user, int conference) {
  return (static_cast<uint32_t>(user + 1) << 10) | static_cast<uint32_t>(conference);
}

std::string MessageFileContent(int conference, const std::string& extension) {
  return "conf " + std::to_string(conference) + " " + extension;
}

bool HasMessageFile(const BoardOptions& options, int conference, const std::string& extension) {
  if (!options.MessageFiles) return false;
  if (options.AllMessageFiles) return true;
  if (extension == "CRC") return conference % 4 != 3;
  if (extension == "ORIGIN") return conference % 5 != 4;
  return true;
}

std::string MessageFileName(int conference, const std::string& extension) {
  if (extension == "ORIGIN") return "origin." + Digits3(conference);
  return "MSG" + Digits3(conference) + "." + extension;
}

std::string BoardPath(const std::string& dir, const BoardOptions& options, const std::string& relative) {
  if (options.DosPaths) return std::string(1, options.Drive) + ":\\" + relative;
  std::string path = HostRoot(dir) + "/" + relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string WildcatHostDir(const std::string& dir) { return HostRoot(dir) + "/WC/"; }
std::string NodeHostDir(const std::string& dir, const BoardOptions& options) {
  return HostRoot(dir) + (options.SeparateNodeDir ? "/WC/NODES/" : "/WC/");
}
std::string UserHostDir(const std::string& dir) { return HostRoot(dir) + "/WC/USERS/"; }
std::string MessageHostDir(const std::string& dir, const BoardOptions& options, int conference) {
  return HostRoot(dir) + (options.SeparateMsgPath && conference == kSeparateMsgConference ? "/WC/MSGS2/" : "/WC/MSGS/");
}
std::string MailHostDir(const std::string& dir) { return HostRoot(dir) + "/MAIL/"; }

std::string ConfigurationText(const std::string& dir, const BoardOptions& options) {
  std::string text = "; Sample board made by make_board\r\n";
  if (options.DosPaths) {
    text += "DRIVE " + std::string(1, options.Drive) + ": " + HostRoot(dir) + "\r\n";
    text += "WILDCAT " + std::string(1, options.Drive) + ":\\WC\r\n";
  } else {
    text += "WILDCAT " + HostRoot(dir) + "/WC\r\n";
  }
  if (options.Sort) text += "SORT\r\n";
  if (options.Log) text += "LOG\r\n";
  return text;
}

std::string BuildBoard(const std::string& dir, const BoardOptions& options) {
  if (options.Conferences < 0 || options.Conferences > 1000) throw std::runtime_error("conferences out of range");
  std::string root = HostRoot(dir);
  fs::create_directories(WildcatHostDir(root));
  fs::create_directories(NodeHostDir(root, options));
  fs::create_directories(UserHostDir(root));
  fs::create_directories(MessageHostDir(root, options, 0));
  if (options.SeparateMsgPath) fs::create_directories(MessageHostDir(root, options, kSeparateMsgConference));
  fs::create_directories(MailHostDir(root));

  WriteConfDesc(root, options);
  WriteMakeWild(root, options);
  WriteNodeInfo(root, options);
  WriteSecLevels(root, options);
  WriteAllUsers(root, options);
  WriteMessageBases(root, options);

  std::string text = ConfigurationText(root, options);
  std::string mailerLines = WriteMailerFiles(root, options);
  text += mailerLines;
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  WriteBytes(root + "/DORVANE.CFG", text.data(), text.size());
  return text;
}

}  // namespace builder
