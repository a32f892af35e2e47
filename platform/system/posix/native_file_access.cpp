// The file access on POSIX systems: paths, the system's texts, the locks and the writes. The
// input is in input.cpp; a save is the replacing output in replacing_output.cpp, made of the
// file it replaces (replaced_file.cpp) and its temporary (temp_file.cpp, with what it keeps of
// the replaced file in kept_attributes.cpp); standard output, pipes and devices are in
// streams.cpp.
#include "platform/system/native_file_access.hpp"

#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/posix/posix_files.hpp"
#include "text/cp1251.hpp"

namespace linecipher::platform {

namespace {

std::string CurrentFolder() {
  std::string folder(PATH_MAX, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

}  // namespace

namespace posix {

MessageText UserName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return "user " + MessageText::Name(found->pw_name);
  }
  return "user " + std::to_string(uid);
}

std::string LockReason(int code) {
  if (code == EWOULDBLOCK || code == EAGAIN || code == EACCES) {
    return NativeFileAccess::kInUseReason;
  }
  return NativeFileAccess::SystemErrorText(code);
}

int RegularFileError(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : -1;
}

bool LockFile(NativeFileAccess& files, int fd, bool exclusive) {
  if (files.Calls().flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    // A file system that does not know these locks still has the flock.
    if (errno != EINVAL && errno != ENOLCK) return false;
  }
#endif
  return true;
}

}  // namespace posix

// File names are the file system's bytes and system texts UTF-8 here; messages are code page 1251
// like all texts, names shown in them as text/file_name.hpp says. The
// reason is in the user's language for messages (LC_ALL, LC_MESSAGES, LANG, as the system's
// own tools give it), whether or not the program has set its locale, and always as UTF-8.
std::string NativeFileAccess::SystemErrorText(int code) {
  std::string text;
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  const locale_t user = utf8 ? ::newlocale(LC_MESSAGES_MASK, "", utf8) : nullptr;
  if (user) {
    text = ::strerror_l(code, user);
    ::freelocale(user);
  } else {
    if (utf8) ::freelocale(utf8);
    text = std::strerror(code);
  }
  return CleanSystemText(cp1251::FromUtf8(text));
}

int NativeFileAccess::LastErrorCode() { return errno; }

MessageText NativeFileAccess::FullPathText(const std::string& name) {
  return MessageText::Name(!name.empty() && name[0] == '/' ? name : CurrentFolder() + "/" + name);
}

std::ptrdiff_t SystemCalls::WriteSome(NativeFile file, const char* data, std::size_t size) {
  if (Fails(Call::kWrite)) return -1;
  return ::write(static_cast<int>(file), data, std::min<std::size_t>(size, SSIZE_MAX));
}

std::ptrdiff_t SystemCalls::ReadSome(NativeFile file, char* data, std::size_t size) {
  if (Fails(Call::kRead)) return -1;
  return ::read(static_cast<int>(file), data, std::min<std::size_t>(size, SSIZE_MAX));
}

int SystemCalls::open(const char* path, int flags) {
  return Fails(Call::kOpen) ? -1 : ::open(path, flags);
}

int SystemCalls::openat(int folder, const char* path, int flags, unsigned mode) {
  return Fails(Call::kOpen) ? -1 : ::openat(folder, path, flags, static_cast<mode_t>(mode));
}

std::int64_t SystemCalls::lseek(int fd, std::int64_t offset, int whence) {
  return Fails(Call::kSeek) ? -1 : ::lseek(fd, static_cast<off_t>(offset), whence);
}

int SystemCalls::flock(int fd, int operation) {
  return Fails(Call::kLock) ? -1 : ::flock(fd, operation);
}

int SystemCalls::fchmod(int fd, unsigned mode) {
  return Fails(Call::kChmod) ? -1 : ::fchmod(fd, static_cast<mode_t>(mode));
}

int SystemCalls::fchown(int fd, unsigned owner, unsigned group) {
  return Fails(Call::kChown) ? -1 : ::fchown(fd, owner, group);
}

int SystemCalls::fsync(int fd) { return Fails(Call::kSync) ? -1 : ::fsync(fd); }

int SystemCalls::linkat(int from_folder, const char* from, int to_folder, const char* to,
                        int flags) {
  return Fails(Call::kLink) ? -1 : ::linkat(from_folder, from, to_folder, to, flags);
}

int SystemCalls::renameat(int from_folder, const char* from, int to_folder, const char* to) {
  return Fails(Call::kRename) ? -1 : ::renameat(from_folder, from, to_folder, to);
}

// The descriptor goes even when its close fails, as on Linux.
int SystemCalls::close(int fd) {
  if (!Fails(Call::kClose)) return ::close(fd);
  const int code = errno;
  ::close(fd);
  errno = code;
  return -1;
}

int SystemCalls::unlinkat(int folder, const char* name, int flags) {
  return Fails(Call::kRemove) ? -1 : ::unlinkat(folder, name, flags);
}

#ifdef __linux__
int SystemCalls::fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                           int flags) {
  return Fails(Call::kXattr) ? -1 : ::fsetxattr(fd, name, value, size, flags);
}

int SystemCalls::fdatasync(int fd) { return Fails(Call::kWriteBack) ? -1 : ::fdatasync(fd); }
#endif

FileAccess& SystemFiles() {
  static NativeFileAccess files;
  return files;
}

}  // namespace linecipher::platform
