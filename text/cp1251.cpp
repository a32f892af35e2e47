#include "text/cp1251.hpp"

#include <cstdint>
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

// The lead and the last byte of the two-byte UTF-8 forms of the bytes 0x80 to 0xFF, in two
// halves of 64 for a vector lookup; a byte whose form has three bytes has lead 0.
struct PairTables {
  alignas(64) std::array<unsigned char, 128> leads;
  alignas(64) std::array<unsigned char, 128> lasts;
};

constexpr PairTables MakePairTables() {
  PairTables tables{};
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const Utf8Form& form = kUtf8Forms[b];
    const bool pair = form.length == 2;
    tables.leads[b - 0x80] = pair ? static_cast<unsigned char>(form.bytes[0]) : 0;
    tables.lasts[b - 0x80] = pair ? static_cast<unsigned char>(form.bytes[1]) : 0;
  }
  return tables;
}

constexpr PairTables kPairTables = MakePairTables();

// The order that puts the lead of byte i at 2i and its last byte at 2i + 1.
constexpr auto kInterleave = [] {
  struct alignas(64) Order : std::array<unsigned char, 64> {};
  Order order{};
  for (unsigned i = 0; i < 32; ++i) {
    order[2 * i] = static_cast<unsigned char>(i);
    order[2 * i + 1] = static_cast<unsigned char>(64 + i);
  }
  return order;
}();

// Thirty-two bytes at a time where the processor looks bytes up in a table and compresses them
// (AVX-512 VBMI and VBMI2): each byte as the pair of its lead and last byte, ASCII as the last
// alone, the leads of ASCII compressed away; thirty-two bytes with a byte of a three-byte form
// go eight at a time.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,ssse3"))) char*
ToUtf8Vbmi2(const char* text, const char* end, char* out) {
  const __m512i leads_low = _mm512_load_si512(kPairTables.leads.data());
  const __m512i leads_high = _mm512_load_si512(kPairTables.leads.data() + 64);
  const __m512i lasts_low = _mm512_load_si512(kPairTables.lasts.data());
  const __m512i lasts_high = _mm512_load_si512(kPairTables.lasts.data() + 64);
  const __m512i interleave = _mm512_load_si512(kInterleave.data());
  constexpr std::uint64_t kLasts = 0xAAAAAAAAAAAAAAAAULL;
  constexpr std::uint64_t kLeads = 0x5555555555555555ULL;
  constexpr __mmask64 kBlock = 0xFFFFFFFF;
  while (end - text >= 32) {
    const __m512i v = _mm512_maskz_loadu_epi8(kBlock, text);
    const std::uint64_t beyond = _mm512_movepi8_mask(v);
    if (beyond == 0) {
      _mm512_mask_storeu_epi8(out, kBlock, v);
      text += 32;
      out += 32;
      continue;
    }
    // The tables take the low seven bits of each byte: 0x80 to 0xFF.
    const __m512i lead = _mm512_permutex2var_epi8(leads_low, v, leads_high);
    if ((_mm512_testn_epi8_mask(lead, lead) & beyond) != 0) {
      out = ToUtf8Ssse3(text, text + 32, out);
      text += 32;
      continue;
    }
    const __m512i last =
        _mm512_mask_blend_epi8(beyond, v, _mm512_permutex2var_epi8(lasts_low, v, lasts_high));
    const __m512i pairs = _mm512_permutex2var_epi8(lead, interleave, last);
    const std::uint64_t keep = kLasts | _pdep_u64(beyond, kLeads);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, pairs));
    text += 32;
    out += 32 + __builtin_popcountll(beyond);
  }
  return ToUtf8Ssse3(text, end, out);
}

// Set while the program's objects are built: the processor's features are read first.
const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
const bool kHasVbmi2 = kHasSsse3 && __builtin_cpu_supports("avx512vbmi2") &&
                       __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") &&
                       __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
#else
#define LINECIPHER_SSSE3_TO_UTF8 0
#endif

}  // namespace

char* ToUtf8(std::string_view text, char* out) {
  const char* const end = text.data() + text.size();
#if LINECIPHER_SSSE3_TO_UTF8
  if (kHasVbmi2) return ToUtf8Vbmi2(text.data(), end, out);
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
