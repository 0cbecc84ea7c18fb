/*
 * Checks, on real files in a temporary directory, how whole files are written and how training
 * files are imported. The write tests look at the content, the permissions and the number of
 * directory entries left behind, so a stray temporary file shows up as an extra entry. The import
 * tests cover the size limit, the name and base64 data in the reply, and which error each kind of
 * bad path gives. Names and file kinds that are not allowed give invalid, while failures to reach
 * or read a file give storage.
 */
#include "shell/file_io.h"

#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/bytes.h"
#include "temp_dir.h"

namespace corvanta::shell {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Counts direct children only; the iterator leaves out the dot entries, so a directory with one
// file gives 1.
std::size_t entries_in(const std::filesystem::path& directory) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory), {}));
}

TEST(WriteFileReplacing, CreatesAndReplacesWholeContent) {
  TempDir dir;
  const auto target = dir / "Corvanta.ics";
  ASSERT_TRUE(write_file_replacing(target, as_bytes("first, longer content")).ok());
  EXPECT_EQ(read_text(target), "first, longer content");
  // The second text is shorter on purpose: writing over the old bytes without cutting the file
  // would leave the tail of the first text.
  ASSERT_TRUE(write_file_replacing(target, as_bytes("short")).ok());
  EXPECT_EQ(read_text(target), "short");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(WriteFileReplacing, KeepsPermissionsOfTheReplacedFile) {
  TempDir dir;
  const auto target = dir / "ride.fit";
  write_text(target, "old");
  // A replacement that arrives as a new file has a mode of its own, so 0640 survives only if it is
  // carried over.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_replacing(target, as_bytes("new")).ok());
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(WriteFileReplacing, FailureLeavesTargetAndNoTemporaryFile) {
  TempDir dir;
  const auto missing_dir = dir / "gone" / "Corvanta.txt";
  const auto result = write_file_replacing(missing_dir, as_bytes("x"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), CommandError::storage);

  // A directory with a file in it cannot be replaced by a plain file, so this makes the write fail
  // at a target that exists. The one entry counted at the end is folder.txt itself.
  const auto directory_target = dir / "folder.txt";
  std::filesystem::create_directory(directory_target);
  write_text(directory_target / "kept", "kept");
  const auto over_directory = write_file_replacing(directory_target, as_bytes("x"));
  ASSERT_FALSE(over_directory.ok());
  EXPECT_EQ(over_directory.error(), CommandError::storage);
  EXPECT_EQ(read_text(directory_target / "kept"), "kept");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Writes a file of exactly the given size and imports it; size 0 gives an empty file.
Result<Json> import_file(const TempDir& dir, const std::string& name, std::size_t size) {
  write_text(dir / name, std::string(size, 'r'));
  return import_training_file(dir / name);
}

TEST(ImportTrainingFile, SizeLimitAtTheByteBoundary) {
  TempDir dir;
  const auto largest = import_file(dir, "big.csv", 5'000'000);
  ASSERT_TRUE(largest.ok());
  EXPECT_EQ((*largest)["data"].get<std::string>(), base64_encode(as_bytes(std::string(5'000'000, 'r'))));
  const auto over = import_file(dir, "bigger.csv", 5'000'001);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), CommandError::invalid);
}

TEST(ImportTrainingFile, ReplyKeepsTheNameAndEncodesTheBytes) {
  TempDir dir;
  // The length 11 covers nine characters, a NUL and the byte 0xff. Without it the string would end
  // at the NUL and the test would miss binary content.
  write_text(dir / "Hill Climb.ZWO", std::string("<workout>\0\xff", 11));
  const auto imported = import_training_file(dir / "Hill Climb.ZWO");
  ASSERT_TRUE(imported.ok());
  EXPECT_EQ(dump_json(*imported), R"({"data":"PHdvcmtvdXQ+AP8=","name":"Hill Climb.ZWO"})");
  // An empty file is accepted and gives empty data, not an error.
  const auto empty = import_file(dir, "empty.gpx", 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ((*empty)["data"], "");
}

// The two missing files show the order of the checks: missing.json is refused for its extension
// before the disk matters, while missing.fit passes the name check and fails as storage.
TEST(ImportTrainingFile, RefusalsInOrder) {
  TempDir dir;
  write_text(dir / ".fit", "x");
  write_text(dir / "ride.json", "x");
  std::filesystem::create_directory(dir / "folder.fit");
  // Nothing ever writes to this pipe, and a plain blocking open for reading would wait for a
  // writer, so the import has to refuse it without such a wait.
  ASSERT_EQ(::mkfifo((dir / "pipe.tcx").c_str(), 0600), 0);
  // The byte 0xff never occurs in UTF-8, yet Linux allows it in a file name, so the file exists
  // and only its name is at fault.
  const std::string bad_name = std::string("ride\xff") + ".fit";
  write_text(dir / bad_name, "x");

  struct Case {
    std::string name;
    CommandError error;
  };
  const Case cases[] = {
      {".fit", CommandError::invalid},
      {"ride.json", CommandError::invalid},
      {"folder.fit", CommandError::invalid},
      {"pipe.tcx", CommandError::invalid},
      {bad_name, CommandError::invalid},
      {"missing.fit", CommandError::storage},
      {"missing.json", CommandError::invalid},
  };
  for (const Case& c : cases) {
    const auto refusal = import_training_file(dir / c.name);
    ASSERT_FALSE(refusal.ok()) << c.name;
    EXPECT_EQ(refusal.error(), c.error) << c.name;
  }
}

// Both fail for root too: the open through a plain file is ENOTDIR, and /proc/self/mem is a regular
// file whose first bytes (an unmapped address) cannot be read.
TEST(ImportTrainingFile, UnreadableFileIsAStorageFailure) {
  TempDir dir;
  write_text(dir / "plain", "x");
  const std::filesystem::path unreadable = dir / "unreadable.fit";
  // The link supplies an allowed extension, so the import gets past the name check and fails at
  // the read.
  std::filesystem::create_symlink("/proc/self/mem", unreadable);
  for (const auto& path : {dir / "plain" / "locked.fit", unreadable}) {
    const auto refusal = import_training_file(path);
    ASSERT_FALSE(refusal.ok()) << path;
    EXPECT_EQ(refusal.error(), CommandError::storage) << path;
  }
}

}  // namespace
}  // namespace corvanta::shell
