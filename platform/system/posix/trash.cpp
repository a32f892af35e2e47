// The freedesktop.org trash: a hard link in Trash/files and its description in Trash/info.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/system/error.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/trash.hpp"

namespace linecipher::platform {

namespace {

Error TrashError(const std::string& name, int code) {
  return Error(MessageText("Cannot put file \"") + NativeFileAccess::FullPathText(name) +
               "\" in the trash. " + NativeFileAccess::SystemErrorText(code));
}

std::string Absolute(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char* folder = ::getcwd(nullptr, 0);
  std::string path = folder ? std::string(folder) + "/" + name : name;
  std::free(folder);
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The top of the file system that holds `path`: the last folder up the tree on its device.
std::string TopOf(std::string path, dev_t device) {
  while (path != "/") {
    const std::string parent = FolderOf(path);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) return path;
    path = parent;
  }
  return path;
}

using Call = SystemCalls::Call;

bool MakeFolder(SystemCalls* calls, const std::string& path) {
  if (calls && calls->Fails(Call::kTrash)) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The trash of the file system's top folder `top`: the administrator's shared .Trash, when it
// is a real folder with the sticky bit, holds one of the user's own; else .Trash-UID.
std::string TopTrash(const std::string& top, SystemCalls* calls) {
  const std::string prefix = top.size() > 1 ? top + "/" : top;
  const std::string uid = std::to_string(::getuid());
  struct stat shared {};
  if (::lstat((prefix + ".Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX) != 0) {
    std::string own = prefix + ".Trash/" + uid;
    struct stat st {};
    if (MakeFolder(calls, own) && ::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid()) {
      return own;
    }
  }
  return prefix + ".Trash-" + uid;
}

// The folder Trash of the home trash, or the file system's own; made when missing.
std::string TrashFor(const std::string& path, dev_t device, SystemCalls* calls) {
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    data = std::string(home) + "/.local/share";
  }
  if (!data.empty()) {
    struct stat st {};
    if (::stat(data.c_str(), &st) == 0 && st.st_dev == device) return data + "/Trash";
  }
  return TopTrash(TopOf(path, device), calls);
}

// Flushes the folder `path` to disk.
bool SyncFolder(SystemCalls* calls, const std::string& path) {
  if (calls && calls->Fails(Call::kTrash)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int code = errno;
  ::close(fd);
  errno = code;
  return synced;
}

// Links the file open as `fd` (or, where it is -1 or the system has no /proc, the file `path`)
// to `file`.
bool LinkTo(SystemCalls* calls, int fd, const std::string& path, const std::string& file) {
  if (calls && calls->Fails(Call::kTrash)) return false;
  if (fd >= 0) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != ENOENT || ::access(proc.c_str(), F_OK) == 0) return false;
  }
  return ::link(path.c_str(), file.c_str()) == 0;
}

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

// Writes the description `text` to the new file `fd` and closes it; flushed when asked.
bool WriteInfo(SystemCalls* calls, int fd, const std::string& text) {
  const auto fails = [calls] { return calls && calls->Fails(Call::kTrash); };
  bool done =
      !fails() && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (done && calls) done = !fails() && ::fsync(fd) == 0;
  int code = done ? 0 : (errno != 0 ? errno : EIO);
  if (done && fails()) {
    done = false;
    code = errno;
  }
  if (::close(fd) != 0 && done) {
    done = false;
    code = errno;
  }
  errno = code;
  return done;
}

// The common work: with `calls`, every call may fail through them and the entry is flushed.
TrashedFile PutInTrash(const std::string& name, int fd, SystemCalls* calls) {
  const std::string path = Absolute(name);
  struct stat st {};
  if ((fd >= 0 ? ::fstat(fd, &st) : ::lstat(path.c_str(), &st)) != 0) throw TrashError(name, errno);
  const std::string trash = TrashFor(path, st.st_dev, calls);
  if (!MakeFolder(calls, FolderOf(trash)) || !MakeFolder(calls, trash) ||
      !MakeFolder(calls, trash + "/files") || !MakeFolder(calls, trash + "/info")) {
    throw TrashError(name, errno);
  }
  char date[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string text = "[Trash Info]\nPath=" + Escaped(path) + "\nDeletionDate=" + date + "\n";
  const std::string base = path.substr(path.find_last_of('/') + 1);
  for (int n = 1; n < 10000; ++n) {
    const std::string entry = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info = trash + "/info/" + entry + ".trashinfo";
    // The description is made first, exclusively: it reserves the name.
    const int info_fd =
        calls && calls->Fails(Call::kTrash)
            ? -1
            : ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (info_fd < 0) {
      if (errno == EEXIST) continue;
      throw TrashError(name, errno);
    }
    if (!WriteInfo(calls, info_fd, text)) {
      const int code = errno;
      ::unlink(info.c_str());
      throw TrashError(name, code);
    }
    const std::string file = trash + "/files/" + entry;
    if (!LinkTo(calls, fd, path, file)) {
      const int code = errno;
      ::unlink(info.c_str());
      if (code == EEXIST) continue;
      throw TrashError(name, code);
    }
    // Both names must be on disk before the old content loses its own.
    if (calls && (!SyncFolder(calls, trash + "/info") || !SyncFolder(calls, trash + "/files"))) {
      const int code = errno;
      RemoveFromTrash({file, info});
      throw TrashError(name, code);
    }
    return {file, info};
  }
  throw TrashError(name, EEXIST);
}

}  // namespace

TrashedFile LinkIntoTrash(const std::string& name) { return PutInTrash(name, -1, nullptr); }

TrashedFile LinkIntoTrash(const std::string& name, int fd, SystemCalls& calls) {
  return PutInTrash(name, fd, &calls);
}

void RemoveFromTrash(const TrashedFile& trashed) {
  ::unlink(trashed.file.c_str());
  ::unlink(trashed.info.c_str());
}

}  // namespace linecipher::platform
