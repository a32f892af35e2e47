// The input: a regular file, standard input, a pipe or a device, read from its start (a file's
// first byte, or where a standard input stands) to its last, and refused when it changes
// meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/console.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/posix_files.hpp"

namespace linecipher::platform {

using namespace posix;

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether two states of a regular file differ: in which file it is, its size, the time of its
// last change, or the time its inode last changed. A program can set the time of change back
// (touch -r, cp -p, rsync -t, tar x do), never the inode's, which every write moves on.
bool ChangedSince(const struct stat& before, const struct stat& now) {
  return before.st_dev != now.st_dev || before.st_ino != now.st_ino ||
         before.st_size != now.st_size || !SameTime(before.st_mtim, now.st_mtim) ||
         !SameTime(before.st_ctim, now.st_ctim);
}

class PosixInput final : public InputFile {
 public:
  // `name` is what the open error shows; `owned` closes the descriptor at the end.
  PosixInput(NativeFileAccess& files, int fd, std::string name, bool owned)
      : files_(files), fd_(owned ? fd : -1), raw_(fd), name_(std::move(name)) {
    if (::fstat(raw_, &opened_) == 0) {
      identity_ = IdentityOf(opened_);
      regular_ = S_ISREG(opened_.st_mode);
      if (regular_) {
        // A standard input that a program before this one has read in part starts where that
        // one stopped, as it does for every other reader of the stream.
        const off_t start = ::lseek(raw_, 0, SEEK_CUR);
        start_ = start > 0 && start <= opened_.st_size ? start : 0;
        size_ = static_cast<std::uint64_t>(opened_.st_size - start_);
        identity_.permission_limit = opened_.st_mode & 0777;
      }
    }
  }

  std::size_t Read(char* data, std::size_t size) override {
    for (;;) {
      const std::ptrdiff_t got = files_.Calls().ReadSome(raw_, data, size);
      if (got == 0 && size > 0) CheckUnchanged(true);
      if (got >= 0) {
        read_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) throw ReadFailure(name_);
    }
  }

  void Rewind() override {
    CheckUnchanged(false);
    if (files_.Calls().lseek(raw_, start_, SEEK_SET) != start_) {
      throw ReadFailure(name_);
    }
    read_ = 0;
  }

  std::uint64_t SizeHint() const override { return size_; }
  FileIdentity Identity() const override { return identity_; }
  std::optional<std::int64_t> ModifiedTime() const override {
    if (!regular_) return std::nullopt;
    return std::int64_t{opened_.st_mtim.tv_sec} * 1'000'000'000 + opened_.st_mtim.tv_nsec;
  }

 private:
  // The locks keep out only programs that honour them: a file written by another one
  // meanwhile (truncated, extended or overwritten in place) has not been read as it is. At the
  // end, the bytes read must be the file's size too: a file system that ends a file early (a
  // network or FUSE one that loses the connection) gave only part of it. A regular file of size
  // 0 is exempt from the count, as the system's own files (/proc) are: they have no size.
  void CheckUnchanged(bool at_end) {
    if (!regular_) return;
    struct stat now {};
    if (::fstat(raw_, &now) != 0) throw ReadFailure(name_);
    if (ChangedSince(opened_, now) || (at_end && size_ > 0 && read_ != size_)) {
      throw OpenError(NativeFileAccess::FullPathText(name_), NativeFileAccess::kChangedReason);
    }
  }

  NativeFileAccess& files_;
  Fd fd_;
  int raw_;
  std::string name_;
  struct stat opened_ {};
  bool regular_ = false;
  off_t start_ = 0;         // where the input starts in the file
  std::uint64_t size_ = 0;  // its size from there
  std::uint64_t read_ = 0;  // bytes read since its start
  FileIdentity identity_;
};

}  // namespace

std::unique_ptr<InputFile> NativeFileAccess::OpenInput(const std::string& name) {
  // O_NONBLOCK: a pipe under the input's name must not hang the open; it is refused below.
  Fd fd(Calls().open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) throw OpenFailure(name);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw OpenFailure(name);
  if (const int code = RegularFileError(st); code != 0) {
    if (code > 0) throw OpenFailure(name, code);
    throw OpenError(FullPathText(name), kNotRegularReason);
  }
  // The shared locks are held for as long as the input is open.
  if (!LockFile(*this, fd.get(), false)) {
    const int code = errno;
    throw OpenError(FullPathText(name), LockReason(code));
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<PosixInput>(*this, fd.Release(), name, true);
}

std::unique_ptr<InputFile> NativeFileAccess::StandardInput() {
  // Started without one: reading the null device that stands for it would give an empty input.
  if (StandardStreamWasClosed(STDIN_FILENO)) throw OpenFailure("-", EBADF);
  return std::make_unique<PosixInput>(*this, STDIN_FILENO, "-", false);
}

std::unique_ptr<InputFile> NativeFileAccess::OpenStreamInput(const std::string& name) {
  Fd fd(::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) throw OpenFailure(name);
  return std::make_unique<PosixInput>(*this, fd.Release(), name, true);
}

}  // namespace linecipher::platform
