// Code page 1251 and UTF-8: every byte string goes to UTF-8 and back unchanged, by the lossy
// and the strict way alike; any UTF-8 that the strict way takes comes back as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/cp1251.hpp"
#include "text/text_encoding.hpp"

namespace {

using linecipher::TextPlan;
using linecipher::TextRecognizer;

// `utf8` read strictly as code page 1251, as `--encoding utf-8` reads a plaintext: false when
// a character is not in the code page, or bytes are not UTF-8; the text ends at a NUL.
bool ReadStrict(std::string_view utf8, std::string& out) {
  TextRecognizer text(TextPlan{.source = TextPlan::Source::kUtf8, .keeps_utf8 = false});
  out = std::string(text.Feed(utf8));
  out += text.Finish();
  return !text.Contradicted();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cp1251 = linecipher::cp1251;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string utf8 = cp1251::ToUtf8(bytes);
  std::string written(3 * bytes.size(), '\0');
  written.resize(static_cast<std::size_t>(cp1251::ToUtf8(bytes, written.data()) - written.data()));
  if (written != utf8) std::abort();
  if (cp1251::FromUtf8(utf8) != bytes) std::abort();
  // The text before the first NUL comes back whole by the strict way.
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  std::string strict;
  if (!ReadStrict(cp1251::ToUtf8(text), strict)) std::abort();
  if (strict != text) std::abort();

  // The same bytes read as UTF-8: refused, or taken and given back, a byte-order mark dropped.
  std::string out;
  const std::string_view unmarked = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  if (ReadStrict(text, out) && cp1251::ToUtf8(out) != unmarked) std::abort();
  (void)cp1251::FromUtf8(bytes);
  return 0;
}
