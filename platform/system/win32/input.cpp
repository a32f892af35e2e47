// The input: a file on disk read in order, refused when it ends before its size, or a stream.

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
  Win32Input(NativeFileAccess& files, HANDLE handle, std::string name, bool owned)
      : files_(files),
        handle_(owned ? handle : INVALID_HANDLE_VALUE),
        raw_(handle),
        name_(std::move(name)) {
    LARGE_INTEGER size{};
    disk_ = ::GetFileType(raw_) == FILE_TYPE_DISK;
    if (disk_ && ::GetFileSizeEx(raw_, &size)) {
      // A standard input that a program before this one has read in part starts where that
      // one stopped, as it does for every other reader of the stream.
      LARGE_INTEGER here{};
      const LARGE_INTEGER none{};
      if (::SetFilePointerEx(raw_, none, &here, FILE_CURRENT) && here.QuadPart > 0 &&
          here.QuadPart <= size.QuadPart) {
        start_ = here;
      }
      size_ = static_cast<std::uint64_t>(size.QuadPart - start_.QuadPart);
    }
    identity_ = IdentityOfHandle(raw_);
  }

  std::size_t Read(char* data, std::size_t size) override {
    const auto file = reinterpret_cast<SystemCalls::NativeFile>(raw_);
    const std::ptrdiff_t got = files_.Calls().ReadSome(file, data, size);
    if (got < 0) {
      // A pipe whose writer has gone has simply ended.
      if (::GetLastError() != ERROR_BROKEN_PIPE) throw ReadFailure(name_);
    } else {
      read_ += static_cast<std::uint64_t>(got);
    }
    if (got <= 0 && size > 0) CheckWhole();
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  }

  void Rewind() override {
    if (!files_.Calls().SetFilePointerEx(raw_, start_.QuadPart, nullptr, FILE_BEGIN)) {
      throw ReadFailure(name_);
    }
    read_ = 0;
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
  // Nobody writes the file while it is open (it is shared only for reading), but a file system
  // can end it early (a network one that loses the connection): at the end, the bytes read must
  // be its size. A file of size 0 is exempt, as on other systems.
  void CheckWhole() const {
    if (disk_ && size_ > 0 && read_ != size_) {
      throw OpenError(NativeFileAccess::FullPath(name_), NativeFileAccess::kChangedReason);
    }
  }

  NativeFileAccess& files_;
  Handle handle_;
  HANDLE raw_;
  std::string name_;
  bool disk_ = false;
  LARGE_INTEGER start_{};   // where the input starts in the file
  std::uint64_t size_ = 0;  // its size from there
  std::uint64_t read_ = 0;  // bytes read since its start
  FileIdentity identity_;
};

}  // namespace

std::unique_ptr<InputFile> NativeFileAccess::OpenInput(const std::string& name) {
  // Shared for reading and closed to writers for as long as the input is open.
  HANDLE file =
      Calls().CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw OpenFailure(name);
  if (!IsDiskFile(file)) {
    ::CloseHandle(file);
    throw OpenError(FullPath(name), kNotRegularReason);
  }
  return std::make_unique<Win32Input>(*this, file, name, true);
}

std::unique_ptr<InputFile> NativeFileAccess::StandardInput() {
  if (StandardStreamWasClosed(0))
    throw OpenError(FullPath("-"), SystemErrorText(ERROR_INVALID_HANDLE));
  return std::make_unique<Win32Input>(*this, ::GetStdHandle(STD_INPUT_HANDLE), "-", false);
}

std::unique_ptr<InputFile> NativeFileAccess::OpenStreamInput(const std::string& name) {
  HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw OpenFailure(name);
  return std::make_unique<Win32Input>(*this, file, name, true);
}

}  // namespace linecipher::platform
