/*
 * Converts text between UTF-8 and code page 1251. FromUtf8 puts '?' in place of each code point
 * that detail::FromCodePoint cannot map. ToUtf8 widens each byte at or above 0x80 through
 * detail::kHighHalf. AppendFromUtf8Strict either appends the whole converted text or leaves out
 * exactly as it was and reports the first bad character.
 */
#include "platform/system/cp1251.hpp"

namespace linecipher::cp1251 {

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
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
    const char32_t cp = b < 0x80 ? b : detail::kHighHalf[b - 0x80];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // Two-byte form: for example, code point 0x410 gives 0xC0|0x10 = D0, then 0x80|0x10 = 90.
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

namespace {

// Decodes one well-formed UTF-8 sequence at s[i], advancing i; -1 for bytes that are not one
// (a stray continuation byte, a truncated or over-long sequence, a surrogate, past U+10FFFF).
long DecodeStrict(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra;
  char32_t min;
  // C0 and C1 are left out because they could only start an over-long form of an ASCII character.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    min = 0x10000;
  } else {
    return -1;
  }
  // The condition holds when fewer than extra+1 bytes remain from i onward, so the sequence is cut
  // short.
  if (s.size() - i <= static_cast<std::size_t>(extra)) return -1;  // cut short
  // The mask keeps the lead byte's payload bits: 0x1F when extra is 1, 0x0F when extra is 2, 0x07
  // when extra is 3.
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (next & 0x3F);
  }
  // The over-long check catches cases such as E0 80 80, which decodes to 0, below the 0x800
  // minimum for three bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += static_cast<std::size_t>(extra) + 1;
  return static_cast<long>(cp);
}

}  // namespace

// column counts characters, not bytes, starting at 1. On failure, problem carries that column and
// the code point that has no 1251 byte, or 0 when the UTF-8 itself was malformed.
bool AppendFromUtf8Strict(std::string_view utf8, std::string& out, Utf8Problem& problem) {
  const std::size_t kept = out.size();
  std::size_t column = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    ++column;
    const long cp = DecodeStrict(utf8, i);
    const int byte = cp < 0 ? -1 : detail::FromCodePoint(static_cast<char32_t>(cp));
    if (byte < 0) {
      out.resize(kept);
      problem = {column, cp < 0 ? char32_t{0} : static_cast<char32_t>(cp)};
      return false;
    }
    out.push_back(static_cast<char>(byte));
  }
  return true;
}

}  // namespace linecipher::cp1251
