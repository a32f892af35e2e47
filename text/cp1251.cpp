#include "text/cp1251.hpp"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

char* ToUtf8Bytewise(const char* text, const char* end, char* out) {
  for (; text != end; ++text) {
    const Utf8Form& form = kUtf8Forms[static_cast<unsigned char>(*text)];
    std::memcpy(out, form.bytes, 3);  // the room is there; only `length` bytes count
    out += form.length;
  }
  return out;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LINECIPHER_SSSE3_TO_UTF8 1

// For eight bytes of which those marked in a mask are Russian letters, each given as a pair of
// bytes (its UTF-8 lead and last byte) and the others as the pair's second byte: the shuffle
// that keeps both bytes of a letter and the second of every other byte, in order.
struct Shuffle {
  std::array<unsigned char, 16> order;
  unsigned char length;
};

constexpr std::array<Shuffle, 256> MakeShuffles() {
  std::array<Shuffle, 256> shuffles{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    Shuffle& s = shuffles[mask];
    unsigned at = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((mask >> i & 1) != 0) s.order[at++] = static_cast<unsigned char>(2 * i);
      s.order[at++] = static_cast<unsigned char>(2 * i + 1);
    }
    s.length = static_cast<unsigned char>(at);
    for (; at < 16; ++at) s.order[at] = 0x80;  // nothing
  }
  return shuffles;
}

constexpr std::array<Shuffle, 256> kShuffles = MakeShuffles();

// Eight bytes at a time: ASCII as it is, and the Russian letters (0xC0 to 0xFF, U+0410 to
// U+044F: D0 90 to D0 BF, then D1 80 to D1 8F) by arithmetic and one shuffle; eight bytes with
// any other byte beyond ASCII (0x80 to 0xBF) go byte by byte.
__attribute__((target("ssse3"))) char* ToUtf8Ssse3(const char* text, const char* end, char* out) {
  const __m128i high_bits = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i others = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i from_f0 = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i lead_d0 = _mm_set1_epi8(static_cast<char>(0xD0));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i minus_30 = _mm_set1_epi8(0x30);
  const __m128i minus_40 = _mm_set1_epi8(0x40);
  while (end - text >= 8) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
    const unsigned beyond = static_cast<unsigned>(_mm_movemask_epi8(v)) & 0xFF;
    if (beyond == 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
      text += 8;
      out += 8;
      continue;
    }
    const __m128i other = _mm_cmpeq_epi8(_mm_and_si128(v, high_bits), others);
    if ((_mm_movemask_epi8(other) & 0xFF) != 0) {
      out = ToUtf8Bytewise(text, text + 8, out);
      text += 8;
      continue;
    }
    const __m128i letter = _mm_cmplt_epi8(v, _mm_setzero_si128());
    const __m128i upper_row = _mm_cmpeq_epi8(_mm_max_epu8(v, from_f0), v);  // 0xF0 to 0xFF
    const __m128i last = _mm_sub_epi8(_mm_sub_epi8(v, _mm_and_si128(letter, minus_30)),
                                      _mm_and_si128(upper_row, minus_40));
    const __m128i lead = _mm_add_epi8(lead_d0, _mm_and_si128(upper_row, one));
    const Shuffle& shuffle = kShuffles[beyond];
    const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle.order.data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_unpacklo_epi8(lead, last), order));
    text += 8;
    out += shuffle.length;
  }
  return ToUtf8Bytewise(text, end, out);
}

// Set while the program's objects are built: the processor's features are read first.
const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#else
#define LINECIPHER_SSSE3_TO_UTF8 0
#endif

}  // namespace

char* ToUtf8(std::string_view text, char* out) {
  const char* const end = text.data() + text.size();
#if LINECIPHER_SSSE3_TO_UTF8
  if (kHasSsse3) return ToUtf8Ssse3(text.data(), end, out);
#endif
  return ToUtf8Bytewise(text.data(), end, out);
}

std::string ToUtf8(std::string_view text) {
  std::string out(text.size() * 3, '\0');
  out.resize(static_cast<std::size_t>(ToUtf8(text, out.data()) - out.data()));
  return out;
}

}  // namespace linecipher::cp1251
