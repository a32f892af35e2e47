#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_access.hpp"

namespace linecipher::platform {

/// The file access of the operating system the program runs on. Loading lets other processes
/// read the file meanwhile but not write it; saving shares the file with nobody (on POSIX
/// systems through non-blocking advisory locks, flock). A save writes a temporary file beside
/// the output, flushes it to disk and then puts it in the output's place.
class NativeFileAccess : public FileAccess {
 public:
  std::string ReadAll(const std::string& name) override;
  void Replace(const std::string& name, std::string_view data) override;

  /// `name` resolved against the current folder, as shown in messages (code page 1251).
  static std::string FullPath(const std::string& name);

  /// The system's description of the error code `code` (errno, or a Windows error code), as
  /// the messages show it.
  static std::string SystemErrorText(int code);

 protected:
  /// An open file: a file descriptor, or a Windows handle.
  using NativeFile = std::intptr_t;

  /// Writes up to `size` bytes to `file` and gives the number written, or -1 with the system's
  /// error code set; the seam through which tests make writes fail.
  virtual std::ptrdiff_t WriteSome(NativeFile file, const char* data, std::size_t size);

 private:
  static Error OpenFailure(const std::string& name);
  static Error CreateFailure(const std::string& name);
};

}  // namespace linecipher::platform
