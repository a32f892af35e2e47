// The temporary of a save: its states, the guard that removes a named one when a signal ends
// the program, its fixed name beside the output, and the leftovers of killed saves.
#include "platform/system/posix/temp_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/system/posix/posix_files.hpp"
#include "text/cp1251.hpp"

namespace linecipher::platform::posix {

namespace {

// The named temporary of a save while it exists, as its folder's descriptor and its name
// there, so that a signal that ends the program removes it. One slot: the program saves one
// file at a time; a second save at the same time goes without (the next save of that output
// removes what it leaves).
int g_temp_folder = -1;
char g_temp_name[NAME_MAX + 1];
std::atomic<bool> g_temp_armed{false};
std::atomic<bool> g_temp_slot_taken{false};

extern "C" void RemoveTempAndDie(int signal) {
  if (g_temp_armed.load()) ::unlinkat(g_temp_folder, g_temp_name, 0);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// What a file is, as the messages say it.
const char* KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

}  // namespace

SignalGuard::SignalGuard(int folder, const std::string& name) {
  if (name.size() >= sizeof g_temp_name || g_temp_slot_taken.exchange(true)) return;
  owner_ = true;
  g_temp_folder = folder;
  std::memcpy(g_temp_name, name.c_str(), name.size() + 1);
  g_temp_armed = true;
  struct sigaction action {};
  action.sa_handler = RemoveTempAndDie;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    if (::sigaction(kCleanedSignals[i], nullptr, &previous_[i]) != 0) continue;
    if (previous_[i].sa_handler != SIG_DFL || (previous_[i].sa_flags & SA_SIGINFO) != 0) continue;
    installed_[i] = ::sigaction(kCleanedSignals[i], &action, nullptr) == 0;
  }
}

SignalGuard::~SignalGuard() {
  if (!owner_) return;
  for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    if (installed_[i]) ::sigaction(kCleanedSignals[i], &previous_[i], nullptr);
  }
  g_temp_armed = false;
  g_temp_slot_taken = false;
}

