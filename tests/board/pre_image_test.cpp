// A file rewritten in place through its pre-image, cut by a failure at
// every I/O call and then run again: every record ends changed exactly once,
// and the pre-image holds nothing stale for a run that ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "board/record_stream.h"
#include "dos/run/pre_image.h"
#include "dos/run/keep.h"
#include "dos/run_time_error.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecord = 1000;
constexpr std::size_t kHeader = 300;
// More than two batches, and a part-record at the end.
constexpr std::size_t kRecords = 2 * board::kStreamBytes / kRecord + 700;

std::string Original() {
  std::string bytes(kHeader + kRecords * kRecord + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

// Each record's first byte goes up by one: done twice, it shows.
std::string Expected(std::string bytes) {
  for (std::size_t r = 0; r < kRecords; ++r) ++bytes[kHeader + r * kRecord];
  return bytes;
}

// One run of the rewrite; false when the fault ended it.
bool RewriteOnce(const fs::path& path, const std::function<int(dos::IoCall, const std::string&)>& fault) {
  dos::Dos dos;
  dos.Fault = fault;
  try {
    std::optional<dos::File> file = dos::OpenRecordFile(dos, path.string());
    if (!file) return false;
    dos::PreImage preImage = dos::OpenPreImage(dos, *file, kHeader);
    board::ShapeRecordsInPlace(
        *file, kHeader, kRecord,
        [](uint8_t* record, board::RecordPieces& pieces) {
          ++record[0];
          pieces.Add(record, kRecord);
          return true;
        },
        nullptr, &preImage);
    dos::Close(preImage.File);
    dos::Close(*file);
    return true;
  } catch (const dos::RunTimeError&) {
    return false;
  }
}

TEST(PreImage, CutAtEveryCallThenRunAgainChangesEachRecordOnce) {
  support::TempDir dir{"dorvane-preimage"};
  const fs::path path = fs::path(dir.path) / "ALLUSERS.DAT";
  const std::string original = Original(), expected = Expected(original);

  std::size_t calls = 0;
  support::WriteFile(path, original);
  ASSERT_TRUE(RewriteOnce(path, [&](dos::IoCall, const std::string&) {
    ++calls;
    return 0;
  }));
  ASSERT_EQ(support::ReadFile(path), expected);
  // Run again on a finished pre-image: nothing more changes.
  ASSERT_TRUE(RewriteOnce(path, nullptr));
  EXPECT_EQ(support::ReadFile(path), expected);
  ASSERT_GT(calls, 10u);

  int wrong = 0;
  for (std::size_t n = 1; n <= calls; ++n) {
    fs::remove_all(dos::KeepDirectoryOf(path.string()));
    support::WriteFile(path, original);
    std::size_t seen = 0;
    const bool ended = RewriteOnce(path, [&](dos::IoCall, const std::string&) { return ++seen == n ? EIO : 0; });
    EXPECT_FALSE(ended) << "call " << n;
    ASSERT_TRUE(RewriteOnce(path, nullptr)) << "call " << n;
    if (support::ReadFile(path) != expected) {
      ++wrong;
      ADD_FAILURE() << "cut at call " << n << ": records not changed exactly once";
    }
  }
  std::printf("pre-image: %zu calls cut, %d ended wrongly\n", calls, wrong);
}

}  // namespace
