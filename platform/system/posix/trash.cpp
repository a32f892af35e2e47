// The freedesktop.org trash: the old content in Trash/files and its description in Trash/info,
// only ever in a trash of the user's own, opened once and used through its open folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/error.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/posix/posix_files.hpp"
#include "platform/system/posix/trash_places.hpp"
#include "platform/system/trash.hpp"

namespace linecipher::platform {

using posix::Fd;
using namespace posix::trash;

namespace {

using Call = SystemCalls::Call;

// The name under which an entry's file and description wait until the save is done: it tells
// whose old content it is (the device, the file and its time of change), so that the next save
// into the same trash can finish or remove one that a killed save left.
constexpr const char kStagedPrefix[] = ".linecipher-";
constexpr const char kInfoSuffix[] = ".trashinfo";

// The path as a .trashinfo gives it: every byte but the unreserved ones and '/' as %XX.
std::string Escaped(const std::string& path) {
  std::string out;
  for (const unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Description(const std::string& path, const std::string& top) {
  std::string shown = path;
  if (!top.empty()) shown = path.substr(top == "/" ? 1 : top.size() + 1);
  char date[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + Escaped(shown) + "\nDeletionDate=" + date + "\n";
}

// The staged name for the file `st`: its device, number and time of change.
std::string StagedName(const struct stat& st) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%jx-%jx-%jx.%jx", kStagedPrefix,
                static_cast<std::uintmax_t>(st.st_dev), static_cast<std::uintmax_t>(st.st_ino),
                static_cast<std::uintmax_t>(st.st_mtim.tv_sec) * 1'000'000'000u +
                    static_cast<std::uintmax_t>(st.st_mtim.tv_nsec),
                static_cast<std::uintmax_t>(::getpid()));
  return name;
}

// Renames `from` to `to` in `folder` unless `to` exists.
bool RenameNew(int folder, const std::string& from, const std::string& to) {
  struct stat st {};
  if (::fstatat(folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

// Gives a staged entry its final names, the first free of NAME, NAME.2, ...: the file first, so
// that a description is never listed without its file.
bool Promote(TrashFolders& folders, const std::string& staged, const std::string& base,
             std::string& entry) {
  const int files = folders.files.get();
  const int info = folders.info.get();
  const std::string staged_info = staged + kInfoSuffix;
  for (int n = 1; n < 10000; ++n) {
    entry = n == 1 ? base : base + "." + std::to_string(n);
    struct stat st {};
    if (::fstatat(info, (entry + kInfoSuffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (!RenameNew(files, staged, entry)) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (!RenameNew(info, staged_info, entry + kInfoSuffix)) {
      const int code = errno;
      (void)::renameat(files, entry.c_str(), files, staged.c_str());
      if (code == EEXIST) continue;
      return false;
    }
    (void)::fsync(files);
    (void)::fsync(info);
    return true;
  }
  return false;
}

std::string PathIn(const std::string& description) {
  const std::size_t at = description.find("\nPath=");
  if (at == std::string::npos) return {};
  const std::size_t end = description.find('\n', at + 6);
  return Unescaped(description.substr(at + 6, end == std::string::npos ? end : end - at - 6));
}

// What a killed save left in this trash: an entry whose file still has its old content under
// its own name is removed (the save never replaced it); any other is finished, since the trash
// now holds the only copy of that old content.
void Recover(TrashFolders& folders, const std::string& top) {
  const int dup = ::dup(folders.info.get());
  if (dup < 0) return;
  DIR* listing = ::fdopendir(dup);
  if (!listing) {
    ::close(dup);
    return;
  }
  std::vector<std::string> staged;
  while (const dirent* item = ::readdir(listing)) {
    const std::string name = item->d_name;
    const std::size_t suffix = std::strlen(kInfoSuffix);
    if (name.rfind(kStagedPrefix, 0) == 0 && name.size() > suffix &&
        name.compare(name.size() - suffix, suffix, kInfoSuffix) == 0) {
      staged.push_back(name.substr(0, name.size() - suffix));
    }
  }
  ::closedir(listing);
  for (const std::string& name : staged) {
    std::string description;
    Fd in(::openat(folders.info.get(), (name + kInfoSuffix).c_str(),
                   O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A save under way holds its entry locked.
    if (in.get() < 0 || ::flock(in.get(), LOCK_EX | LOCK_NB) != 0) continue;
    char buffer[4096];
    const ssize_t got = in.get() >= 0 ? ::read(in.get(), buffer, sizeof buffer) : -1;
    if (got > 0) description.assign(buffer, static_cast<std::size_t>(got));
    std::string path = PathIn(description);
    if (!top.empty() && !path.empty() && path[0] != '/')
      path = (top == "/" ? "/" : top + "/") + path;
    struct stat entry {
    }, original{};
    const bool has_file =
        ::fstatat(folders.files.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    const bool unchanged = !path.empty() && ::lstat(path.c_str(), &original) == 0 &&
                           StagedName(original).rfind(name.substr(0, name.rfind('.') + 1), 0) == 0;
    std::string final_name;
    if (!has_file || unchanged || path.empty() ||
        !Promote(folders, name, posix::BaseName(path), final_name)) {
      if (has_file && !unchanged && !path.empty()) continue;  // kept for a later try
      ::unlinkat(folders.files.get(), name.c_str(), 0);
      ::unlinkat(folders.info.get(), (name + kInfoSuffix).c_str(), 0);
    }
  }
}

// Writes the description `text` under the staged name, flushed, and keeps it open and locked in
// `folders` while the entry is staged, so that no other save takes it for one a killed save left.
bool WriteStagedInfo(SystemCalls& calls, TrashFolders& folders, const std::string& name,
                     const std::string& text) {
  const int info = folders.info.get();
  if (Injected(calls, Call::kTrashInfo)) return false;
  Fd out(::openat(info, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  errno = 0;
  bool done = ::flock(out.get(), LOCK_EX | LOCK_NB) == 0 && !Injected(calls, Call::kTrashInfo) &&
              ::write(out.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!done && errno == 0) errno = ENOSPC;
  done = done && Flush(calls, out.get());
  if (!done) {
    const int code = errno;
    ::unlinkat(info, name.c_str(), 0);
    errno = code;
    return false;
  }
  folders.staged_info = std::move(out);
  return true;
}

bool IsNoLinkError(int code) {
  return code == EPERM || code == EOPNOTSUPP || code == ENOSYS || code == EMLINK || code == EXDEV;
}

// A flushed copy of the open file `from` under `name` in `folder`.
bool CopyTo(SystemCalls& calls, int from, int folder, const std::string& name) {
  Fd out(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  std::vector<char> buffer(std::size_t{1} << 20);
  bool done = true;
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      done = got == 0;
      break;
    }
    try {
      calls.WriteAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    } catch (const Error&) {
      done = false;
      break;
    }
    at += got;
  }
  done = done && Flush(calls, out.get()) && out.Close() == 0;
  if (!done) {
    const int code = errno != 0 ? errno : EIO;
    ::unlinkat(folder, name.c_str(), 0);
    errno = code;
  }
  return done;
}

// Puts the old content under the staged name in files/: a link where the file system has them, a
// move of the file itself where it has none, a copy into a trash on another file system.
bool StageFile(SystemCalls& calls, const ReplacedContent& old, const Place& place,
               const std::string& name, TrashedFile::How& how) {
  const int files = place.open->files.get();
  const auto fd = static_cast<int>(old.file);
  if (Injected(calls, Call::kTrashLink)) return false;
  if (place.copy) {
    how = TrashedFile::How::kCopied;
    return CopyTo(calls, fd, files, name);
  }
  how = TrashedFile::How::kLinked;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), files, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == ENOENT && ::access(proc.c_str(), F_OK) != 0 &&
      ::linkat(static_cast<int>(old.folder), old.base.c_str(), files, name.c_str(), 0) == 0) {
    // Without /proc, by its name: only while the name is still the open file's.
    if (posix::IsNamed(fd, files, name)) return true;
    ::unlinkat(files, name.c_str(), 0);
    errno = EAGAIN;
    return false;
  }
  if (!IsNoLinkError(errno)) return false;
  // No links here: the file itself goes, as late as can be, right before the new content takes
  // its name; only while its name is still the open file's.
  how = TrashedFile::How::kMoved;
  const auto folder = static_cast<int>(old.folder);
  if (!posix::IsNamed(fd, folder, old.base)) {
    errno = EAGAIN;
    return false;
  }
  return ::renameat(folder, old.base.c_str(), files, name.c_str()) == 0;
}

// Takes a staged entry out again: a moved file back under its name.
void Unstage(const TrashFolders& folders, const std::string& name, TrashedFile::How how,
             const ReplacedContent& old) {
  if (how == TrashedFile::How::kMoved) {
    (void)::renameat(folders.files.get(), name.c_str(), static_cast<int>(old.folder),
                     old.base.c_str());
  } else {
    ::unlinkat(folders.files.get(), name.c_str(), 0);
  }
  ::unlinkat(folders.info.get(), (name + kInfoSuffix).c_str(), 0);
}

// Puts the entry in the trash `place`, or says why it could not.
std::optional<TrashedFile> PutIn(SystemCalls& calls, const ReplacedContent& old,
                                 const struct stat& st, Place& place, MessageText& why) {
  Recover(*place.open, place.top);
  TrashedFile trashed;
  trashed.trash = place.folder;
  trashed.folders = place.open;
  trashed.staged = StagedName(st);
  trashed.file = place.folder + "/files/" + trashed.staged;
  trashed.info = place.folder + "/info/" + trashed.staged + kInfoSuffix;
  const std::string text = Description(old.path, place.top);
  const int info = place.open->info.get();
  const int files = place.open->files.get();
  const auto failed = [&why]() -> std::optional<TrashedFile> {
    why = NativeFileAccess::SystemErrorText(errno != 0 ? errno : EIO);
    return std::nullopt;
  };
  // The description first: a file in files/ always has one.
  if (!WriteStagedInfo(calls, *place.open, trashed.staged + kInfoSuffix, text)) return failed();
  if (!StageFile(calls, old, place, trashed.staged, trashed.how)) {
    const int code = errno;
    ::unlinkat(info, (trashed.staged + kInfoSuffix).c_str(), 0);
    errno = code;
    return failed();
  }
  // Both names on disk before the old content loses its own.
  if (!Flush(calls, files) || !Flush(calls, info)) {
    const int code = errno;
    Unstage(*place.open, trashed.staged, trashed.how, old);
    errno = code;
    return failed();
  }
  return trashed;
}

Error NoTrashError(const std::string& path, const std::vector<Refusal>& refused) {
  MessageText text =
      MessageText("Cannot put file \"") + NativeFileAccess::FullPathText(path) + "\" in the trash";
  const char* separator = ": ";
  for (const Refusal& refusal : refused) {
    text += MessageText(separator) + "\"" + MessageText::Name(refusal.folder) +
            "\" cannot be used: " + refusal.reason;
    separator = "; ";
  }
  return Error(Error::Kind::kNoTrash, text);
}

}  // namespace

TrashedFile PutInTrash(const ReplacedContent& old, SystemCalls& calls) {
  const std::string path = Absolute(old.path);
  struct stat st {};
  if (::fstat(static_cast<int>(old.file), &st) != 0) {
    throw Error(MessageText("Cannot put file \"") + NativeFileAccess::FullPathText(path) +
                "\" in the trash. " + NativeFileAccess::SystemErrorText(errno));
  }
  ReplacedContent named = old;
  named.path = path;
  std::vector<Refusal> refused;
  MessageText why;
  const std::string data = DataFolder();
  const std::optional<dev_t> found = data.empty() ? std::nullopt : NearestDevice(data);
  const bool has_home = found.has_value();
  const dev_t home_device = found.value_or(0);
  // The home trash is the trash of every file on its file system; a file elsewhere goes to its
  // own file system's trash, or else, copied, to the home trash.
  if (!has_home || home_device != st.st_dev) {
    Place top;
    if (OpenTopTrash(calls, TopOf(path, st.st_dev), st.st_dev, top, refused)) {
      if (auto trashed = PutIn(calls, named, st, top, why)) return *trashed;
      refused.push_back({top.folder, why});
    }
  }
  if (has_home) {
    Place place;
    place.folder = data + "/Trash";
    place.copy = home_device != st.st_dev;
    if (OpenHomeTrash(calls, data, place, why)) {
      if (auto trashed = PutIn(calls, named, st, place, why)) return *trashed;
    }
    refused.push_back({place.folder, why});
  }
  throw NoTrashError(path, refused);
}

void FinishTrash(TrashedFile& trashed, const ReplacedContent& old) {
  if (!trashed.folders || trashed.staged.empty()) return;
  std::string entry;
  const bool promoted = Promote(*trashed.folders, trashed.staged, posix::BaseName(old.path), entry);
  trashed.folders->staged_info.Close();
  if (!promoted) return;
  trashed.file = trashed.trash + "/files/" + entry;
  trashed.info = trashed.trash + "/info/" + entry + kInfoSuffix;
  trashed.staged.clear();
}

void TakeOutOfTrash(const TrashedFile& trashed, const ReplacedContent& old) {
  if (!trashed.folders || trashed.staged.empty()) return;
  Unstage(*trashed.folders, trashed.staged, trashed.how, old);
  trashed.folders->staged_info.Close();
  (void)::fsync(trashed.folders->files.get());
  (void)::fsync(trashed.folders->info.get());
  (void)::fsync(static_cast<int>(old.folder));
}

}  // namespace linecipher::platform
