/*
 * Converts text between UTF-8 and code page 1251 one code point at a time through the detail
 * tables.
 */
#include "platform/cp1251.hpp"

namespace linecipher::cp1251 {

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // NextCodePoint advances i itself; a code point with no 1251 byte gives a negative result and
    // becomes '?'.
    const int byte = detail::FromCodePoint(detail::NextCodePoint(utf8, i));
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Bytes below 0x80 stay ASCII and the upper half maps through kHighHalf; the branches below
    // encode the code point as one, two or three UTF-8 bytes by its size.
    const char32_t cp = b < 0x80 ? b : detail::kHighHalf[b - 0x80];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace linecipher::cp1251
