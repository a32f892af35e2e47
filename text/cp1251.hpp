#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace linecipher::cp1251 {

namespace detail {

// Unicode code points of the bytes 0x80 to 0xFF; 0x98, unassigned, stands for itself.
inline constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

template <std::size_t N>
struct Literal {
  std::array<char, N> bytes{};
  std::size_t size = 0;
  constexpr operator std::string_view() const { return {bytes.data(), size}; }
};

}  // namespace detail

/// What a UTF-8 sequence holds: see DecodeUtf8.
enum class Utf8Sequence { kCharacter, kCut, kBad };

/// Decodes the UTF-8 sequence at s[i], whose lead byte is beyond ASCII: a character (its code
/// point `cp` and its `length` in bytes), bytes that the end of `s` cuts short, or bytes that
/// are no well-formed UTF-8 (a stray continuation byte, an over-long form, a surrogate, past
/// U+10FFFF).
constexpr Utf8Sequence DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp,
                                  std::size_t& length) {
  const unsigned lead = static_cast<unsigned char>(s[i]);
  std::size_t extra = 0;
  char32_t min = 0;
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
    return Utf8Sequence::kBad;
  }
  char32_t c = lead & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    if (i + k >= s.size()) return Utf8Sequence::kCut;
    const unsigned next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return Utf8Sequence::kBad;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return Utf8Sequence::kBad;
  cp = c;
  length = extra + 1;
  return Utf8Sequence::kCharacter;
}

/// The byte of code page 1251 for the character `cp`, or -1 where the code page lacks it.
constexpr int ByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);  // А to я
  for (std::size_t i = 0; i < detail::kHighHalf.size(); ++i) {
    if (detail::kHighHalf[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

/// Writes the UTF-8 form of `cp` from `out` (up to four bytes); gives its length.
constexpr std::size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

/// Decodes the character at s[i], advancing i past it: ASCII, a well-formed UTF-8 sequence
/// (DecodeUtf8), or U+FFFD for one byte that begins none.
constexpr char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  char32_t cp = 0;
  std::size_t length = 0;
  if (DecodeUtf8(s, i, cp, length) != Utf8Sequence::kCharacter) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return cp;
}

/// The UTF-8 text `utf8` as code-page-1251 bytes, characters that the code page lacks as '?'.
std::string FromUtf8(std::string_view utf8);

/// The code-page-1251 text `text` as UTF-8. Every byte has a code point: 0x98, which the code
/// page leaves unassigned, stands for U+0098, so that any text survives the way there and back.
std::string ToUtf8(std::string_view text);
/// The same, written from `out`, which must hold 3 * text.size() bytes; gives the end.
char* ToUtf8(std::string_view text, char* out);

/// A UTF-8 string literal converted to code page 1251 at compile time, so that the program's
/// Russian texts can be written readably and still be the exact bytes; a character that the
/// code page lacks stops the compilation.
template <std::size_t N>
consteval detail::Literal<N> Text(const char (&utf8)[N]) {
  detail::Literal<N> out;
  const std::string_view s(utf8, N - 1);
  for (std::size_t i = 0; i < s.size();) {
    const int byte = ByteOf(NextCodePoint(s, i));
    if (byte < 0) throw std::logic_error("character outside code page 1251");
    out.bytes[out.size++] = static_cast<char>(byte);
  }
  return out;
}

}  // namespace linecipher::cp1251
