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
  return Error("Cannot put file \"" + NativeFileAccess::FullPath(name) + "\" in the trash. " +
               NativeFileAccess::SystemErrorText(code));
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

bool MakeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The folder Trash of the home trash, or the file system's .Trash-UID; made when missing.
std::string TrashFor(const std::string& path, dev_t device) {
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
  std::string top = TopOf(path, device);
  if (top.size() > 1) top += '/';
  return top + ".Trash-" + std::to_string(::getuid());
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

}  // namespace

TrashedFile LinkIntoTrash(const std::string& name) {
  const std::string path = Absolute(name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw TrashError(name, errno);
  const std::string trash = TrashFor(path, st.st_dev);
  if (!MakeFolder(FolderOf(trash)) || !MakeFolder(trash) || !MakeFolder(trash + "/files") ||
      !MakeFolder(trash + "/info")) {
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
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw TrashError(name, errno);
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int write_error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      ::unlink(info.c_str());
      throw TrashError(name, written ? EIO : write_error);
    }
    const std::string file = trash + "/files/" + entry;
    if (::link(path.c_str(), file.c_str()) != 0) {
      const int code = errno;
      ::unlink(info.c_str());
      if (code == EEXIST) continue;
      throw TrashError(name, code);
    }
    return {file, info};
  }
  throw TrashError(name, EEXIST);
}

}  // namespace linecipher::platform
