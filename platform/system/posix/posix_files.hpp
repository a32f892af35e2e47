#pragma once

// What the parts of the file access on POSIX systems share: open descriptors, names, the
// errors, the locks and the temporary's names and guard. Only the files in this folder
// include it.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/system/file_access.hpp"
#include "platform/system/native_file_access.hpp"

namespace linecipher::platform::posix {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~Fd() { Close(); }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  int Close() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

inline std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline FileIdentity IdentityOf(const struct stat& st) {
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

inline FileIdentity IdentityOfFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

// The error code is taken first: resolving the full path may change errno.
inline Error OpenFailure(const std::string& name, int code = errno) {
  return OpenError(NativeFileAccess::FullPathText(name), NativeFileAccess::SystemErrorText(code));
}

inline Error ReadFailure(const std::string& name, int code = errno) {
  return ReadError(NativeFileAccess::FullPathText(name), NativeFileAccess::SystemErrorText(code));
}

inline Error CreateFailure(const std::string& name, int code = errno) {
  return CreateError(NativeFileAccess::FullPathText(name), NativeFileAccess::SystemErrorText(code));
}

// "user NAME", or "user UID" where the user has no name here.
MessageText UserName(uid_t uid);

// A lock that another program holds is said as such; any other failure in the system's words.
std::string LockReason(int code);

// A regular file gives 0; a folder EISDIR, as opening it for writing would; any other kind
// -1, which the messages call "Not a regular file".
int RegularFileError(const struct stat& st);

// Locks `fd` against other programs without waiting: a whole-file lock of each kind that
// programs use, flock and fcntl (as open-file-description locks, which belong to this open
// file and not to the whole process).
bool LockFile(NativeFileAccess& files, int fd, bool exclusive);

inline constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// While it lives, the path is removed if SIGINT, SIGTERM or SIGHUP ends the program. Only a
// signal that would end it is caught: one that is ignored (under nohup, or SIGINT in a
// background job) stays ignored, and one the program handles itself stays with its handler.
class SignalGuard {
 public:
  SignalGuard(int folder, const std::string& name);
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  ~SignalGuard();

 private:
  bool owner_ = false;
  struct sigaction previous_[std::size(kCleanedSignals)]{};
  bool installed_[std::size(kCleanedSignals)]{};
};

// SIGXFSZ ends a program whose file outgrows its limit; ignored, the write fails with EFBIG and
// the save fails cleanly. Set once: nothing in the program wants that signal.
void IgnoreFileSizeSignal();

// The name beside the output `base` under which its new content waits for the rename: fixed
// for the output, so that the next save finds and removes one that a killed save left, and
// hidden. Where ".<base>.lcnew" would pass the longest name the folder takes, a short one made
// from a hash of the name stands for it.
std::string TempNameFor(int folder, const std::string& base);

// Whether `fd` is the file `name` in `folder` now.
bool IsNamed(int fd, int folder, const std::string& name);

// Only a regular file of the caller's own under a temporary's name is a save's leftover: what
// else stands there (another user's file, a link, a pipe, a folder) is never opened, followed or
// removed, and the save is refused with what it is and whose. `shown` is the temporary's full
// path as the message shows it.
void CheckLeftTemp(const struct stat& st, const std::string& output, const MessageText& shown);

// Removes the temporary `name` that a killed save left in `folder`, through `calls`. A save
// under way holds a lock on its temporary: that one is not touched, and the create error says
// that another program is using the file. Any other failure gives false with errno set.
bool RemoveLeftTemp(SystemCalls& calls, int folder, const std::string& name,
                    const std::string& output, const MessageText& shown);

}  // namespace linecipher::platform::posix
