// The batch line kernels for processors with AVX2. Encryption works 32 characters a step, the
// steps of a batch through a ring of two stages, so that the loads of one step overlap the
// vector work of the steps after it, across lines: AVX2 has no byte permutation across a whole
// register, so the 160 characters of a header entry are looked up by ten 16-byte shuffles; the
// lookup per character that depends on two values is an ordinary load, straight into a vector.
// Decryption works 16 pairs a step, its three lookups a pair ordinary loads, the characters put
// together in a vector and written with one store.
#include "cipher/line_kernels.hpp"

#if LINECIPHER_X86_KERNELS

#include <immintrin.h>

#include <array>
#include <cstdint>

#define LINECIPHER_AVX2 __attribute__((target("avx2")))
#define LINECIPHER_AVX2_INLINE LINECIPHER_AVX2 inline __attribute__((always_inline))

namespace linecipher::detail {

namespace {

constexpr int kStep = 32;
constexpr int kParts = 10;  // 16-byte parts of a 160-character entry

constexpr TurnSums<kStep> kSums;

LINECIPHER_AVX2_INLINE __m256i Load(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

LINECIPHER_AVX2_INLINE void Store(void* at, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(at), v);
}

// The first `count` (1 to 31) bytes at `at`, zeros after them, without reading past them: whole
// four-byte words by a masked load, the last one to three bytes one by one.
LINECIPHER_AVX2_INLINE __m256i LoadFirst(const unsigned char* at, std::size_t count) {
  const __m256i words = _mm256_set1_epi32(static_cast<int>(count / 4));
  const __m256i word_numbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i whole = _mm256_maskload_epi32(reinterpret_cast<const int*>(at),
                                              _mm256_cmpgt_epi32(words, word_numbers));
  const std::size_t from = count & ~std::size_t{3};
  std::uint32_t last = 0;
  for (std::size_t k = from; k < count; ++k) last |= std::uint32_t{at[k]} << (8 * (k - from));
  const __m256i in_last = _mm256_cmpeq_epi32(words, word_numbers);
  return _mm256_or_si256(whole,
                         _mm256_and_si256(in_last, _mm256_set1_epi32(static_cast<int>(last))));
}

// Writes the first `size` (an even number below 64) bytes of lo (bytes 0 to 31) and hi.
LINECIPHER_AVX2_INLINE void StoreFirst(char* at, __m256i lo, __m256i hi, std::size_t size) {
  if (size >= 32) {
    Store(at, lo);
    at += 32;
    size -= 32;
    lo = hi;
  }
  __m128i part = _mm256_castsi256_si128(lo);
  if (size & 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), part);
    part = _mm256_extracti128_si256(lo, 1);
    at += 16;
  }
  if (size & 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), part);
    part = _mm_srli_si128(part, 8);
    at += 8;
  }
  if (size & 4) {
    const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(part));
    std::memcpy(at, &word, 4);
    part = _mm_srli_si128(part, 4);
    at += 4;
  }
  if (size & 2) {
    const auto word = static_cast<std::uint16_t>(_mm_cvtsi128_si32(part));
    std::memcpy(at, &word, 2);
  }
}

// Table numbers less one, (header + sum + 158) modulo 159, of the characters of a turn under
// each header number, the row going on past the turn as the next turn does.
struct TurnNumbers {
  std::array<std::array<std::uint8_t, kTurn + kStep>, kTurn> of_header{};
  constexpr TurnNumbers() {
    for (std::size_t header = 0; header < kTurn; ++header) {
      for (std::size_t j = 0; j < kTurn + kStep; ++j) {
        of_header[header][j] =
            static_cast<std::uint8_t>((header + kSums.sums[j] + kTurn - 1) % kTurn);
      }
    }
  }
};
constexpr TurnNumbers kNumbers;

// A blend takes the top bit of each byte of its mask; this keeps the compiler from making the
// mask whole by a comparison first.
LINECIPHER_AVX2_INLINE __m256i TopBits(__m256i mask) {
  __asm__("" : "+x"(mask));
  return mask;
}

