/*
 * Draws a one-line progress report on stderr, and only when the caller wants one and stderr is a
 * terminal. Each draw goes back to the line's start with a carriage return and clears the rest
 * with an erase-to-end-of-line escape. Show draws at most once every 200 ms, and the first draw
 * waits until 300 ms have passed. Erase clears a drawn line, and the destructor calls it.
 */
#include "cli/progress_line.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/system/console.hpp"

namespace linecipher::cli {

ProgressLine::ProgressLine(bool wanted) : enabled_(wanted && platform::StandardErrorIsTerminal()) {}

void ProgressLine::Show(std::uint64_t read, std::uint64_t size) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // On the first call last_draw_ equals start_, so this also holds back any call in the first 200
  // ms.
  if (now - last_draw_ < std::chrono::milliseconds(200)) return;
  if (!drawn_) {  // only for commands that take long enough to be watched
    if (now - start_ < std::chrono::milliseconds(300)) return;
  }
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // By now at least 300 ms have passed since start_, so seconds is never zero.
  const double rate = static_cast<double>(read) / 1e6 / seconds;
  if (size > 0) {
    // Clamping read to size keeps an input that grows at 100%; for example, 50 MB read of 200 MB
    // shows 25%.
    const auto percent = static_cast<int>(100.0 * static_cast<double>(std::min(read, size)) /
                                          static_cast<double>(size));
    std::fprintf(stderr, "\r%3d%%  %.0f/%.0f MB  %.1f MB/s\033[K", percent,
                 static_cast<double>(read) / 1e6, static_cast<double>(size) / 1e6, rate);
  } else {
    std::fprintf(stderr, "\r%.0f MB  %.1f MB/s\033[K", static_cast<double>(read) / 1e6, rate);
  }
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::Erase() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace linecipher::cli
