// The temporary of a save: the guard that removes a named one when a signal ends the program,
// its fixed name beside the output, and the leftovers of killed saves.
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
#include <string>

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

bool RemoveLeftTemp(int folder, const std::string& name, const std::string& output,
                    const MessageText& shown) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  CheckLeftTemp(st, output, shown);
  Fd left(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (left.get() < 0) return errno == ENOENT;
  if (::fstat(left.get(), &st) != 0) return false;
  CheckLeftTemp(st, output, shown);
  // Held by a save under way (the lock says so): that is said as such.
  if (::flock(left.get(), LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    throw CreateError(NativeFileAccess::FullPathText(output), LockReason(code));
  }
  if (!IsNamed(left.get(), folder, name)) return true;  // gone or replaced meanwhile: look again
  return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace linecipher::platform::posix