// The characters at `index` (each 0 to 159) of the header entry `h`: every 16-byte part of the
// entry shuffled by the index's low four bits, then the part of its high four bits chosen by
// blends on each of them in turn.
LINECIPHER_AVX2_INLINE __m256i Lookup160(const char* h, __m256i index) {
  const __m256i low = _mm256_and_si256(index, _mm256_set1_epi8(0x0F));
  __m256i at[kParts];
#pragma GCC unroll 10
  for (int p = 0; p < kParts; ++p) {
    at[p] = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 16 * p))),
        low);
  }
  const __m256i bit4 = TopBits(_mm256_slli_epi16(index, 3));
  const __m256i bit5 = TopBits(_mm256_slli_epi16(index, 2));
  const __m256i bit6 = TopBits(_mm256_slli_epi16(index, 1));
  const __m256i p01 = _mm256_blendv_epi8(at[0], at[1], bit4);
  const __m256i p23 = _mm256_blendv_epi8(at[2], at[3], bit4);
  const __m256i p45 = _mm256_blendv_epi8(at[4], at[5], bit4);
  const __m256i p67 = _mm256_blendv_epi8(at[6], at[7], bit4);
  const __m256i p89 = _mm256_blendv_epi8(at[8], at[9], bit4);
  const __m256i p03 = _mm256_blendv_epi8(p01, p23, bit5);
  const __m256i p47 = _mm256_blendv_epi8(p45, p67, bit5);
  return _mm256_blendv_epi8(_mm256_blendv_epi8(p03, p47, bit6), p89, index);
}

// Encryption runs in two stages kLag steps apart. The vector stage stores the code indices
// (byte + 256 * table number) of a step to the ring; the pair stage reads each index back, puts
// its code into a vector with one insertion (a load and a byte insertion in one instruction,
// where a store of each code and a vector load of them would make the stores most of the work),
// looks up the second characters of the pairs (and makes the escape pairs) in the header entry,
// takes the first ones from TurnLetters and writes the pairs. A line of 32 characters or more is
// worked in whole steps, its last one overlapping the one before where the length is not a
// multiple of 32: it writes the same pairs again. A shorter line is one step of its own length.
//
// The byte unpacking works within each 16-byte half, so a step's indices and codes are kept in
// the order of its characters 0-7, 16-23, 8-15, 24-31, which the unpacking of the first and
// second characters puts back in order.
struct EncryptSlot {
  alignas(32) std::uint16_t indices[kStep];
  const char* h;      // the header entry
  const char* first;  // the first characters of the step's pairs (TurnLetters)
  char* pairs;
  std::size_t count;  // 1 to 32
};

LINECIPHER_AVX2_INLINE void EncryptVectorStage(const unsigned char* chars, std::size_t count,
                                               const std::uint8_t* numbers, EncryptSlot& slot) {
  const __m256i bytes = count == kStep ? Load(chars) : LoadFirst(chars, count);
  const __m256i number = Load(numbers);
  _mm256_store_si256(reinterpret_cast<__m256i*>(slot.indices), _mm256_unpacklo_epi8(bytes, number));
  _mm256_store_si256(reinterpret_cast<__m256i*>(slot.indices + kStep / 2),
                     _mm256_unpackhi_epi8(bytes, number));
}

// The codes at the eight indices from kAt. Where a step is shorter than 32 characters, the
// indices past its end are those of NUL bytes, inside the table, and their codes are never
// written out.
template <std::size_t kAt>
LINECIPHER_AVX2_INLINE __m128i EightCodes(const std::uint8_t* codes, const std::uint16_t* at) {
  __m128i eight = _mm_cvtsi32_si128(codes[at[kAt]]);
  eight = _mm_insert_epi8(eight, codes[at[kAt + 1]], 1);
  eight = _mm_insert_epi8(eight, codes[at[kAt + 2]], 2);
  eight = _mm_insert_epi8(eight, codes[at[kAt + 3]], 3);
  eight = _mm_insert_epi8(eight, codes[at[kAt + 4]], 4);
  eight = _mm_insert_epi8(eight, codes[at[kAt + 5]], 5);
  eight = _mm_insert_epi8(eight, codes[at[kAt + 6]], 6);
  return _mm_insert_epi8(eight, codes[at[kAt + 7]], 7);
}

// The codes of a whole step, in the order of its indices.
LINECIPHER_AVX2_INLINE __m256i AllCodes(const std::uint8_t* codes, const std::uint16_t* at) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_unpacklo_epi64(EightCodes<0>(codes, at), EightCodes<8>(codes, at))),
      _mm_unpacklo_epi64(EightCodes<16>(codes, at), EightCodes<24>(codes, at)), 1);
}