void IgnoreFileSizeSignal() {
  static const bool ignored = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

std::string TempNameFor(int folder, const std::string& base) {
  std::string name = "." + base + ".lcnew";
  long longest = ::fpathconf(folder, _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  if (name.size() <= static_cast<std::size_t>(longest)) return name;
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : base) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(".lc") + hex + ".lcnew";
}

bool IsNamed(int fd, int folder, const std::string& name) {
  struct stat by_fd {
  }, by_name{};
  return ::fstat(fd, &by_fd) == 0 &&
         ::fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

void CheckLeftTemp(const struct stat& st, const std::string& output, const MessageText& shown) {
  if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) return;
  throw CreateError(NativeFileAccess::FullPathText(output),
                    "The name \"" + shown + "\" that the save needs is taken by " +
                        KindOf(st.st_mode) + " of " + UserName(st.st_uid));
}

bool RemoveLeftTemp(SystemCalls& calls, int folder, const std::string& name,
                    const std::string& output, const MessageText& shown) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  CheckLeftTemp(st, output, shown);
  Fd left(calls.openat(folder, name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (left.get() < 0) return errno == ENOENT;
  if (::fstat(left.get(), &st) != 0) return false;
  CheckLeftTemp(st, output, shown);
  // Held by a save under way (the lock says so): that is said as such.
  if (calls.flock(left.get(), LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    throw CreateError(NativeFileAccess::FullPathText(output), LockReason(code));
  }
  if (!IsNamed(left.get(), folder, name)) return true;  // gone or replaced meanwhile: look again
  if (calls.unlinkat(folder, name.c_str(), 0) != 0) {
    const int code = errno;
    left.Close();
    errno = code;
    return code == ENOENT;
  }
  return true;
}

TempFile::TempFile(SystemCalls& calls, int folder, std::string name, std::string output,
                   const std::string& replaced)
    : calls_(calls),
      folder_(folder),
      name_(std::move(name)),
      output_(std::move(output)),
      flush_behind_(calls) {
  const auto slash = replaced.rfind('/');
  shown_ = slash == std::string::npos ? name_ : replaced.substr(0, slash + 1) + name_;
}

TempFile::~TempFile() {
  flush_behind_.Stop();
  fd_.Close();
  if (named_) ::unlinkat(folder_, name_.c_str(), 0);
}

void TempFile::CheckLeftover() const {
  struct stat left {};
  if (::fstatat(folder_, name_.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0) {
    CheckLeftTemp(left, output_, ShownTemp());
  }
}

void TempFile::Create(mode_t mode) {
#ifdef O_TMPFILE
  // A file system without unnamed files refuses them: EOPNOTSUPP, or as a folder or a flag it
  // does not know.
  fd_.Reset(calls_.openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (fd_.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    throw CreateFailure(output_);
  }
  // Locked, as a named one is, so that no other save takes it for one left behind.
  if (fd_.get() >= 0) ::flock(fd_.get(), LOCK_EX | LOCK_NB);
#endif
  if (fd_.get() < 0) CreateNamed(mode);
}

// A named temporary instead, under the fixed name, removed on failure and on the usual
// signals; the lock on it tells other saves that it is in use.
void TempFile::CreateNamed(mode_t mode) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    fd_.Reset(calls_.openat(folder_, name_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd_.get() >= 0) {
      named_ = true;
      if (calls_.flock(fd_.get(), LOCK_EX | LOCK_NB) == 0 && IsNamed(fd_.get(), folder_, name_)) {
        guard_ = std::make_unique<SignalGuard>(folder_, name_);
        return;
      }
      // Taken for a leftover by another save in the instant before the lock: try again.
      named_ = false;
      fd_.Close();
      continue;
    }
    if (errno != EEXIST || !RemoveLeftTemp(calls_, folder_, name_, output_, ShownTemp())) break;
  }
  if (errno == 0) errno = EEXIST;
  throw CreateFailure(output_);
}

void TempFile::Write(std::string_view data) {
  calls_.WriteAll(fd_.get(), data);
#ifdef __linux__
  // Start writing the block back now (a hint), so that the flush behind finds it under way.
  ::sync_file_range(fd_.get(), static_cast<off_t>(written_), static_cast<off_t>(data.size()),
                    SYNC_FILE_RANGE_WRITE);
#endif
  written_ += data.size();
  flush_behind_.Written(fd_.get(), written_);
}

void TempFile::Flush() {
  flush_behind_.Finish();
  if (calls_.fsync(fd_.get()) != 0) {
    throw WriteError(NativeFileAccess::SystemErrorText(errno));
  }
}

void TempFile::Name() {
  guard_ = std::make_unique<SignalGuard>(folder_, name_);
  bool linked = Link(name_);
  if (!linked && errno == EEXIST && RemoveLeftTemp(calls_, folder_, name_, output_, ShownTemp())) {
    linked = Link(name_);
  }
  if (!linked) throw CreateFailure(output_);
  named_ = true;
}

int TempFile::Close() {
  flush_behind_.Stop();
  if (fd_.get() < 0) return 0;
  return calls_.close(fd_.Release()) == 0 ? 0 : errno;
}

bool TempFile::RenameOver(const std::string& base) {
  if (calls_.renameat(folder_, name_.c_str(), folder_, base.c_str()) != 0) return false;
  named_ = false;
  guard_.reset();
  return true;
}

bool TempFile::Link(const std::string& name) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_.get());
  if (calls_.linkat(AT_FDCWD, proc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
#ifdef AT_EMPTY_PATH
  // Without /proc, linking the descriptor itself needs a privilege the program may have.
  if (errno == ENOENT && ::access(proc.c_str(), F_OK) != 0) {
    return calls_.linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0;
  }
#endif
  return false;
}

}  // namespace linecipher::platform::posix
