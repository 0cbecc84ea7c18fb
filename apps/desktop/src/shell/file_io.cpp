/*
 * Replaces a file in one step and reads a size-limited file for import, both through POSIX
 * descriptors owned by Fd. Writing goes through create, write, permissions, sync, close and
 * rename; the order matters because the target's name must not lead to the new content before that
 * content is complete. Importing examines the descriptor it has already opened, so the checks and
 * the reads concern the same file. The calls block, so they belong off the main thread.
 */
#include "shell/file_io.h"

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/random.h"
#include "shell/file_rules.h"

namespace corvanta::shell {

namespace {

// Sole owner of one descriptor: a move leaves -1 behind, so the descriptor is closed by one object
// only.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded.
  bool reset() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

// write may take fewer bytes than asked, so the loop resumes at done. An interrupted call is
// retried, and empty input succeeds without a call.
bool write_all(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Opens a new file beside `target` with a random name; the path is written to `temp`.
Fd create_temp_beside(const std::filesystem::path& target, std::filesystem::path& temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::array<std::uint8_t, 8> noise{};
    if (!fill_random(noise)) return Fd(-1);
    temp = target;
    temp.replace_filename(".corvanta-" + hex_lower(noise) + ".tmp");
    // O_EXCL makes open fail when the name exists; only that failure draws a new name, for at most
    // eight attempts. Staying in the target's directory lets the later rename work within one file
    // system.
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.valid() || errno != EEXIST) return fd;
  }
  return Fd(-1);
}

void sync_directory(const std::filesystem::path& directory) {
  Fd fd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

Status<> write_file_replacing(const std::filesystem::path& target, ByteView bytes) {
  std::filesystem::path temp;
  Fd fd = create_temp_beside(target, temp);
  if (!fd.valid()) return CommandError::storage;
  struct stat existing {};
  bool written = write_all(fd.get(), bytes);
  // For an absent target stat fails, written stays true and the new file keeps 0666 less the
  // umask. fchmod ignores the umask, so an existing 0600 carries over exactly.
  if (written && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    written = ::fchmod(fd.get(), existing.st_mode & 07777) == 0;
  }
  written = written && ::fsync(fd.get()) == 0;
  // reset comes first so that the descriptor is closed even after a failed write; a failed close
  // counts as a failure too.
  written = fd.reset() && written;
  if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return CommandError::storage;
  }
  // The rename changes the directory, which needs its own sync to survive a power loss. A failure
  // here does not change the answer.
  sync_directory(target.parent_path());
  return ok_status();
}

Result<Json> import_training_file(const std::filesystem::path& path) {
  const std::string name = file_name_of(path);
  if (!import_extension_allowed(name)) return CommandError::invalid;
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait; the regular-file check below
  // then refuses it.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return CommandError::storage;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return CommandError::storage;
  if (!S_ISREG(status.st_mode) || status.st_size > static_cast<off_t>(kImportMaxBytes)) {
    return CommandError::invalid;
  }
  if (!valid_utf8(name)) return CommandError::invalid;
  // The extra byte reveals excess: a file that grows after fstat can fill 5,000,001 bytes and is
  // refused, while exactly 5,000,000 passes.
  Bytes data(kImportMaxBytes + 1);
  std::size_t filled = 0;
  while (filled < data.size()) {
    const ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CommandError::storage;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > kImportMaxBytes) return CommandError::invalid;
  data.resize(filled);
  fd.reset();
  return Json{{"data", base64_encode(data)}, {"name", name}};
}

}  // namespace corvanta::shell