// The same for a step of `count` characters, only the blocks of eight that hold them (the
// blocks of characters 0-7, 16-23, 8-15 and 24-31, in the order of the indices), zeros after.
LINECIPHER_AVX2_INLINE __m256i FirstCodes(const std::uint8_t* codes, const std::uint16_t* at,
                                          std::size_t count) {
  const __m128i none = _mm_setzero_si128();
  const __m128i first8 = EightCodes<0>(codes, at);
  const __m128i second8 = count > 8 ? EightCodes<16>(codes, at) : none;
  const __m128i third8 = count > 16 ? EightCodes<8>(codes, at) : none;
  const __m128i last8 = count > 24 ? EightCodes<24>(codes, at) : none;
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(first8, third8)),
                                 _mm_unpacklo_epi64(second8, last8), 1);
}

LINECIPHER_AVX2_INLINE void EncryptPairStage(const std::uint8_t* table_codes,
                                             const EncryptSlot& slot) {
  const std::uint16_t* const at = slot.indices;
  const __m256i codes =
      slot.count == kStep ? AllCodes(table_codes, at) : FirstCodes(table_codes, at, slot.count);
  // A code from 160 on is an escape: H[160] H[code - 160]. Below 160, code - 160 wraps to
  // code + 96, above the code.
  const __m256i place = _mm256_min_epu8(codes, _mm256_add_epi8(codes, _mm256_set1_epi8(96)));
  const __m256i second = Lookup160(slot.h, place);
  const __m256i in_order = _mm256_permute4x64_epi64(Load(slot.first), 0xD8);
  const __m256i first = _mm256_blendv_epi8(_mm256_set1_epi8(slot.h[kTurn]), in_order,
                                           _mm256_cmpeq_epi8(place, codes));
  const __m256i pairs0 = _mm256_unpacklo_epi8(first, second);  // characters 0-15
  const __m256i pairs1 = _mm256_unpackhi_epi8(first, second);  // characters 16-31
  if (slot.count == kStep) [[likely]] {
    Store(slot.pairs, pairs0);
    Store(slot.pairs + kStep, pairs1);
  } else {
    StoreFirst(slot.pairs, pairs0, pairs1, 2 * slot.count);
  }
}

// The steps of a batch on their way through the stages.
struct EncryptRing {
  LINECIPHER_AVX2_INLINE void Step(const std::uint8_t* codes, const unsigned char* chars,
                                   std::size_t count, std::size_t turn_at,
                                   const std::uint8_t* numbers, const char* h, const char* first,
                                   char* pairs) {
    EncryptSlot& slot = slots[made++ % kRingSteps];
    slot.h = h;
    slot.first = first + turn_at;
    slot.pairs = pairs;
    slot.count = count;
    EncryptVectorStage(chars, count, numbers + turn_at, slot);
    if (made - done > kLag) EncryptPairStage(codes, slots[done++ % kRingSteps]);
  }
  LINECIPHER_AVX2_INLINE void Finish(const std::uint8_t* codes) {
    for (; done < made; ++done) EncryptPairStage(codes, slots[done % kRingSteps]);
  }
  EncryptSlot slots[kRingSteps];
  std::size_t made = 0;  // steps of the vector stage
  std::size_t done = 0;  // steps written
};

template <typename End>
LINECIPHER_AVX2 char* EncryptLinesWith(std::span<const BatchLine> lines, const AlphabetTable& table,
                                       End end, char* out) {
  const std::uint8_t* const codes = table.EncryptCodes() + kRow;  // row m: table number m + 1
  EncryptRing ring;
  for (const BatchLine& line : lines) {
    const char* const h = table.LetterRows()[line.header].data();
    const char* const first = table.TurnLetters() + static_cast<std::ptrdiff_t>(line.header) *
                                                        AlphabetTable::kTurnLettersRow;
    const std::uint8_t* const numbers =
        kNumbers.of_header[static_cast<std::size_t>(line.header)].data();
    char* const body = PutLineStart(h, out);
    const auto* const chars = reinterpret_cast<const unsigned char*>(line.text.data());
    const std::size_t n = line.text.size();
    if (n >= kStep) {
      std::size_t i = 0;
      std::size_t turn_at = 0;  // where in the turn the step begins
      for (;;) {
        ring.Step(codes, chars + i, kStep, turn_at, numbers, h, first, body + 2 * i);
        const std::size_t next = i + 2 * kStep <= n ? i + kStep : n - kStep;
        if (next == i) break;
        turn_at += next - i;
        if (turn_at >= kTurn) turn_at -= kTurn;
        i = next;
      }
    } else if (n > 0) {
      ring.Step(codes, chars, n, 0, numbers, h, first, body);
    }
    body[2 * n] = h[0];
    out = end.Put(body + 2 * n + 1);
  }
  ring.Finish(codes);
  return out;
}

