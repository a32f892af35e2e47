// The batch encryption kernel for processors with AVX2, 32 characters (32 pairs) a step: the
// running table numbers in byte arithmetic, the header characters of the table numbers and of
// the codes by 16-byte shuffles (ten of them for the 160 characters of an entry), the pairs
// interleaved in registers; the one lookup per character that depends on two values (the code
// of a byte in the entry of its table number) is an ordinary load, its index taken out of the
// vector registers (vmovq, vpextrq), as a vector stored and read back in parts would wait.
#include "cipher/line_kernels.hpp"

#if LINECIPHER_X86_KERNELS

#include <immintrin.h>

#include <array>
#include <cstdint>

#define LINECIPHER_AVX2 __attribute__((target("avx2")))
#define LINECIPHER_AVX2_INLINE LINECIPHER_AVX2 inline __attribute__((always_inline))

namespace linecipher::detail {

namespace {

constexpr int kTurn = 159;
constexpr int kStep = 32;
constexpr int kRow = 256;
constexpr int kChunks = 10;  // 16-byte parts of a 160-character entry

// sums[j]: the running sum of the steps after j + 1 characters, modulo 159 (see line_cipher.cpp),
// repeated past one turn so that a step's 32 values can start anywhere in the turn.
struct TurnSums {
  std::array<std::uint8_t, kTurn + kStep> sums{};
  constexpr TurnSums() {
    int sum = 0;
    for (int j = 0; j < kTurn; ++j) {
      sum = (sum + j + 1) % kTurn;
      sums[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(sum);
    }
    for (int j = kTurn; j < kTurn + kStep; ++j) {
      sums[static_cast<std::size_t>(j)] = sums[static_cast<std::size_t>(j - kTurn)];
    }
  }
};
constexpr TurnSums kSums;

struct Entry {
  __m256i part[kChunks];  // part c: characters 16c to 16c + 15, in both halves
};

// The characters at `index` (0 to 159) of the entry.
LINECIPHER_AVX2_INLINE __m256i Lookup160(__m256i index, const Entry& h) {
  const __m256i low = _mm256_and_si256(index, _mm256_set1_epi8(0x0F));
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(index, 4), _mm256_set1_epi8(0x0F));
  __m256i result = _mm256_setzero_si256();
#pragma GCC unroll 10
  for (int c = 0; c < kChunks; ++c) {
    const __m256i here = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(c)));
    result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(h.part[c], low), here);
  }
  return result;
}

// 16 two-byte indices (byte + 256 * number) of `v`, one at a time, to put(q, index).
template <typename Put>
LINECIPHER_AVX2_INLINE void EachIndex(__m256i v, std::size_t first, std::size_t count, Put& put) {
  const __m128i parts[2] = {_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)};
  for (int p = 0; p < 2; ++p) {
    const auto words = {static_cast<std::uint64_t>(_mm_cvtsi128_si64(parts[p])),
                        static_cast<std::uint64_t>(_mm_extract_epi64(parts[p], 1))};
    for (const std::uint64_t word : words) {
      for (int k = 0; k < 4; ++k) {
        if (first >= count) return;
        put(first++, (word >> (16 * k)) & 0xFFFF);
      }
    }
  }
}

