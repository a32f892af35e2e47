/*
 * Turns a name in the system's form into text that a message can show. On Windows the name is code
 * page 1251 and is only converted to UTF-8. Elsewhere NameInUtf8 walks the raw bytes, copying
 * whole UTF-8 characters and escaping the rest, and NameIn1251 narrows that escaped UTF-8 to code
 * page 1251.
 */
#include "text/file_name.hpp"

#include "text/cp1251.hpp"

namespace linecipher {

#ifndef _WIN32
namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace
#endif

std::string NameInUtf8(std::string_view name) {
#ifdef _WIN32
  return cp1251::ToUtf8(name);  // Windows forbids control characters in names
#else
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = static_cast<unsigned char>(name[i]);
    std::size_t length = 1;
    // ASCII bytes are never decoded; a byte of 0x80 or more that does not begin a whole character
    // is escaped on its own.
    if (cp >= 0x80 && cp1251::DecodeUtf8(name, i, cp, length) != cp1251::Utf8Sequence::kCharacter) {
      AppendEscaped(out, name.substr(i, 1));
    } else if (IsControl(cp)) {
      // The C1 controls U+0080 to U+009F take two UTF-8 bytes, so both are escaped: U+0085 shows
      // as "\xC2\x85".
      AppendEscaped(out, name.substr(i, length));
    } else {
      out.append(name.substr(i, length));
    }
    i += length;
  }
  return out;
#endif
}

std::string NameIn1251(std::string_view name) {
#ifdef _WIN32
  return std::string(name);
#else
  return cp1251::FromUtf8(NameInUtf8(name));
#endif
}

}  // namespace linecipher