// Decryption, 16 pairs a step, read four pairs a load: each pair's index in DecryptChars from
// the pair bytes of its header (two loads and an addition), its character put into a vector
// with one insertion, and the 16 characters written with one store. A line of 16 pairs or more is
// worked in whole steps, and the last 8 to 15 pairs by a step that overlaps the one before (it
// writes the same characters again); fewer pairs, and the pairs of a shorter line, one at a
// time.
constexpr int kPairStep = 16;

// The index of the pair whose bytes are the low two of `pair`, the first one lowest.
LINECIPHER_AVX2_INLINE unsigned IndexOfPair(std::uint64_t pair,
                                            const AlphabetTable::PairByte* bytes) {
  return bytes[static_cast<unsigned char>(pair >> 8)].position +
         bytes[static_cast<unsigned char>(pair)].number;
}

template <int kAt>
LINECIPHER_AVX2_INLINE __m128i InsertFour(__m128i plain, const unsigned char* pairs,
                                          const AlphabetTable::PairByte* bytes,
                                          const std::uint8_t* chars) {
  std::uint64_t four;  // the bytes of four pairs, the first one lowest
  std::memcpy(&four, pairs + 2 * kAt, 8);
  plain = _mm_insert_epi8(plain, chars[IndexOfPair(four, bytes)], kAt);
  plain = _mm_insert_epi8(plain, chars[IndexOfPair(four >> 16, bytes)], kAt + 1);
  plain = _mm_insert_epi8(plain, chars[IndexOfPair(four >> 32, bytes)], kAt + 2);
  return _mm_insert_epi8(plain, chars[IndexOfPair(four >> 48, bytes)], kAt + 3);
}

LINECIPHER_AVX2_INLINE void DecryptStep(const unsigned char* pairs,
                                        const AlphabetTable::PairByte* bytes,
                                        const std::uint8_t* chars, char* out) {
  __m128i plain = _mm_setzero_si128();
  plain = InsertFour<0>(plain, pairs, bytes, chars);
  plain = InsertFour<4>(plain, pairs, bytes, chars);
  plain = InsertFour<8>(plain, pairs, bytes, chars);
  plain = InsertFour<12>(plain, pairs, bytes, chars);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), plain);
}

template <typename End>
LINECIPHER_AVX2 char* DecryptLinesWith(std::span<const BatchLine> lines, const AlphabetTable& table,
                                       End end, char* out) {
  const std::uint8_t* const chars = table.DecryptChars();
  HeadersAhead headers(lines, table);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const AlphabetTable::PairByte* const bytes = table.PairByteRows()[headers.Take(k)].data();
    const std::size_t n = PlainLineLength(lines[k].text.size());
    const unsigned char* const pairs = PairsOf(lines[k].text);
    std::size_t j = 0;
    for (; j + kPairStep <= n; j += kPairStep) DecryptStep(pairs + 2 * j, bytes, chars, out + j);
    if (n - j >= kPairStep / 2 && j > 0) {
      DecryptStep(pairs + 2 * (n - kPairStep), bytes, chars, out + n - kPairStep);
    } else {
      for (; j + 4 <= n; j += 4) {
        std::uint64_t four;
        std::memcpy(&four, pairs + 2 * j, 8);
        for (std::size_t q = 0; q < 4; ++q) {
          out[j + q] = static_cast<char>(chars[IndexOfPair(four >> (16 * q), bytes)]);
        }
      }
      for (; j < n; ++j) {
        out[j] = static_cast<char>(chars[IndexOfPair(pairs[2 * j] | pairs[2 * j + 1] << 8, bytes)]);
      }
    }
    out = end.Put(out + n);
  }
  return out;
}

}  // namespace

char* DecryptLinesAvx2(std::span<const BatchLine> lines, const AlphabetTable& table,
                       std::string_view line_end, char* out) {
  return WithLineEnd(line_end, [&](auto end) { return DecryptLinesWith(lines, table, end, out); });
}

char* EncryptLinesAvx2(std::span<const BatchLine> lines, const AlphabetTable& table,
                       std::string_view line_end, char* out) {
  return WithLineEnd(line_end, [&](auto end) { return EncryptLinesWith(lines, table, end, out); });
}

}  // namespace linecipher::detail

#endif
