#include "platform/native_file_access.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/cp1251.hpp"

namespace linecipher::platform {

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  int Close() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string CurrentFolder() {
  std::string folder(PATH_MAX, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that a save replaces: the target of a symbolic link, so that the link stays.
std::string ReplacedPath(const std::string& name) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : name;
}

// Removes the temporary file unless the rename has taken it.
class TempFile {
 public:
  explicit TempFile(std::string pattern) : path_(std::move(pattern)) {
    fd_.Reset(::mkstemp(path_.data()));
    if (fd_.get() < 0) path_.clear();
  }
  ~TempFile() {
    fd_.Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  int Close() { return fd_.Close(); }
  void Release() { path_.clear(); }

 private:
  std::string path_;
  Fd fd_;
};

}  // namespace

// The error code is taken first: resolving the full path may change errno.
Error NativeFileAccess::OpenFailure(const std::string& name) {
  const int code = errno;
  return OpenError(FullPath(name), SystemErrorText(code));
}

Error NativeFileAccess::CreateFailure(const std::string& name) {
  const int code = errno;
  return CreateError(FullPath(name), SystemErrorText(code));
}

// File names and system texts are UTF-8 here; messages are code page 1251 like all texts.
std::string NativeFileAccess::SystemErrorText(int code) {
  return CleanSystemText(cp1251::FromUtf8(std::strerror(code)));
}

std::string NativeFileAccess::FullPath(const std::string& name) {
  const std::string full = !name.empty() && name[0] == '/' ? name : CurrentFolder() + "/" + name;
  return cp1251::FromUtf8(full);
}

std::string NativeFileAccess::ReadAll(const std::string& name) {
  Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) throw OpenFailure(name);
  // One byte more than the size seen, so that the read which finds the end needs no growth;
  // reading on to the end also copes with a file that another program is still extending.
  struct stat st {};
  const std::size_t expected =
      ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  std::string data(expected + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t got = ::read(fd.get(), data.data() + used, data.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw OpenFailure(name);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  data.resize(used);
  return data;
}

void NativeFileAccess::Replace(const std::string& name, std::string_view data) {
  // Check the output as a plain create would: it must be writable, and nobody else's.
  bool created = false;
  Fd out(::open(name.c_str(), O_RDWR | O_CLOEXEC));
  if (out.get() < 0 && errno == ENOENT) {
    out.Reset(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    created = out.get() >= 0;
  }
  if (out.get() < 0 || ::flock(out.get(), LOCK_EX | LOCK_NB) != 0) {
    throw CreateFailure(name);
  }
  const std::string target = ReplacedPath(name);
  // A failure after this point removes what this save created and keeps the old content.
  struct Undo {
    bool armed;
    const std::string& path;
    ~Undo() {
      if (armed) ::unlink(path.c_str());
    }
  } undo{created, target};

  struct stat st {};
  if (::fstat(out.get(), &st) != 0) throw CreateFailure(name);

  const std::string folder = FolderOf(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  TempFile temp(folder + "/." + base + ".XXXXXX");
  if (temp.fd() < 0) throw CreateFailure(name);
  if (::fchmod(temp.fd(), st.st_mode & 07777) != 0) throw CreateFailure(name);

  std::size_t done = 0;
  while (done < data.size()) {
    const std::ptrdiff_t wrote = WriteSome(temp.fd(), data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw WriteError();
    done += static_cast<std::size_t>(wrote);
  }
  if (::fsync(temp.fd()) != 0 || temp.Close() != 0) throw WriteError();
  if (::rename(temp.path().c_str(), target.c_str()) != 0) throw CreateFailure(name);
  // The folder is not flushed: after a crash the file holds either the old or the new content,
  // both complete, and flushing it would cost as much again as the data.
  temp.Release();
  undo.armed = false;
}

std::ptrdiff_t NativeFileAccess::WriteSome(NativeFile file, const char* data, std::size_t size) {
  return ::write(static_cast<int>(file), data, size);
}

FileAccess& SystemFiles() {
  static NativeFileAccess files;
  return files;
}

}  // namespace linecipher::platform
