#include "text/cp1251.hpp"

#include <cstring>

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

namespace {

// The UTF-8 form of every byte: its length, then up to three bytes.
struct Utf8Form {
  unsigned char length;
  char bytes[3];
};

constexpr std::array<Utf8Form, 256> MakeUtf8Forms() {
  std::array<Utf8Form, 256> forms{};
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t cp = b < 0x80 ? b : detail::kHighHalf[b - 0x80];
    Utf8Form& form = forms[b];
    if (cp < 0x80) {
      form = {1, {static_cast<char>(cp), 0, 0}};
    } else if (cp < 0x800) {
      form = {2, {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}};
    } else {
      form = {3,
              {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
               static_cast<char>(0x80 | (cp & 0x3F))}};
    }
  }
  return forms;
}

constexpr std::array<Utf8Form, 256> kUtf8Forms = MakeUtf8Forms();

}  // namespace

char* ToUtf8(std::string_view text, char* out) {
  for (const char ch : text) {
    const Utf8Form& form = kUtf8Forms[static_cast<unsigned char>(ch)];
    std::memcpy(out, form.bytes, 3);  // the room is there; only `length` bytes count
    out += form.length;
  }
  return out;
}

std::string ToUtf8(std::string_view text) {
  std::string out(text.size() * 3, '\0');
  out.resize(static_cast<std::size_t>(ToUtf8(text, out.data()) - out.data()));
  return out;
}

namespace {

// Decodes one well-formed UTF-8 sequence at s[i], advancing i; -1 for bytes that are not one
// (see DecodeUtf8; a sequence cut short is not one either).
long DecodeStrict(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  char32_t cp = 0;
  std::size_t length = 0;
  if (DecodeUtf8(s, i, cp, length) != Utf8Sequence::kCharacter) return -1;
  i += length;
  return static_cast<long>(cp);
}

}  // namespace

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
