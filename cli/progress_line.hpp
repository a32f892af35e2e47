#pragma once

#include <chrono>
#include <cstdint>

namespace linecipher::cli {

/// Draws a progress line on stderr while a command runs, when stderr is a terminal, and takes
/// it away for good when the command ends.
class ProgressLine {
 public:
  explicit ProgressLine(bool wanted);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Erase(); }

  /// `read` bytes of an input of `size` (0 where it has none, as a pipe).
  void Show(std::uint64_t read, std::uint64_t size);
  void Erase();

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_draw_ = start_;
};

}  // namespace linecipher::cli
