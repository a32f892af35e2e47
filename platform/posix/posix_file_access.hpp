#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_access.hpp"

namespace linecipher::platform {

/// File access on POSIX systems. Sharing is by advisory locks (flock): loading holds a shared
/// lock and saving an exclusive one, both non-blocking, so that two copies of the program never
/// write a file that the other is reading or writing. A save writes a temporary file beside the
/// output, flushes it to disk and renames it over the output.
class PosixFileAccess : public FileAccess {
 public:
  std::string ReadAll(const std::string& name) override;
  void Replace(const std::string& name, std::string_view data) override;

  /// `name` resolved against the current folder, as shown in messages (code page 1251).
  static std::string FullPath(const std::string& name);

 protected:
  /// Writes up to `size` bytes; the seam through which tests make writes fail.
  virtual ssize_t WriteSome(int fd, const char* data, std::size_t size);

 private:
  static Error OpenFailure(const std::string& name);
  static Error CreateFailure(const std::string& name);
};

}  // namespace linecipher::platform
