// The replacing output: where a save goes, and how its new content takes the old one's place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/posix_files.hpp"
#include "platform/system/trash.hpp"
#include "text/cp1251.hpp"

namespace linecipher::platform {

using namespace posix;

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
struct ReplacedFile {
  Fd folder;
  std::string base;
  std::string path;  // the file's path as far as the links tell it, for the messages
};

ReplacedFile ResolveReplaced(const std::string& name) {
  ReplacedFile file;
  std::string& path = file.path;
  path = name;
  file.folder.Reset(::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    Fd next(
        ::openat(file.folder.get(), FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    Fd reached(::open(name.c_str(), O_PATH | O_CLOEXEC));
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

// The new content of an output, written to a temporary file in the output's folder.
//
// The temporary goes through these states (`named_` tells the second from the others):
//
//   unnamed ----------------------------> linked as the new output    (a new output)
//      |                                  (PutInPlace: Link(base_))
//      | Name(): linked under its fixed
//      v name beside the output
//   named ------------------------------> renamed over the output     (PutInPlace: renameat;
//                                         the old content linked into the trash first when
//                                         KeepReplacedInTrash asked, and out again when the
//                                         rename fails)
//      |
//      +--(destroyed before the rename)--> removed                    (~ReplacingOutput)
//
// An unnamed temporary (O_TMPFILE) that is destroyed is gone with its descriptor; where the
// file system has no unnamed files, it is named from the start. Only a named one can outlive
// a killed save, under its fixed name, for the next save to remove. After the new content is
// in place, a failure (closing, flushing the folder) is told as such, never as a failed save.
//
// Commit
// flushes it, renames it over the output and flushes the folder; until then an existing output
// is held open and locked, so that no other program of ours writes it meanwhile. Every name is
// taken relative to the folder opened at the start: a folder renamed or replaced meanwhile
// gets the new content in the folder that was opened, never in another one. A save that does
// not reach the rename removes the temporary; an unnamed one goes by itself even when the
// program is killed, a named one left by a killed save goes with the next save.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(NativeFileAccess& files, const std::string& name, const FileIdentity& input)
      : files_(files), name_(name), input_(input) {
    ReplacedFile replaced = ResolveReplaced(name);
    folder_.Reset(replaced.folder.Release());
    base_ = std::move(replaced.base);
    path_ = std::move(replaced.path);
    struct stat st {};
    exists_ = ::fstatat(folder_.get(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists_ && errno != ENOENT) throw CreateFailure(name);
    if (exists_) {
      if (IdentityOf(st).SameFileAs(input)) {
        throw CreateError(NativeFileAccess::FullPathText(name), NativeFileAccess::kSameFileReason);
      }
      Refuse(RegularFileError(st));
      // Check the output as a plain create would: it must be writable, and nobody else's.
      // O_NONBLOCK: a pipe put in its place meanwhile must not hang the open.
      out_.Reset(files.Calls().Fails(Call::kOpen)
                     ? -1
                     : ::openat(folder_.get(), base_.c_str(),
                                O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
      if (out_.get() < 0) throw CreateFailure(name);
      if (!LockFile(files, out_.get(), true)) {
        const int code = errno;
        throw CreateError(NativeFileAccess::FullPathText(name), LockReason(code));
      }
      if (::fstat(out_.get(), &st) != 0) throw CreateFailure(name);
      Refuse(RegularFileError(st));
      replaced_time_ = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    temp_name_ = TempNameFor(folder_.get(), base_);
    if (exists_) {
      // The name the replacement goes through must be free, or a leftover of the caller's:
      // said now, before any work, not at the rename.
      struct stat left {};
      if (::fstatat(folder_.get(), temp_name_.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0) {
        CheckLeftTemp(left, name_, ShownTemp());
      }
    }
    CreateTemp();
    if (exists_) {
      // Created for the owner alone, it gets the output's permissions now; a new output keeps
      // what a plain create gives (the umask, or the folder's default access list), within
      // what the input allows.
      const bool owner_kept = CopyOwner(st);
      CopyAttributes(owner_kept);
      if (files_.Calls().Fails(Call::kChmod) ||
          ::fchmod(temp_.get(), ModeFor(st, owner_kept)) != 0) {
        throw CreateFailure(name_);
      }
    }
    IgnoreFileSizeSignal();
  }

  ~ReplacingOutput() override {
    temp_.Close();
    if (named_) ::unlinkat(folder_.get(), temp_name_.c_str(), 0);
  }

  void Write(std::string_view data) override {
    files_.Calls().WriteAll(temp_.get(), data);
#ifdef __linux__
    // Start writing the block back now, so that the flush at the end finds little left.
    ::sync_file_range(temp_.get(), static_cast<off_t>(written_), static_cast<off_t>(data.size()),
                      SYNC_FILE_RANGE_WRITE);
#endif
    written_ += data.size();
#ifdef __linux__
    ReleaseWrittenBack();
#endif
  }

  std::optional<std::int64_t> ReplacedTime() const override { return replaced_time_; }

  std::size_t ReadReplaced(std::uint64_t offset, char* data, std::size_t size) override {
    if (out_.get() < 0) return 0;
    for (;;) {
      const ssize_t got = ::pread(out_.get(), data, size, static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw ReadFailure(path_);
    }
  }

  void KeepReplacedInTrash() override { trash_ = true; }

  std::optional<std::string> Trashed() const override {
    if (!trashed_) return std::nullopt;
    return trashed_->file;
  }

  void Commit() override {
    if (files_.Calls().Fails(Call::kSync) || ::fsync(temp_.get()) != 0) {
      throw WriteError(NativeFileAccess::SystemErrorText(errno));
    }
    const Placed placed = PutInPlace();
    // The new content is the output now: what fails from here on is said as such, never as a
    // failed save. Both steps are tried; the first failure is told.
    const bool created = placed == Placed::kLinkedAsNew;
    int close_error = 0;
    if (temp_.get() >= 0 && (files_.Calls().Fails(Call::kClose) || temp_.Close() != 0)) {
      close_error = errno;
    }
    temp_.Close();
    // The new name must be on disk too before the save counts as done.
    if (files_.Calls().Fails(Call::kSyncFolder) || ::fsync(folder_.get()) != 0) {
      throw ReplacedButError(NativeFileAccess::FullPathText(name_), created,
                             "the folder could not be flushed to disk",
                             NativeFileAccess::SystemErrorText(errno));
    }
    if (close_error != 0) {
      throw ReplacedButError(NativeFileAccess::FullPathText(name_), created,
                             "its new content could not be closed",
                             NativeFileAccess::SystemErrorText(close_error));
    }
  }

 private:
  enum class Placed { kLinkedAsNew, kRenamed };

  // Puts the flushed temporary in the output's place and says how. A new output takes the
  // unnamed temporary's link at once, unless another program created the output meanwhile;
  // anything else is renamed over the output through the temporary's name, closed first, so
  // that a failure to close it is still a failed save that leaves the old content.
  Placed PutInPlace() {
    if (!exists_) {
      if (!named_) {
        if (Link(base_)) return Placed::kLinkedAsNew;
        if (errno != EEXIST) throw CreateFailure(name_);
      }
      TakeOverCreatedMeanwhile();
    }
    if (!named_) Name();
    if (files_.Calls().Fails(Call::kClose) || temp_.Close() != 0) {
      throw WriteError(NativeFileAccess::SystemErrorText(errno));
    }
    // The old content goes to the trash last, so that nothing else can fail between its link
    // there and the rename; when the rename fails, it is taken out again.
    const ReplacedContent old{folder_.get(), base_, out_.get(), path_};
    if (trash_ && out_.get() >= 0) trashed_ = PutInTrash(old, files_.Calls());
    if (files_.Calls().Fails(Call::kRename) ||
        ::renameat(folder_.get(), temp_name_.c_str(), folder_.get(), base_.c_str()) != 0) {
      const int code = errno;
      if (trashed_) TakeOutOfTrash(*trashed_, old);
      trashed_.reset();
      throw CreateFailure(name_, code);
    }
    named_ = false;
    guard_.reset();
    if (trashed_) FinishTrash(*trashed_, old);
    return Placed::kRenamed;
  }

  // Gives the unnamed temporary the fixed name beside the output, removing one that a killed
  // save left there first.
  void Name() {
    guard_ = std::make_unique<SignalGuard>(folder_.get(), temp_name_);
    bool linked = Link(temp_name_);
    if (!linked && errno == EEXIST &&
        RemoveLeftTemp(files_.Calls(), folder_.get(), temp_name_, name_, ShownTemp())) {
      linked = Link(temp_name_);
    }
    if (!linked) throw CreateFailure(name_);
    named_ = true;
  }

  // A new output that another program created while this save worked (another save of it,
  // most often) is replaced as an existing one is: when it is a regular file, not the input,
  // and nobody holds it, which the lock on it tells; else the save is refused and the other's
  // file stays.
  void TakeOverCreatedMeanwhile() {
    struct stat st {};
    if (::fstatat(folder_.get(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return;  // gone again: the rename creates it
      throw CreateFailure(name_);
    }
    if (IdentityOf(st).SameFileAs(input_)) {
      throw CreateError(NativeFileAccess::FullPathText(name_), NativeFileAccess::kSameFileReason);
    }
    Refuse(RegularFileError(st));
    out_.Reset(::openat(folder_.get(), base_.c_str(),
                        O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (out_.get() < 0) throw CreateFailure(name_);
    if (!LockFile(files_, out_.get(), true)) {
      const int code = errno;
      throw CreateError(NativeFileAccess::FullPathText(name_), LockReason(code));
    }
    if (!IsNamed(out_.get(), folder_.get(), base_)) throw CreateFailure(name_, EAGAIN);
    exists_ = true;
  }

#ifdef __linux__
  // Once more than twice the write-behind is in the cache, waits until the disk has all but the
  // last write-behind's worth and drops that from the cache. The old content stays until the
  // rename, so a save that kept its new content cached would need fresh memory for all of it;
  // this way the pages are used again, and the save moves at the disk's pace. The wait reports
  // a failed write-back, and must: the flush at the end would not report it again.
  // A system or file system that cannot wait for a range (ENOSYS, EINVAL and the like) leaves
  // the content in the cache for the final flush, as before.
  void ReleaseWrittenBack() {
    const std::uint64_t behind = files_.Calls().WriteBehindBytes();
    if (!write_behind_ || written_ - released_ < 2 * behind) return;
    constexpr std::uint64_t kPage = 4096;
    const std::uint64_t end = (written_ - behind) / kPage * kPage;
    const auto from = static_cast<off_t>(released_);
    const auto length = static_cast<off_t>(end - released_);
    if (files_.Calls().Fails(Call::kWriteBack) ||
        ::sync_file_range(temp_.get(), from, length,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
      if (errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == ESPIPE) {
        write_behind_ = false;
        return;
      }
      throw WriteError(NativeFileAccess::SystemErrorText(errno));
    }
    ::posix_fadvise(temp_.get(), from, length, POSIX_FADV_DONTNEED);
    released_ = end;
  }
#endif

  bool Link(const std::string& name) {
    if (files_.Calls().Fails(Call::kLink)) return false;
    const std::string proc = "/proc/self/fd/" + std::to_string(temp_.get());
    if (::linkat(AT_FDCWD, proc.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
#ifdef AT_EMPTY_PATH
    // Without /proc, linking the descriptor itself needs a privilege the program may have.
    if (errno == ENOENT && ::access(proc.c_str(), F_OK) != 0) {
      return ::linkat(temp_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH) == 0;
    }
#endif
    return false;
  }

  // The temporary's full path, as the messages show it.
  MessageText ShownTemp() const {
    const auto slash = path_.rfind('/');
    return NativeFileAccess::FullPathText(
        slash == std::string::npos ? temp_name_ : path_.substr(0, slash + 1) + temp_name_);
  }

  void Refuse(int code) {
    if (code > 0) throw CreateFailure(name_, code);
    if (code < 0) {
      throw CreateError(NativeFileAccess::FullPathText(name_), NativeFileAccess::kNotRegularReason);
    }
  }

  void CreateTemp() {
    // A new output is created as a plain create would make it; an existing one's temporary
    // for the owner alone, until it has the output's permissions.
    const mode_t mode = exists_ ? 0600 : 0666 & input_.permission_limit;
    // An injected EOPNOTSUPP stands for a file system without unnamed files.
    bool unnamed_refused = files_.Calls().Fails(Call::kTempFile);
    if (unnamed_refused && errno != EOPNOTSUPP) throw CreateFailure(name_);
#ifdef O_TMPFILE
    if (!unnamed_refused) {
      temp_.Reset(::openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (temp_.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw CreateFailure(name_);
      }
      // Locked, as a named one is, so that no other save takes it for one left behind.
      if (temp_.get() >= 0) ::flock(temp_.get(), LOCK_EX | LOCK_NB);
    }
#endif
    if (temp_.get() < 0) CreateNamedTemp(mode);
  }

  // A named temporary instead, under the fixed name, removed on failure and on the usual
  // signals; the lock on it tells other saves that it is in use.
  void CreateNamedTemp(mode_t mode) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      temp_.Reset(::openat(folder_.get(), temp_name_.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (temp_.get() >= 0) {
        named_ = true;
        if (::flock(temp_.get(), LOCK_EX | LOCK_NB) == 0 &&
            IsNamed(temp_.get(), folder_.get(), temp_name_)) {
          guard_ = std::make_unique<SignalGuard>(folder_.get(), temp_name_);
          return;
        }
        // Taken for a leftover by another save in the instant before the lock: try again.
        named_ = false;
        temp_.Close();
        continue;
      }
      if (errno != EEXIST ||
          !RemoveLeftTemp(files_.Calls(), folder_.get(), temp_name_, name_, ShownTemp()))
        break;
    }
    if (errno == 0) errno = EEXIST;
    throw CreateFailure(name_);
  }

  // The owner and group where the system lets us keep them (root, or a group we are in).
  // Gives whether the owner was kept.
  bool CopyOwner(const struct stat& st) {
    if (st.st_uid == ::geteuid() && st.st_gid == ::getegid()) return true;
    if (!files_.Calls().Fails(Call::kChown) && ::fchown(temp_.get(), st.st_uid, st.st_gid) == 0) {
      return true;
    }
    if (errno != EPERM) throw CreateFailure(name_);
    // Not permitted: the group alone may still be ours to keep.
    (void)::fchown(temp_.get(), static_cast<uid_t>(-1), st.st_gid);
    return st.st_uid == ::geteuid();
  }

  // The replaced output's permissions, where its owner stays. A file of another user's that the
  // caller may replace (in a shared folder) becomes the caller's: its permissions were chosen
  // by someone else for someone else's file, so the new one gets no more than the caller's own
  // create gives, nor than the old file or the input had. Changing the owner cleared the set-ID
  // bits; they come back only with the owner.
  mode_t ModeFor(const struct stat& st, bool owner_kept) const {
    if (owner_kept) return st.st_mode & 07777;
    return st.st_mode & 0777 & ~CreationMask() & input_.permission_limit;
  }

  // The process's umask, read without changing it where the system says it.
  static mode_t CreationMask() {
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

  // Every extended attribute that the file system takes, access lists included; the access list
  // of another user's file that becomes the caller's is not carried over.
  void CopyAttributes(bool owner_kept) {
#ifdef __linux__
    ssize_t size = ::flistxattr(out_.get(), nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::flistxattr(out_.get(), names.data(), names.size());
    if (size <= 0) return;
    std::vector<char> value;
    for (const char* attr = names.data(); attr < names.data() + size;
         attr += std::strlen(attr) + 1) {
      if (!owner_kept && std::strcmp(attr, "system.posix_acl_access") == 0) continue;
      const ssize_t length = ::fgetxattr(out_.get(), attr, nullptr, 0);
      if (length < 0) continue;
      value.resize(static_cast<std::size_t>(length));
      if (::fgetxattr(out_.get(), attr, value.data(), value.size()) != length) continue;
      if (files_.Calls().Fails(Call::kXattr) ||
          ::fsetxattr(temp_.get(), attr, value.data(), value.size(), 0) != 0) {
        // Attributes that only the system may set, or that this file system does not take,
        // cannot be kept; anything else is a real failure.
        if (errno != EPERM && errno != ENOTSUP && errno != EACCES) throw CreateFailure(name_);
      }
    }
#else
    (void)owner_kept;
#endif
  }

  NativeFileAccess& files_;
  std::string name_;
  FileIdentity input_;
  Fd folder_;         // the output's folder, in which every name is taken
  std::string base_;  // the output's name in it
  std::string path_;  // the replaced file's path, where links lead elsewhere
  bool exists_ = false;
  Fd out_;  // the existing output, locked
  Fd temp_;
  std::string temp_name_;  // the temporary's name in the folder, once it has one
  bool named_ = false;     // the temporary has its name
  std::unique_ptr<SignalGuard> guard_;
  std::uint64_t written_ = 0;
  std::uint64_t released_ = 0;  // the bytes before it are on disk and out of the cache
  bool write_behind_ = true;    // the system can wait for a range to reach the disk
  std::optional<std::int64_t> replaced_time_;  // the existing output's time of change
  bool trash_ = false;                         // the old content goes to the trash
  std::optional<TrashedFile> trashed_;
};

}  // namespace

std::unique_ptr<OutputFile> NativeFileAccess::CreateOutput(const std::string& name,
                                                           const FileIdentity& input) {
  return std::make_unique<ReplacingOutput>(*this, name, input);
}

}  // namespace linecipher::platform
