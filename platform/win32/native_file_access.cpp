/*
 * Implements file access on Win32 through the ANSI-path calls. ReadAll reads a whole file into a
 * string. Replace writes new content to a temporary file in the target's folder and then swaps it
 * in. Failures become open or create errors that carry the full path and the system's message
 * text. A scoped Handle closes each handle on every exit path. While the temporary is written,
 * Replace holds the output open with no sharing, and it deletes an output it created itself if the
 * swap never completes.
 */
#include "platform/native_file_access.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

namespace linecipher::platform {

namespace {}  // namespace

// In the ANSI code page, which is 1251 on a Russian system.
std::string NativeFileAccess::SystemErrorText(int code) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a LocalAlloc'd pointer into text, which is
  // why the address of the pointer is passed as the buffer; language 0 lets the system choose.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // When the system has no text for the code, the result is the number alone, for example "Error
  // 5".
  std::string result = length ? std::string(text, length) : "Error " + std::to_string(code);
  if (text) ::LocalFree(text);
  return CleanSystemText(result);
}

namespace {

// Owns one handle, with INVALID_HANDLE_VALUE meaning none; Close counts "nothing to close" as
// success and always resets, so the destructor never closes the same handle twice.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    const bool ok = !valid() || ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

// For "C:\dir\out.txt" this gives "C:\dir"; a name with no separator gives ".", so the temporary
// goes into the current folder.
std::string FolderOf(const std::string& full_path) {
  const auto slash = full_path.find_last_of("\\/");
  return slash == std::string::npos ? "." : full_path.substr(0, slash);
}

}  // namespace

Error NativeFileAccess::OpenFailure(const std::string& name) {
  // The error code is read before FullPath runs, because its system call could overwrite the
  // thread's last error.
  const DWORD code = ::GetLastError();
  return OpenError(FullPath(name), SystemErrorText(static_cast<int>(code)));
}

Error NativeFileAccess::CreateFailure(const std::string& name) {
  const DWORD code = ::GetLastError();
  return CreateError(FullPath(name), SystemErrorText(static_cast<int>(code)));
}

// GetFullPathNameA returns the length without the terminator on success, or the size it needs
// (terminator included) when the buffer is short. A 300-character path first returns 301, the
// buffer grows to 301, and the retry returns 300. On failure the name is returned unchanged.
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

std::string NativeFileAccess::ReadAll(const std::string& name) {
  Handle file(::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) throw OpenFailure(name);
  LARGE_INTEGER size{};
  // If the size query fails, expected is 0 and the doubling below grows the buffer as needed.
  const std::size_t expected =
      ::GetFileSizeEx(file.get(), &size) ? static_cast<std::size_t>(size.QuadPart) : 0;
  // One byte more than the size seen, so that the read which finds the end needs no growth.
  std::string data(expected + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    // ReadFile takes a DWORD count, so each call asks for at most 1 GiB.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - used, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(file.get(), data.data() + used, want, &got, nullptr)) throw OpenFailure(name);
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    used += got;
  }
  data.resize(used);
  return data;
}

void NativeFileAccess::Replace(const std::string& name, std::string_view data) {
  // Check the output as a plain create would: writable, and shared with nobody.
  Handle out(::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) throw CreateFailure(name);
  // OPEN_ALWAYS sets ERROR_ALREADY_EXISTS when the file was already there, so this must be read
  // right after CreateFileA and before FullPath.
  const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
  const std::string target = FullPath(name);
  // If this call created the output and the replacement does not finish, the output is deleted
  // again; path refers to target, which is declared first and so outlives it.
  struct Undo {
    bool armed;
    const std::string& path;
    ~Undo() {
      if (armed) ::DeleteFileA(path.c_str());
    }
  } undo{created, target};

  std::string temp_path(MAX_PATH, '\0');
  // With a unique value of 0, GetTempFileNameA creates an empty file with the prefix "lc" in the
  // target's own folder, so the final rename stays on one volume.
  if (!::GetTempFileNameA(FolderOf(target).c_str(), "lc", 0, temp_path.data())) {
    throw CreateFailure(name);
  }
  // Trims the MAX_PATH buffer back to the name before its terminating NUL.
  temp_path.resize(std::char_traits<char>::length(temp_path.c_str()));
  // Deletes the temporary on any throw. Being declared after undo, it is destroyed first.
  struct RemoveTemp {
    std::string path;
    ~RemoveTemp() {
      if (!path.empty()) ::DeleteFileA(path.c_str());
    }
  } remove_temp{temp_path};

  {
    // TRUNCATE_EXISTING, because GetTempFileNameA has already created the file.
    Handle temp(::CreateFileA(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!temp.valid()) throw CreateFailure(name);
    std::size_t done = 0;
    while (done < data.size()) {
      const std::ptrdiff_t wrote = WriteSome(reinterpret_cast<NativeFile>(temp.get()),
                                             data.data() + done, data.size() - done);
      if (wrote <= 0) throw WriteError();
      done += static_cast<std::size_t>(wrote);
    }
    // The data is flushed and the close is checked before the swap, so a failed write never
    // reaches the target.
    if (!::FlushFileBuffers(temp.get()) || !temp.Close()) throw WriteError();
  }
  // The output must be closed to be replaced; ReplaceFile keeps its attributes and security.
  out.Close();
  // ReplaceFileA is tried first; if it fails, MoveFileExA overwrites the target with
  // write-through.
  if (!::ReplaceFileA(target.c_str(), temp_path.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr) &&
      !::MoveFileExA(temp_path.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw CreateFailure(name);
  }
  // Both guards are disarmed only once the new content is in place.
  remove_temp.path.clear();
  undo.armed = false;
}

// Makes one WriteFile call of at most 1 GiB and returns the bytes written, or -1 on failure;
// callers loop until all data is written.
std::ptrdiff_t NativeFileAccess::WriteSome(NativeFile file, const char* data, std::size_t size) {
  DWORD wrote = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::WriteFile(reinterpret_cast<HANDLE>(file), data, chunk, &wrote, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(wrote);
}

// Function-local static, built on the first call and shared by every later caller.
FileAccess& SystemFiles() {
  static NativeFileAccess files;
  return files;
}

}  // namespace linecipher::platform