template <typename End>
LINECIPHER_AVX2 char* EncryptLinesWith(std::span<const BatchLine> lines, const AlphabetTable& table,
                                       End end, char* out) {
  const std::uint8_t* const codes = table.EncryptCodes() + kRow;  // row m: table number m + 1
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i turn = _mm256_set1_epi8(static_cast<char>(kTurn));
  const __m256i last_number = _mm256_set1_epi8(static_cast<char>(kTurn - 1));
  const __m256i escape = _mm256_set1_epi8(static_cast<char>(kTurn + 1));
  for (const BatchLine& line : lines) {
    const char* const h = table.LetterRows()[line.header].data();
    Entry entry;
    for (int c = 0; c < kChunks; ++c) {
      entry.part[c] = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 16 * c)));
    }
    const __m256i header = _mm256_set1_epi8(static_cast<char>(line.header));
    const __m256i wraps_from = _mm256_set1_epi8(static_cast<char>(kTurn + 1 - line.header));
    out[0] = h[1];
    out[1] = h[2];
    out[2] = h[3];
    const auto* const chars = reinterpret_cast<const unsigned char*>(line.text.data());
    const std::size_t n = line.text.size();
    char* const body = out + 3;
    std::size_t turn_at = 0;  // where in the turn the step begins
    for (std::size_t i = 0; i < n; i += kStep) {
      const std::size_t count = n - i < kStep ? n - i : kStep;
      __m256i bytes;
      if (count == kStep) {
        bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + i));
      } else {
        alignas(32) unsigned char last[kStep] = {};
        std::memcpy(last, chars + i, count);
        bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
      }
      // Table numbers less one, (header + sum + 158) modulo 159.
      const __m256i sums =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSums.sums.data() + turn_at));
      __m256i number = _mm256_sub_epi8(_mm256_add_epi8(sums, header), one);
      const __m256i wraps = _mm256_cmpeq_epi8(_mm256_max_epu8(sums, wraps_from), sums);
      number = _mm256_sub_epi8(number, _mm256_and_si256(wraps, turn));
      number = _mm256_min_epu8(number, last_number);  // header + sum = 0 gives 255: 158
      // Code indices, byte + 256 * number, in the order of the characters of each half.
      const __m256i low = _mm256_unpacklo_epi8(bytes, number);   // characters 0-7, 16-23
      const __m256i high = _mm256_unpackhi_epi8(bytes, number);  // characters 8-15, 24-31
      alignas(32) std::uint8_t step_codes[kStep] = {};
      auto put = [&](std::size_t q, std::uint64_t index) { step_codes[q] = codes[index]; };
      // low holds characters 0-7 then 16-23; high 8-15 then 24-31.
      auto put_low = [&](std::size_t q, std::uint64_t index) { put(q < 8 ? q : q + 8, index); };
      auto put_high = [&](std::size_t q, std::uint64_t index) {
        put(q < 8 ? q + 8 : q + 16, index);
      };
      EachIndex(low, 0, 16, put_low);
      EachIndex(high, 0, 16, put_high);
      const __m256i code = _mm256_load_si256(reinterpret_cast<const __m256i*>(step_codes));
      // A code from 160 on is an escape: H[159] H[code - 160].
      const __m256i escapes = _mm256_cmpeq_epi8(_mm256_max_epu8(code, escape), code);
      const __m256i second =
          Lookup160(_mm256_sub_epi8(code, _mm256_and_si256(escapes, escape)), entry);
      const __m256i first =
          _mm256_blendv_epi8(Lookup160(number, entry), _mm256_set1_epi8(h[kTurn]), escapes);
      // Pairs: first[q] second[q], the halves put back in order.
      const __m256i pairs_low = _mm256_unpacklo_epi8(first, second);                  // 0-7, 16-23
      const __m256i pairs_high = _mm256_unpackhi_epi8(first, second);                 // 8-15, 24-31
      const __m256i pairs0 = _mm256_permute2x128_si256(pairs_low, pairs_high, 0x20);  // 0-15
      const __m256i pairs1 = _mm256_permute2x128_si256(pairs_low, pairs_high, 0x31);  // 16-31
      char* const at = body + 2 * i;
      if (count == kStep) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), pairs0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + kStep), pairs1);
      } else {
        alignas(32) char both[2 * kStep];
        _mm256_store_si256(reinterpret_cast<__m256i*>(both), pairs0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(both + kStep), pairs1);
        std::memcpy(at, both, 2 * count);
      }
      turn_at += kStep;
      if (turn_at >= kTurn) turn_at -= kTurn;
    }
    body[2 * n] = h[0];
    out = end.Put(body + 2 * n + 1);
  }
  return out;
}

}  // namespace

char* EncryptLinesAvx2(std::span<const BatchLine> lines, const AlphabetTable& table,
                       std::string_view line_end, char* out) {
  return WithLineEnd(line_end, [&](auto end) { return EncryptLinesWith(lines, table, end, out); });
}

}  // namespace linecipher::detail

#endif
