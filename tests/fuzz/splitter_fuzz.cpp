// The streamed splitter gives the same lines as the whole-buffer load, and finds the same NUL,
// at every block size. The first input byte picks the block size, 1 to 64 bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/line_list.hpp"
#include "commands/line_splitter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block_size = data[0] % 64 + 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  linecipher::LineList whole;
  whole.AssignText(text);

  linecipher::LineSplitter splitter;
  std::vector<std::string> lines;
  auto keep = [&](std::string_view line) { lines.emplace_back(line); };
  for (std::size_t at = 0; at < text.size(); at += block_size) {
    if (!splitter.Feed(std::string_view(text).substr(at, block_size), keep)) break;
  }
  splitter.Finish(keep);

  if (lines.size() != whole.Count()) std::abort();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != whole.Line(i)) std::abort();
  }
  const std::size_t nul = text.find('\0');
  if (splitter.Ended() != (nul != std::string::npos)) std::abort();
  if (splitter.Ended() && splitter.NulOffset() != nul) std::abort();
  return 0;
}
