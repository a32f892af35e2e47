/*
 * Windows side of the file layer: system error text and full paths for messages, and SystemCalls
 * wrappers that each first ask Fails whether a test wants that call to fail, returning the same
 * failure value as the real call would. ReadSome and WriteSome move at most 1u << 30 bytes per
 * call, so callers loop for the rest.
 */
#include "platform/system/native_file_access.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

namespace linecipher::platform {

// In the ANSI code page, which is 1251 on a Russian system.
std::string NativeFileAccess::SystemErrorText(int code) {
  char* text = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER stores the address of a system-allocated buffer in `text`,
  // which is why it is freed with LocalFree below.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // A code with no system text gives length 0, and so a message such as "Error 12345".
  std::string result = length ? std::string(text, length) : "Error " + std::to_string(code);
  if (text) ::LocalFree(text);
  return CleanSystemText(result);
}

MessageText NativeFileAccess::FullPathText(const std::string& name) {
  std::string full(MAX_PATH, '\0');
  for (;;) {
    // When the buffer is too small, GetFullPathNameA returns the size needed including the
    // terminator; on success it returns the length without it. A 300-character path first gets 301
    // (not below 260), the buffer grows to 301, then gets 300 and is trimmed to it.
    const DWORD length =
        ::GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // Zero is a failure: the name is shown as given.
    if (length == 0) return MessageText::Name(name);
    if (length < full.size()) {
      full.resize(length);
      return MessageText::Name(full);
    }
    full.resize(length);
  }
}

int NativeFileAccess::LastErrorCode() { return static_cast<int>(::GetLastError()); }

std::ptrdiff_t SystemCalls::WriteSome(NativeFile file, const char* data, std::size_t size) {
  if (Fails(Call::kWrite)) return -1;
  DWORD wrote = 0;
  // The cap keeps the DWORD cast from wrapping for sizes of 4 GiB or more; the caller sees a short
  // count and calls again.
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::WriteFile(reinterpret_cast<HANDLE>(file), data, chunk, &wrote, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(wrote);
}

std::ptrdiff_t SystemCalls::ReadSome(NativeFile file, char* data, std::size_t size) {
  if (Fails(Call::kRead)) return -1;
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(file), data, chunk, &got, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

void* SystemCalls::CreateFileA(const char* name, unsigned long access, unsigned long share,
                               void* security, unsigned long disposition, unsigned long flags,
                               void* model) {
  if (Fails(Call::kOpen)) return INVALID_HANDLE_VALUE;
  return ::CreateFileA(name, access, share, static_cast<SECURITY_ATTRIBUTES*>(security),
                       disposition, flags, model);
}

int SystemCalls::SetFilePointerEx(void* file, std::int64_t to, std::int64_t* at,
                                  unsigned long method) {
  if (Fails(Call::kSeek)) return FALSE;
  LARGE_INTEGER distance{};
  distance.QuadPart = to;
  LARGE_INTEGER reached{};
  if (!::SetFilePointerEx(file, distance, &reached, method)) return FALSE;
  if (at) *at = reached.QuadPart;
  return TRUE;
}

int SystemCalls::FlushFileBuffers(void* file) {
  return Fails(Call::kSync) ? FALSE : ::FlushFileBuffers(file);
}

int SystemCalls::MoveFileExA(const char* from, const char* to, unsigned long flags) {
  return Fails(Call::kLink) ? FALSE : ::MoveFileExA(from, to, flags);
}

int SystemCalls::ReplaceFileA(const char* replaced, const char* replacement, const char* backup,
                              unsigned long flags, void* exclude, void* reserved) {
  if (Fails(Call::kRename)) return FALSE;
  return ::ReplaceFileA(replaced, replacement, backup, flags, exclude, reserved);
}

FileAccess& SystemFiles() {
  // A function-local static is built once, on the first call, and every caller shares it.
  static NativeFileAccess files;
  return files;
}

}  // namespace linecipher::platform
