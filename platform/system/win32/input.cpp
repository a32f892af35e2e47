// The input: a file on disk read in order, or a stream.

#include <windows.h>

#include "platform/system/console.hpp"
#include "platform/system/native_file_access.hpp"
#include "platform/system/win32/win32_files.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace linecipher::platform {

using namespace win32;

namespace {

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
  std::optional<std::int64_t> ModifiedTime() const override {
    FILETIME written{};
    if (::GetFileType(raw_) != FILE_TYPE_DISK || !::GetFileTime(raw_, nullptr, nullptr, &written)) {
      return std::nullopt;
    }
    return UnixNanoseconds(written);
  }

 private:
  Handle handle_;
  HANDLE raw_;
  std::string name_;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
};

}  // namespace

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

std::unique_ptr<InputFile> NativeFileAccess::StandardInput() {
  if (StandardStreamWasClosed(0))
    throw OpenError(FullPath("-"), SystemErrorText(ERROR_INVALID_HANDLE));
  return std::make_unique<Win32Input>(::GetStdHandle(STD_INPUT_HANDLE), "-", false);
}

std::unique_ptr<InputFile> NativeFileAccess::OpenStreamInput(const std::string& name) {
  HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw OpenFailure(name);
  return std::make_unique<Win32Input>(file, name, true);
}

}  // namespace linecipher::platform
