// The old side of a save: the output's name resolved through its links, the existing output
// opened and locked, its time and its content.
#include "platform/system/posix/replaced_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/posix_files.hpp"

namespace linecipher::platform::posix {

namespace {

// Whether the kernel's rule for links in shared folders (fs.protected_symlinks) lets this
// process follow `link`, found in `folder`: in a sticky folder that anyone may write, only a
// link of the caller's own or of the folder's owner is followed. Applied whatever the system's
// setting, so that a link another user planted in /tmp never chooses what a save replaces.
bool MayFollow(const struct stat& folder, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == folder.st_uid;
}

// The file that a save of `name` replaces: its folder, open, and its name there. Where `name`
// is a symbolic link, the file is where the chain of links ends, so that the links stay; it
// may not exist yet (a dangling link names the file to create). The chain is followed as the
// kernel follows it when it creates through a link: each link read in the folder it was found
// in, under the rule above, and its target's folder looked up from there by the kernel. Where
// the chain ends at a file that exists, the kernel's own lookup of `name` must reach that very
// file, or the save is refused with the kernel's reason.
struct Resolved {
  Fd folder;
  std::string base;
  std::string path;  // the file's path as far as the links tell it, for the messages
};

Resolved Resolve(SystemCalls& calls, const std::string& name) {
  Resolved file;
  std::string& path = file.path;
  path = name;
  file.folder.Reset(calls.open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (file.folder.get() < 0) throw CreateFailure(name);
  file.base = BaseName(name);
  bool followed = false;
  for (int hops = 0;; ++hops) {
    if (file.base.empty()) file.base.push_back('.');  // a name that ends in a slash is a folder
    struct stat st {};
    if (::fstatat(file.folder.get(), file.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return file;
      throw CreateFailure(name);
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (hops == 40) throw CreateFailure(name, ELOOP);
    struct stat folder {};
    if (::fstat(file.folder.get(), &folder) != 0) throw CreateFailure(name);
    if (!MayFollow(folder, st)) {
      throw CreateError(NativeFileAccess::FullPathText(name),
                        NativeFileAccess::SystemErrorText(EACCES) + ": \"" +
                            NativeFileAccess::FullPathText(path) + "\" is a symbolic link of " +
                            UserName(st.st_uid) + " in a shared folder");
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length =
        ::readlinkat(file.folder.get(), file.base.c_str(), target.data(), target.size());
    if (length < 0) throw CreateFailure(name);
    target.resize(static_cast<std::size_t>(length));
    // A relative target is relative to the folder of the link, which openat starts from.
    Fd next(calls.openat(file.folder.get(), FolderOf(target).c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (next.get() < 0) throw CreateFailure(name);
    file.folder.Reset(next.Release());
    file.base = BaseName(target);
    path = !target.empty() && target[0] == '/' ? target : FolderOf(path) + "/" + target;
    followed = true;
  }
#ifdef O_PATH
  if (followed) {
    struct stat by_kernel {
    }, found{};
    Fd reached(calls.open(name.c_str(), O_PATH | O_CLOEXEC));
    if (reached.get() < 0 || ::fstat(reached.get(), &by_kernel) != 0) throw CreateFailure(name);
    if (::fstatat(file.folder.get(), file.base.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        by_kernel.st_dev != found.st_dev || by_kernel.st_ino != found.st_ino) {
      // The links changed while they were followed.
      throw CreateFailure(name, EAGAIN);
    }
  }
#else
  (void)followed;
#endif
  return file;
}

}  // namespace

ReplacedFile::ReplacedFile(NativeFileAccess& files, const std::string& name,
                           const FileIdentity& input)
    : files_(files), name_(name), input_(input) {
  Resolved resolved = Resolve(files.Calls(), name);
  folder_.Reset(resolved.folder.Release());
  base_ = std::move(resolved.base);
  path_ = std::move(resolved.path);
  struct stat& st = status_;
  exists_ = ::fstatat(folder_.get(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists_ && errno != ENOENT) throw CreateFailure(name);
  if (!exists_) return;
  if (IdentityOf(st).SameFileAs(input)) {
    throw CreateError(NativeFileAccess::FullPathText(name), NativeFileAccess::kSameFileReason);
  }
  Refuse(RegularFileError(st));
  // Check the output as a plain create would: it must be writable, and nobody else's.
  // O_NONBLOCK: a pipe put in its place meanwhile must not hang the open.
  out_.Reset(files.Calls().openat(folder_.get(), base_.c_str(),
                                  O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (out_.get() < 0) throw CreateFailure(name);
  if (!LockFile(files, out_.get(), true)) {
    const int code = errno;
    throw CreateError(NativeFileAccess::FullPathText(name), LockReason(code));
  }
  if (::fstat(out_.get(), &st) != 0) throw CreateFailure(name);
  Refuse(RegularFileError(st));
  time_ = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::size_t ReplacedFile::Read(std::uint64_t offset, char* data, std::size_t size) const {
  if (out_.get() < 0) return 0;
  for (;;) {
    const ssize_t got = ::pread(out_.get(), data, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw ReadFailure(path_);
  }
}

void ReplacedFile::TakeOverCreatedMeanwhile() {
  struct stat st {};
  if (::fstatat(folder_.get(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;  // gone again: the rename creates it
    throw CreateFailure(name_);
  }
  if (IdentityOf(st).SameFileAs(input_)) {
    throw CreateError(NativeFileAccess::FullPathText(name_), NativeFileAccess::kSameFileReason);
  }
  Refuse(RegularFileError(st));
  out_.Reset(files_.Calls().openat(folder_.get(), base_.c_str(),
                                   O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (out_.get() < 0) throw CreateFailure(name_);
  if (!LockFile(files_, out_.get(), true)) {
    const int code = errno;
    throw CreateError(NativeFileAccess::FullPathText(name_), LockReason(code));
  }
  if (!IsNamed(out_.get(), folder_.get(), base_)) throw CreateFailure(name_, EAGAIN);
  exists_ = true;
}

void ReplacedFile::Refuse(int code) const {
  if (code > 0) throw CreateFailure(name_, code);
  if (code < 0) {
    throw CreateError(NativeFileAccess::FullPathText(name_), NativeFileAccess::kNotRegularReason);
  }
}

}  // namespace linecipher::platform::posix
