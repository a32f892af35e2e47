// What the temporary of a save keeps of the output it replaces: the owner and group, the
// permissions and the extended attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system/posix/posix_files.hpp"
#include "platform/system/posix/temp_file.hpp"

namespace linecipher::platform::posix {

namespace {

// The process's umask, read without changing it where the system says it.
mode_t CreationMask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[4096];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got > 0) {
      text[got] = '\0';
      if (const char* at = std::strstr(text, "\nUmask:")) {
        return static_cast<mode_t>(std::strtoul(at + 7, nullptr, 8)) & 0777;
      }
    }
  }
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

// The replaced output's permissions, where its owner stays. A file of another user's that the
// caller may replace (in a shared folder) becomes the caller's: its permissions were chosen
// by someone else for someone else's file, so the new one gets no more than the caller's own
// create gives, nor than the old file or the input had. Changing the owner cleared the set-ID
// bits; they come back only with the owner.
mode_t ModeFor(const struct stat& st, bool owner_kept, mode_t permission_limit) {
  if (owner_kept) return st.st_mode & 07777;
  return st.st_mode & 0777 & ~CreationMask() & permission_limit;
}

}  // namespace

// Created for the owner alone, the temporary gets the output's permissions now; a new output
// keeps what a plain create gives (the umask, or the folder's default access list), within
// what the input allows.
void TempFile::KeepAttributesOf(const struct stat& st, int old, mode_t permission_limit) {
  const bool owner_kept = CopyOwner(st);
  CopyAttributes(old, owner_kept);
  if (calls_.fchmod(fd_.get(), ModeFor(st, owner_kept, permission_limit)) != 0) {
    throw CreateFailure(output_);
  }
}

// The owner and group where the system lets us keep them (root, or a group we are in).
// Gives whether the owner was kept.
bool TempFile::CopyOwner(const struct stat& st) {
  if (st.st_uid == ::geteuid() && st.st_gid == ::getegid()) return true;
  if (calls_.fchown(fd_.get(), st.st_uid, st.st_gid) == 0) return true;
  if (errno != EPERM) throw CreateFailure(output_);
  // Not permitted: the group alone may still be ours to keep.
  (void)calls_.fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid);
  return st.st_uid == ::geteuid();
}

// Every extended attribute that the file system takes, access lists included; the access list
// of another user's file that becomes the caller's is not carried over.
void TempFile::CopyAttributes(int old, bool owner_kept) {
#ifdef __linux__
  ssize_t size = ::flistxattr(old, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  size = ::flistxattr(old, names.data(), names.size());
  if (size <= 0) return;
  std::vector<char> value;
  for (const char* attr = names.data(); attr < names.data() + size; attr += std::strlen(attr) + 1) {
    if (!owner_kept && std::strcmp(attr, "system.posix_acl_access") == 0) continue;
    const ssize_t length = ::fgetxattr(old, attr, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    if (::fgetxattr(old, attr, value.data(), value.size()) != length) continue;
    if (calls_.fsetxattr(fd_.get(), attr, value.data(), value.size(), 0) != 0) {
      // Attributes that only the system may set, or that this file system does not take,
      // cannot be kept; anything else is a real failure.
      if (errno != EPERM && errno != ENOTSUP && errno != EACCES) throw CreateFailure(output_);
    }
  }
#else
  (void)old;
  (void)owner_kept;
#endif
}

}  // namespace linecipher::platform::posix
