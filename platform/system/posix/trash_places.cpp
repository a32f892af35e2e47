// The trashes a file's old content may go to: the home trash, and the trashes at the top of
// another file system that are the user's own, each opened once without following links and
// checked on the open folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/posix/trash_places.hpp"

namespace linecipher::platform::posix::trash {

namespace {

using Call = SystemCalls::Call;

// Opens the folder `name` in `at` without following a link, making it (for the owner alone) when
// it is missing and `make` says so; a folder it made is flushed in its parent. Gives the folder,
// or -1 with the reason.
Fd OpenFolder(SystemCalls& calls, int at, const std::string& name, bool make, MessageText& why) {
  const auto failed = [&why](const char* what) {
    why = MessageText(what) + NativeFileAccess::SystemErrorText(errno);
    return Fd();
  };
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (Injected(calls, Call::kTrashFolder)) return failed("");
  Fd folder(::openat(at, name.c_str(), kFlags));
  if (folder.get() >= 0 || errno != ENOENT || !make) {
    if (folder.get() < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      why = "it is not a folder but a link or a file";
      return Fd();
    }
    if (folder.get() < 0) return failed("");
    return folder;
  }
  if (Injected(calls, Call::kTrashFolder)) return failed("it cannot be made: ");
  if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
    return failed("it cannot be made: ");
  }
  folder.Reset(::openat(at, name.c_str(), kFlags));
  if (folder.get() < 0) return failed("");
  if (!Flush(calls, at)) return failed("it cannot be flushed to disk: ");
  return folder;
}

// Whether the open folder is the user's own, and nobody else's to enter where `private_only`.
bool IsOwn(int folder, bool private_only, MessageText& why) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) {
    why = NativeFileAccess::SystemErrorText(errno);
    return false;
  }
  if (st.st_uid != ::getuid()) {
    why = MessageText("it belongs to ") + posix::UserName(st.st_uid);
    return false;
  }
  if (private_only && (st.st_mode & 077) != 0) {
    why = "other users may use it";
    return false;
  }
  return true;
}

// Opens files/ and info/ of the trash `trash`, making them when missing.
bool OpenParts(SystemCalls& calls, Place& place, int trash, MessageText& why) {
  place.open->files = OpenFolder(calls, trash, "files", true, why);
  if (place.open->files.get() < 0 || !IsOwn(place.open->files.get(), false, why)) return false;
  place.open->info = OpenFolder(calls, trash, "info", true, why);
  return place.open->info.get() >= 0 && IsOwn(place.open->info.get(), false, why);
}

}  // namespace

std::string Absolute(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char* folder = ::getcwd(nullptr, 0);
  std::string path = folder ? std::string(folder) + "/" + name : name;
  std::free(folder);
  return path;
}

bool Injected(SystemCalls& calls, Call call) { return calls.Fails(call); }

bool Flush(SystemCalls& calls, int fd) {
  return !Injected(calls, Call::kTrashFlush) && ::fsync(fd) == 0;
}

// The folder that holds the user's data (XDG_DATA_HOME, else ~/.local/share), or empty.
std::string DataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::string(home) + "/.local/share";
  }
  return {};
}

// The device of `path`, or of its nearest folder that exists.
std::optional<dev_t> NearestDevice(std::string path) {
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_dev;
    if (path == "/" || path.empty()) return std::nullopt;
    path = posix::FolderOf(path);
  }
}

// The home trash, made with the folders above it that are missing (for the owner alone).
bool OpenHomeTrash(SystemCalls& calls, const std::string& data, Place& place, MessageText& why) {
  // The part of the path that exists is opened as it is (a home may be reached through links);
  // what is made below it is made and opened without following any.
  std::string existing = data;
  std::vector<std::string> missing{"Trash"};
  Fd folder;
  for (;;) {
    folder.Reset(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) break;
    if (errno != ENOENT || existing == "/") {
      why = NativeFileAccess::SystemErrorText(errno);
      return false;
    }
    missing.insert(missing.begin(), posix::BaseName(existing));
    existing = posix::FolderOf(existing);
  }
  for (const std::string& name : missing) {
    Fd next = OpenFolder(calls, folder.get(), name, true, why);
    if (next.get() < 0) return false;
    folder = std::move(next);
  }
  return IsOwn(folder.get(), false, why) && OpenParts(calls, place, folder.get(), why);
}

// The top folder of the file system that holds `path`: the last folder up the tree on its device.
std::string TopOf(std::string path, dev_t device) {
  while (path != "/") {
    const std::string parent = posix::FolderOf(path);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) return path;
    path = parent;
  }
  return path;
}

// The trashes at the top of the file system, in the order the trash standard gives them: the
// shared .Trash, when it is a real folder with the sticky bit, holds the user's own UID folder;
// else .Trash-UID, the user's own and nobody else's.
bool OpenTopTrash(SystemCalls& calls, const std::string& top, dev_t device, Place& place,
                  std::vector<Refusal>& refused) {
  const std::string prefix = top == "/" ? top : top + "/";
  const std::string uid = std::to_string(::getuid());
  Fd root(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (root.get() < 0 || ::fstat(root.get(), &st) != 0 || st.st_dev != device) {
    refused.push_back({prefix + ".Trash-" + uid, NativeFileAccess::SystemErrorText(errno)});
    return false;
  }
  MessageText why;
  Fd shared(::openat(root.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (shared.get() >= 0 && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
    Fd own = OpenFolder(calls, shared.get(), uid, true, why);
    if (own.get() >= 0 && IsOwn(own.get(), false, why) && OpenParts(calls, place, own.get(), why)) {
      place.folder = prefix + ".Trash/" + uid;
      place.top = top;
      return true;
    }
    refused.push_back({prefix + ".Trash/" + uid, why});
  }
  const std::string name = ".Trash-" + uid;
  Fd own = OpenFolder(calls, root.get(), name, true, why);
  if (own.get() >= 0 && IsOwn(own.get(), true, why) && OpenParts(calls, place, own.get(), why)) {
    place.folder = prefix + name;
    place.top = top;
    return true;
  }
  refused.push_back({prefix + name, why});
  return false;
}

}  // namespace linecipher::platform::posix::trash
