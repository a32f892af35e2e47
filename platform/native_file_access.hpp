#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_access.hpp"

namespace linecipher::platform {

/// The file access of the operating system the program runs on. Reading lets other processes
/// read the file meanwhile but not write it; an output is shared with nobody (on POSIX systems
/// through non-blocking advisory locks, flock). The new content of an output goes to a
/// temporary file beside it, which is flushed to disk and then put in the output's place.
class NativeFileAccess : public FileAccess {
 public:
  std::unique_ptr<InputFile> OpenInput(const std::string& name) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& name,
                                           const FileIdentity& input = {}) override;

  /// The process's standard input, read as it comes; it cannot be rewound.
  std::unique_ptr<InputFile> StandardInput();
  /// The process's standard output, written straight through: a failure leaves what was
  /// written so far. Refused, with the create error for `shown_name`, when it is the file
  /// `input`.
  std::unique_ptr<OutputFile> StandardOutput(const std::string& shown_name,
                                             const FileIdentity& input = {});

  /// `name` resolved against the current folder, as shown in messages (code page 1251).
  static std::string FullPath(const std::string& name);

  /// The system's description of the error code `code` (errno, or a Windows error code), as
  /// the messages show it.
  static std::string SystemErrorText(int code);

  /// The reason given when an output is the input file under another name.
  static constexpr const char* kSameFileReason = "It is the input file itself";

  /// An open file: a file descriptor, or a Windows handle.
  using NativeFile = std::intptr_t;

  /// Writes all of `data` to `file` through WriteSome, retrying when a write is interrupted or
  /// takes only part of the data. Throws the write error.
  void WriteAll(NativeFile file, std::string_view data);

 protected:
  /// Writes up to `size` bytes to `file` and gives the number written, or -1 with the system's
  /// error code set; the seam through which tests make writes fail.
  virtual std::ptrdiff_t WriteSome(NativeFile file, const char* data, std::size_t size);
};

}  // namespace linecipher::platform
