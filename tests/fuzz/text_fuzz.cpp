// Code page 1251 and UTF-8: every byte string goes to UTF-8 and back unchanged, by the lossy
// and the strict way alike; any UTF-8 that the strict way takes comes back as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/cp1251.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cp1251 = linecipher::cp1251;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string utf8 = cp1251::ToUtf8(bytes);
  std::string written(3 * bytes.size(), '\0');
  written.resize(static_cast<std::size_t>(cp1251::ToUtf8(bytes, written.data()) - written.data()));
  if (written != utf8) std::abort();
  if (cp1251::FromUtf8(utf8) != bytes) std::abort();
  std::string strict = "kept";
  cp1251::Utf8Problem problem;
  if (!cp1251::AppendFromUtf8Strict(utf8, strict, problem)) std::abort();
  if (strict.substr(4) != bytes) std::abort();

  // The same bytes read as UTF-8: refused with `out` untouched, or taken and given back.
  std::string out = "kept";
  if (cp1251::AppendFromUtf8Strict(bytes, out, problem)) {
    if (cp1251::ToUtf8(std::string_view(out).substr(4)) != bytes) std::abort();
  } else if (out != "kept" || problem.column == 0) {
    std::abort();
  }
  (void)cp1251::FromUtf8(bytes);
  return 0;
}
