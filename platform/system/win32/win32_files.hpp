#pragma once

// What the parts of the file access on Windows share: handles, names, identities and the
// errors. Only the files in this folder include it.

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/system/error.hpp"
#include "platform/system/file_access.hpp"
#include "platform/system/native_file_access.hpp"

namespace linecipher::platform::win32 {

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

inline std::string FolderOf(const std::string& full_path) {
  const auto slash = full_path.find_last_of("\\/");
  return slash == std::string::npos ? "." : full_path.substr(0, slash);
}

inline FileIdentity IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  return {true, info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

inline FileIdentity IdentityOfName(const std::string& name) {
  // Opened for no access at all, so that neither a reader nor a writer elsewhere is in the way.
  Handle file(::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.valid() ? IdentityOfHandle(file.get()) : FileIdentity{};
}

// A file time (100 ns since 1601) in nanoseconds since 1970.
inline std::int64_t UnixNanoseconds(const FILETIME& time) {
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
}

// A device (NUL, CON, a serial port) or a pipe under a file's name is refused: only files on
// disk are read and replaced.
inline bool IsDiskFile(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

// The error code is taken first: resolving the full path may change it.
inline Error ReadFailure(const std::string& name) {
  const DWORD code = ::GetLastError();
  return ReadError(NativeFileAccess::FullPath(name),
                   NativeFileAccess::SystemErrorText(static_cast<int>(code)));
}

inline Error OpenFailure(const std::string& name) {
  const DWORD code = ::GetLastError();
  return OpenError(NativeFileAccess::FullPath(name),
                   NativeFileAccess::SystemErrorText(static_cast<int>(code)));
}

inline Error CreateFailure(const std::string& name) {
  const DWORD code = ::GetLastError();
  return CreateError(NativeFileAccess::FullPath(name),
                     NativeFileAccess::SystemErrorText(static_cast<int>(code)));
}

inline std::string BaseNameOf(const std::string& full_path) {
  const auto slash = full_path.find_last_of("\\/");
  return slash == std::string::npos ? full_path : full_path.substr(slash + 1);
}

}  // namespace linecipher::platform::win32
