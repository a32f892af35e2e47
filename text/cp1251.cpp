#include "text/cp1251.hpp"

#include <cstring>

namespace linecipher::cp1251 {

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const int byte = ByteOf(NextCodePoint(utf8, i));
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
    char bytes[4] = {};
    const std::size_t length = EncodeUtf8(cp, bytes);  // three bytes at most here
    forms[b] = {static_cast<unsigned char>(length), {bytes[0], bytes[1], bytes[2]}};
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

}  // namespace linecipher::cp1251
