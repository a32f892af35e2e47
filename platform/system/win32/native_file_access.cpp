#include "platform/system/native_file_access.hpp"

#include <windows.h>

#include "platform/system/console.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace linecipher::platform {

// In the ANSI code page, which is 1251 on a Russian system.
std::string NativeFileAccess::SystemErrorText(int code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length ? std::string(text, length) : "Error " + std::to_string(code);
  if (text) ::LocalFree(text);
  return CleanSystemText(result);
}

namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  bool Close() {
    const bool ok = !valid() || ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

std::string FolderOf(const std::string& full_path) {
  const auto slash = full_path.find_last_of("\\/");
  return slash == std::string::npos ? "." : full_path.substr(0, slash);
}

FileIdentity IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  return {true, info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

FileIdentity IdentityOfName(const std::string& name) {
  // Opened for no access at all, so that neither a reader nor a writer elsewhere is in the way.
  Handle file(::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.valid() ? IdentityOfHandle(file.get()) : FileIdentity{};
}

// A device (NUL, CON, a serial port) or a pipe under a file's name is refused: only files on
// disk are read and replaced.
bool IsDiskFile(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

// The error code is taken first: resolving the full path may change it.
Error ReadFailure(const std::string& name) {
  const DWORD code = ::GetLastError();
  return ReadError(NativeFileAccess::FullPath(name),
                   NativeFileAccess::SystemErrorText(static_cast<int>(code)));
}

Error OpenFailure(const std::string& name) {
  const DWORD code = ::GetLastError();
  return OpenError(NativeFileAccess::FullPath(name),
                   NativeFileAccess::SystemErrorText(static_cast<int>(code)));
}

Error CreateFailure(const std::string& name) {
  const DWORD code = ::GetLastError();
  return CreateError(NativeFileAccess::FullPath(name),
                     NativeFileAccess::SystemErrorText(static_cast<int>(code)));
}

class Win32Input final : public InputFile {
 public:
  // `name` is what the open error shows; `owned` closes the handle at the end.
  Win32Input(HANDLE handle, std::string name, bool owned)
      : handle_(owned ? handle : INVALID_HANDLE_VALUE), raw_(handle), name_(std::move(name)) {
    LARGE_INTEGER size{};
    if (::GetFileType(raw_) == FILE_TYPE_DISK && ::GetFileSizeEx(raw_, &size)) {
      size_ = static_cast<std::uint64_t>(size.QuadPart);
    }
    identity_ = IdentityOfHandle(raw_);
  }

  std::size_t Read(char* data, std::size_t size) override {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(raw_, data, want, &got, nullptr)) {
      // A pipe whose writer has gone has simply ended.
      if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
      throw ReadFailure(name_);
    }
    return got;
  }

  void Rewind() override {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(raw_, start, nullptr, FILE_BEGIN)) throw ReadFailure(name_);
  }

  std::uint64_t SizeHint() const override { return size_; }
  FileIdentity Identity() const override { return identity_; }

 private:
  Handle handle_;
  HANDLE raw_;
  std::string name_;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
};

std::string BaseNameOf(const std::string& full_path) {
  const auto slash = full_path.find_last_of("\\/");
  return slash == std::string::npos ? full_path : full_path.substr(slash + 1);
}

// A hidden name beside the output `base`, fixed for it and for `suffix`: the next save finds
// and reuses what a killed save left there. A short name made from a hash of the output's
// stands for one that would pass the longest name.
std::string HiddenNameFor(const std::string& base, const char* suffix) {
  std::string name = "." + base + suffix;
  if (name.size() <= MAX_PATH - 12 && name.size() <= 255) return name;
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : base) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char hex[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = "0123456789abcdef"[hash & 15];
  hex[16] = '\0';
  return std::string(".lc") + hex + suffix;
}

// The new content goes to a temporary file in the output's folder under a hidden name fixed
// for the output, shared with nobody while it is written; Commit flushes it and puts it in the
// output's place with ReplaceFile, which keeps the output's attributes and security, the old
// content passing through a hidden backup name until the new one is in place. A save killed
// meanwhile leaves only these hidden names, which the next save of the output takes over and
// removes. Until then an existing output is held open and shared with nobody.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(NativeFileAccess& files, const std::string& name) : files_(files), name_(name) {
    // An existing output is checked as a plain create would: writable, and shared with nobody.
    // A missing one is not created before the new content is complete.
    out_.Reset(::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out_.valid() && ::GetLastError() != ERROR_FILE_NOT_FOUND) throw CreateFailure(name);
    if (out_.valid() && !IsDiskFile(out_.get())) {
      throw CreateError(NativeFileAccess::FullPath(name), NativeFileAccess::kNotRegularReason);
    }
    target_ = NativeFileAccess::FullPath(name);
    if (out_.valid()) attributes_ = ::GetFileAttributesA(target_.c_str());
    const std::string folder = FolderOf(target_) + "\\";
    const std::string base = BaseNameOf(target_);
    kept_ = folder + base + ".lcnew";
    backup_ = folder + HiddenNameFor(base, ".lcold");
    // A backup that a save killed after ReplaceFile left behind, while the output is in place.
    if (out_.valid()) ::DeleteFileA(backup_.c_str());

    // Taken over, when a killed save left it: CREATE_ALWAYS empties it.
    const std::string temp_path = folder + HiddenNameFor(base, ".lcnew");
    temp_.Reset(files.Calls().Fails(SystemCalls::Call::kTempFile)
                    ? INVALID_HANDLE_VALUE
                    : ::CreateFileA(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!temp_.valid()) throw CreateFailure(name);
    temp_path_.path = temp_path;
  }

  void Write(std::string_view data) override {
    files_.Calls().WriteAll(reinterpret_cast<SystemCalls::NativeFile>(temp_.get()), data);
  }

  void Commit() override {
    if (!::FlushFileBuffers(temp_.get()) || !temp_.Close()) {
      throw WriteError(NativeFileAccess::SystemErrorText(NativeFileAccess::LastErrorCode()));
    }
    // The output must be closed to be replaced.
    const bool existed = out_.valid();
    out_.Close();
    using Call = SystemCalls::Call;
    const std::string& temp = temp_path_.path;
    if (existed) {
      const bool replaced = !files_.Calls().Fails(Call::kRename) &&
                            ::ReplaceFileA(target_.c_str(), temp.c_str(), backup_.c_str(),
                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
      if (replaced) {
        ::DeleteFileA(backup_.c_str());
        // The output's own attributes, where ReplaceFile gave it the temporary's.
        if (attributes_ != INVALID_FILE_ATTRIBUTES) {
          ::SetFileAttributesA(target_.c_str(), attributes_);
        }
        temp_path_.path.clear();
        return;
      }
      const DWORD code = ::GetLastError();
      // The old content may be under the backup name now: it goes back to the output's name.
      if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
          ::GetFileAttributesA(target_.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!::MoveFileExA(backup_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
          KeepTemp();  // both contents stay, under the hidden names
        }
        ::SetLastError(code);
        throw CreateFailure(name_);
      }
      // Anything else leaves the output as it was, or gone (another program removed it):
      // then the new content takes its name as for a new output.
      if (::GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(code);
        throw CreateFailure(name_);
      }
    }
    if (files_.Calls().Fails(Call::kLink) ||
        !::MoveFileExA(temp.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD code = ::GetLastError();
      // With the output gone, the temporary is the last copy of anything: it stays.
      if (existed) KeepTemp();
      ::SetLastError(code);
      throw CreateFailure(name_);
    }
    // The new file shows, as a plain create would make it: hidden was only the temporary.
    ::SetFileAttributesA(target_.c_str(), ::GetFileAttributesA(target_.c_str()) &
                                              ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    temp_path_.path.clear();
  }

 private:
  // The new content, which is now the only copy of anything, under a name the user sees
  // beside the output's (or, where that too fails, the temporary's own, no longer hidden).
  void KeepTemp() {
    const std::string& temp = temp_path_.path;
    if (!::MoveFileExA(temp.c_str(), kept_.c_str(), MOVEFILE_WRITE_THROUGH)) {
      ::SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    } else {
      ::SetFileAttributesA(kept_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    temp_path_.path.clear();
  }

  // Deletes a file that a failed save leaves behind.
  struct RemovedFile {
    std::string path;
    ~RemovedFile() {
      if (!path.empty()) ::DeleteFileA(path.c_str());
    }
  };

  NativeFileAccess& files_;
  std::string name_;
  Handle out_;  // the existing output, shared with nobody
  std::string target_;
  DWORD attributes_ = INVALID_FILE_ATTRIBUTES;  // the existing output's
  std::string backup_;
  std::string kept_;  // where the new content stays when it is the last copy
  RemovedFile temp_path_;
  Handle temp_;  // closed first, then the temporary goes
};

// Standard output, a pipe or a device, written as the data comes.
class StreamOutput final : public OutputFile {
 public:
  StreamOutput(NativeFileAccess& files, HANDLE handle, bool owned)
      : files_(files), handle_(owned ? handle : INVALID_HANDLE_VALUE), raw_(handle) {}
  void Write(std::string_view data) override {
    files_.Calls().WriteAll(reinterpret_cast<SystemCalls::NativeFile>(raw_), data);
  }
  void Commit() override {}
  bool ShowsOnlyAtCommit() const override { return false; }

 private:
  NativeFileAccess& files_;
  Handle handle_;
  HANDLE raw_;
};

}  // namespace

std::string NativeFileAccess::FullPath(const std::string& name) {
  std::string full(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return name;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

std::unique_ptr<InputFile> NativeFileAccess::OpenInput(const std::string& name) {
  // Shared for reading and closed to writers for as long as the input is open.
  HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw OpenFailure(name);
  if (!IsDiskFile(file)) {
    ::CloseHandle(file);
    throw OpenError(FullPath(name), kNotRegularReason);
  }
  return std::make_unique<Win32Input>(file, name, true);
}

std::unique_ptr<OutputFile> NativeFileAccess::CreateOutput(const std::string& name,
                                                           const FileIdentity& input) {
  if (IdentityOfName(name).SameFileAs(input)) throw CreateError(FullPath(name), kSameFileReason);
  return std::make_unique<ReplacingOutput>(*this, name);
}

std::unique_ptr<InputFile> NativeFileAccess::StandardInput() {
  if (StandardStreamWasClosed(0))
    throw OpenError(FullPath("-"), SystemErrorText(ERROR_INVALID_HANDLE));
  return std::make_unique<Win32Input>(::GetStdHandle(STD_INPUT_HANDLE), "-", false);
}

std::unique_ptr<OutputFile> NativeFileAccess::StandardOutput(const std::string& shown_name,
                                                             const FileIdentity& input) {
  if (StandardStreamWasClosed(1))
    throw CreateError(shown_name, SystemErrorText(ERROR_INVALID_HANDLE));
  if (IdentityOfHandle(::GetStdHandle(STD_OUTPUT_HANDLE)).SameFileAs(input)) {
    throw CreateError(shown_name, kSameFileReason);
  }
  return std::make_unique<StreamOutput>(*this, ::GetStdHandle(STD_OUTPUT_HANDLE), false);
}

bool NativeFileAccess::IsStream(const std::string& name) {
  Handle file(::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
  return file.valid() && !IsDiskFile(file.get());
}

std::unique_ptr<InputFile> NativeFileAccess::OpenStreamInput(const std::string& name) {
  HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw OpenFailure(name);
  return std::make_unique<Win32Input>(file, name, true);
}

std::unique_ptr<OutputFile> NativeFileAccess::OpenStreamOutput(const std::string& name,
                                                               const FileIdentity&) {
  HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw CreateFailure(name);
  return std::make_unique<StreamOutput>(*this, file, true);
}

int NativeFileAccess::LastErrorCode() { return static_cast<int>(::GetLastError()); }

std::ptrdiff_t SystemCalls::WriteSome(NativeFile file, const char* data, std::size_t size) {
  DWORD wrote = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::WriteFile(reinterpret_cast<HANDLE>(file), data, chunk, &wrote, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(wrote);
}

std::ptrdiff_t SystemCalls::ReadSome(NativeFile file, char* data, std::size_t size) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(file), data, chunk, &got, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

FileAccess& SystemFiles() {
  static NativeFileAccess files;
  return files;
}

}  // namespace linecipher::platform
