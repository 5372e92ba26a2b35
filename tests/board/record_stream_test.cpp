#include "board/record_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/run_time_error.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

constexpr std::size_t kRecord = 60;
constexpr std::size_t kRecords = 37;

TEST(RecordReader, GivesEachRecordAsReadInAnyOrderWithAReadPerWindowVisited) {
  support::TempDir dir{"dorvane-reader"};
  const std::string path = dir.path + "/RECORDS.DAT";
  std::string bytes(kRecords * kRecord, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 251);
  support::WriteFile(path, bytes);

  std::vector<std::size_t> inOrder, reversed, lastFirst = {kRecords - 1}, scattered;
  for (std::size_t r = 0; r < kRecords; ++r) {
    inOrder.push_back(r);
    reversed.push_back(kRecords - 1 - r);
    if (r + 1 < kRecords) lastFirst.push_back(r);
    scattered.push_back(r * 17 % kRecords);
  }
  struct Case {
    const char* name;
    const std::vector<std::size_t>& order;
    std::size_t window;  // bytes; 250 holds 4 records and cuts the 5th
    int mostReads;
  };
  const Case cases[] = {
      {"in order, the file in one window", inOrder, board::kStreamBytes, 1},
      {"last first, the file in one window", lastFirst, board::kStreamBytes, 1},
      {"in order", inOrder, 250, 10},
      {"reversed", reversed, 250, 11},
      {"last first", lastFirst, 250, 11},
      {"scattered", scattered, 250, 37},
      {"a window smaller than a record", inOrder, 10, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::Dos dos;
    int reads = 0;
    dos.Fault = [&](dos::IoCall call, const std::string&) {
      if (call == dos::IoCall::kRead) ++reads;
      return 0;
    };
    std::optional<dos::File> file = dos::OpenRecordFile(dos, path);
    ASSERT_TRUE(file);
    board::RecordReader reader = board::MakeRecordReader(*file, c.window);
    for (std::size_t r : c.order) {
      std::vector<uint8_t> record(kRecord);
      board::ReadRecordAt(reader, r * kRecord, record.data(), record.size());
      EXPECT_EQ(std::string(record.begin(), record.end()), bytes.substr(r * kRecord, kRecord)) << "record " << r;
    }
    EXPECT_LE(reads, c.mostReads);
    dos::Close(*file);
  }
}

TEST(RecordReader, ARecordPastTheEndIsTheFailedRead) {
  support::TempDir dir{"dorvane-reader"};
  const std::string path = dir.path + "/RECORDS.DAT";
  support::WriteFile(path, std::string(3 * kRecord + 20, 'x'));
  dos::Dos dos;
  std::optional<dos::File> file = dos::OpenRecordFile(dos, path);
  ASSERT_TRUE(file);
  board::RecordReader reader = board::MakeRecordReader(*file);
  std::vector<uint8_t> record(kRecord);
  board::ReadRecordAt(reader, 2 * kRecord, record.data(), record.size());
  for (uint64_t offset : {uint64_t{3 * kRecord}, uint64_t{9 * kRecord}}) {
    try {
      board::ReadRecordAt(reader, offset, record.data(), record.size());
      ADD_FAILURE() << "read at " << offset;
    } catch (const dos::RunTimeError& error) {
      EXPECT_EQ(error.Code, dos::kReadError);
    }
  }
  dos::Close(*file);
}

}  // namespace
