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
#include <optional>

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
  void Release() { fd_ = -1; }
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

FileIdentity IdentityOf(const struct stat& st) {
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileIdentity IdentityOfFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

FileIdentity IdentityOfName(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

// The error code is taken first: resolving the full path may change errno.
Error OpenFailure(const std::string& name) {
  const int code = errno;
  return OpenError(NativeFileAccess::FullPath(name), NativeFileAccess::SystemErrorText(code));
}

Error CreateFailure(const std::string& name) {
  const int code = errno;
  return CreateError(NativeFileAccess::FullPath(name), NativeFileAccess::SystemErrorText(code));
}

class PosixInput final : public InputFile {
 public:
  // `name` is what the open error shows; `owned` closes the descriptor at the end.
  PosixInput(int fd, std::string name, bool owned)
      : fd_(owned ? fd : -1), raw_(fd), name_(std::move(name)) {
    struct stat st {};
    if (::fstat(raw_, &st) == 0) {
      identity_ = IdentityOf(st);
      if (S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
    }
  }

  std::size_t Read(char* data, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(raw_, data, std::min<std::size_t>(size, SSIZE_MAX));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw OpenFailure(name_);
    }
  }

  void Rewind() override {
    if (::lseek(raw_, 0, SEEK_SET) != 0) throw OpenFailure(name_);
  }

  std::uint64_t SizeHint() const override { return size_; }
  FileIdentity Identity() const override { return identity_; }

 private:
  Fd fd_;
  int raw_;
  std::string name_;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
};

// The new content goes to a temporary file beside the one it replaces; Commit flushes it and
// renames it over the output. Until then the output is held open and locked, so that no other
// program of ours writes it meanwhile.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(NativeFileAccess& files, const std::string& name) : files_(files), name_(name) {
    // Check the output as a plain create would: it must be writable, and nobody else's.
    out_.Reset(::open(name.c_str(), O_RDWR | O_CLOEXEC));
    if (out_.get() < 0 && errno == ENOENT) {
      out_.Reset(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (out_.get() >= 0) created_.path = name;
    }
    if (out_.get() < 0 || ::flock(out_.get(), LOCK_EX | LOCK_NB) != 0) throw CreateFailure(name);
    target_ = ReplacedPath(name);
    struct stat st {};
    if (::fstat(out_.get(), &st) != 0) throw CreateFailure(name);

    const std::size_t slash = target_.rfind('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    temp_.emplace(FolderOf(target_) + "/." + base + ".XXXXXX");
    if (temp_->fd() < 0 || ::fchmod(temp_->fd(), st.st_mode & 07777) != 0) {
      throw CreateFailure(name);
    }
  }

  void Write(std::string_view data) override {
    files_.WriteAll(temp_->fd(), data);
#ifdef __linux__
    // Start writing the block back now, so that the flush at the end finds little left.
    ::sync_file_range(temp_->fd(), static_cast<off_t>(written_), static_cast<off_t>(data.size()),
                      SYNC_FILE_RANGE_WRITE);
#endif
    written_ += data.size();
  }

  void Commit() override {
    if (::fsync(temp_->fd()) != 0 || temp_->Close() != 0) throw WriteError();
    if (::rename(temp_->path().c_str(), target_.c_str()) != 0) throw CreateFailure(name_);
    // The folder is not flushed: after a crash the file holds either the old or the new
    // content, both complete.
    temp_->Release();
    created_.path.clear();
  }

 private:
  // A file that only this save created is not left behind empty when the save fails.
  struct CreatedFile {
    std::string path;
    ~CreatedFile() {
      if (!path.empty()) ::unlink(path.c_str());
    }
  };

  NativeFileAccess& files_;
  std::string name_;
  Fd out_;
  CreatedFile created_;
  std::string target_;
  std::optional<TempFile> temp_;  // goes first, then the created file, then the lock
  std::uint64_t written_ = 0;
};

// Standard output, written as the data comes.
class StreamOutput final : public OutputFile {
 public:
  explicit StreamOutput(NativeFileAccess& files) : files_(files) {}
  void Write(std::string_view data) override { files_.WriteAll(STDOUT_FILENO, data); }
  void Commit() override {}

 private:
  NativeFileAccess& files_;
};

}  // namespace

// File names and system texts are UTF-8 here; messages are code page 1251 like all texts.
std::string NativeFileAccess::SystemErrorText(int code) {
  return CleanSystemText(cp1251::FromUtf8(std::strerror(code)));
}

std::string NativeFileAccess::FullPath(const std::string& name) {
  const std::string full = !name.empty() && name[0] == '/' ? name : CurrentFolder() + "/" + name;
  return cp1251::FromUtf8(full);
}

std::unique_ptr<InputFile> NativeFileAccess::OpenInput(const std::string& name) {
  Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  // The shared lock is held for as long as the input is open.
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) throw OpenFailure(name);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  auto input = std::make_unique<PosixInput>(fd.get(), name, true);
  fd.Release();
  return input;
}

std::unique_ptr<OutputFile> NativeFileAccess::CreateOutput(const std::string& name,
                                                           const FileIdentity& input) {
  if (IdentityOfName(name).SameFileAs(input)) throw CreateError(FullPath(name), kSameFileReason);
  return std::make_unique<ReplacingOutput>(*this, name);
}

std::unique_ptr<InputFile> NativeFileAccess::StandardInput() {
  return std::make_unique<PosixInput>(STDIN_FILENO, "-", false);
}

std::unique_ptr<OutputFile> NativeFileAccess::StandardOutput(const std::string& shown_name,
                                                             const FileIdentity& input) {
  if (IdentityOfFd(STDOUT_FILENO).SameFileAs(input)) throw CreateError(shown_name, kSameFileReason);
  return std::make_unique<StreamOutput>(*this);
}

std::ptrdiff_t NativeFileAccess::WriteSome(NativeFile file, const char* data, std::size_t size) {
  return ::write(static_cast<int>(file), data, std::min<std::size_t>(size, SSIZE_MAX));
}

FileAccess& SystemFiles() {
  static NativeFileAccess files;
  return files;
}

}  // namespace linecipher::platform
