// The line kernels for processors with AVX-512 VBMI, 64 characters (32 pairs) a step. Byte
// permutations look characters up in the 160 characters of the header entry and places in its
// 256-byte place row, both held in registers, and work out the running table numbers; the one
// lookup per character that depends on two values (the code of a byte in the entry of its table
// number, the character of a pair's position in the entry that it names) is an ordinary load
// from the two-level tables of AlphabetTable. The steps of a batch run through a ring of
// stages, so that one step's loads overlap the vector work of the steps after it, across lines.
#include "cipher/line_kernels.hpp"

#if LINECIPHER_X86_KERNELS

#include <immintrin.h>

#include <array>
#include <cstdint>

// GCC 12 takes the deliberately undefined vectors inside some AVX-512 intrinsics for
// uninitialised values.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define LINECIPHER_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define LINECIPHER_AVX512_INLINE LINECIPHER_AVX512 inline __attribute__((always_inline))

namespace linecipher::detail {

namespace {

constexpr int kStep = 64;

constexpr TurnSums<kStep> kSums;

// Byte indices that interleave two vectors a and b: a[q] b[q] for q = 0 to 31 (low) and 32 to
// 63 (high).
struct Interleave {
  std::array<std::uint8_t, kStep> low{};
  std::array<std::uint8_t, kStep> high{};
  constexpr Interleave() {
    for (int q = 0; q < kStep / 2; ++q) {
      const std::size_t at = 2 * static_cast<std::size_t>(q);
      low[at] = static_cast<std::uint8_t>(q);
      low[at + 1] = static_cast<std::uint8_t>(kStep + q);
      high[at] = static_cast<std::uint8_t>(kStep / 2 + q);
      high[at + 1] = static_cast<std::uint8_t>(kStep + kStep / 2 + q);
    }
  }
};
constexpr Interleave kInterleave;

LINECIPHER_AVX512_INLINE __mmask64 FirstBytes(std::size_t count) {
  return count >= kStep ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

// The characters at `index` (0 to 159) of an entry held in h0, h1 and h2 (its bytes 128 on).
LINECIPHER_AVX512_INLINE __m512i Lookup160(__m512i index, __m512i h0, __m512i h1, __m512i h2) {
  const __m512i low = _mm512_permutex2var_epi8(h0, index, h1);
  return _mm512_mask_permutexvar_epi8(low, _mm512_movepi8_mask(index), index, h2);
}

// The bytes of a 256-byte row t0 to t3 at every byte of `index`.
LINECIPHER_AVX512_INLINE __m512i Lookup256(__m512i index, __m512i t0, __m512i t1, __m512i t2,
                                           __m512i t3) {
  const __m512i low = _mm512_permutex2var_epi8(t0, index, t1);
  const __m512i high = _mm512_permutex2var_epi8(t2, index, t3);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// The two-level tables are read with ordinary loads, which this kind of processor runs faster
// than gathers. Their indices go through memory: the vector stage of a step stores them to a
// ring of steps, and the loads read them back a few steps later. A vector stored and read back
// in parts at once (or parts stored and read back as a vector) would wait for the stores to
// complete; a few steps later (kLag) they are complete, and the stages of neighbouring steps,
// lines included, overlap.

struct EncryptConstants {
  __m512i one, turn, last_number, escape, low_pairs, high_pairs;
  const std::uint8_t* codes;  // row m is that of table number m + 1
};

// Table numbers less one, (header + sum + 158) modulo 159, for the characters from `turn_at`
// on in the turn.
LINECIPHER_AVX512_INLINE __m512i Numbers(std::size_t turn_at, __m512i header, __m512i wraps_from,
                                         const EncryptConstants& k) {
  const __m512i sums = _mm512_loadu_si512(kSums.sums.data() + turn_at);
  __m512i number = _mm512_sub_epi8(_mm512_add_epi8(sums, header), k.one);
  number = _mm512_mask_sub_epi8(number, _mm512_cmpge_epu8_mask(sums, wraps_from), number, k.turn);
  return _mm512_min_epu8(number, k.last_number);  // header + sum = 0 gives 255: 158
}

// Encryption runs in two stages kLag steps of 64 characters apart. The vector stage works out
// the table numbers and the first characters of the pairs, and stores the code indices (byte +
// 256 * number) to the ring; the pair stage reads each index back and puts its code into a
// vector with one insertion (a load and a byte insertion in one instruction, where a store of
// each code and a vector load of them would make the stores most of the work), turns the codes
// into second characters (and escape pairs) by permutations and writes the pairs.
struct EncryptSlot {
  alignas(64) std::uint16_t indices[kStep];
  alignas(64) char first[kStep];
  const char* h;  // the header entry
  char* pairs;
  std::size_t count;  // 1 to 64
};

LINECIPHER_AVX512_INLINE void EncryptVectorStage(const unsigned char* chars, std::size_t count,
                                                 std::size_t turn_at, __m512i header,
                                                 __m512i wraps_from, __m512i h0, __m512i h1,
                                                 __m512i h2, const EncryptConstants& k,
                                                 EncryptSlot& slot) {
  const __m512i bytes = _mm512_maskz_loadu_epi8(FirstBytes(count), chars);
  const __m512i number = Numbers(turn_at, header, wraps_from, k);
  _mm512_store_si512(slot.first, Lookup160(number, h0, h1, h2));
  _mm512_store_si512(slot.indices, _mm512_permutex2var_epi8(bytes, k.low_pairs, number));
  _mm512_store_si512(slot.indices + kStep / 2,
                     _mm512_permutex2var_epi8(bytes, k.high_pairs, number));
}

// The bytes of `codes` at the 16 indices from `at`. Where an encryption step is shorter than
// 64 characters, the indices past its end are those of NUL bytes, inside the table, and their
// codes are never written out; a decryption step's indices past its end are zeros.
LINECIPHER_AVX512_INLINE __m128i SixteenAt(const std::uint8_t* codes, const std::uint16_t* at) {
  __m128i sixteen = _mm_cvtsi32_si128(codes[at[0]]);
  sixteen = _mm_insert_epi8(sixteen, codes[at[1]], 1);
  sixteen = _mm_insert_epi8(sixteen, codes[at[2]], 2);
  sixteen = _mm_insert_epi8(sixteen, codes[at[3]], 3);
  sixteen = _mm_insert_epi8(sixteen, codes[at[4]], 4);
  sixteen = _mm_insert_epi8(sixteen, codes[at[5]], 5);
  sixteen = _mm_insert_epi8(sixteen, codes[at[6]], 6);
  sixteen = _mm_insert_epi8(sixteen, codes[at[7]], 7);
  sixteen = _mm_insert_epi8(sixteen, codes[at[8]], 8);
  sixteen = _mm_insert_epi8(sixteen, codes[at[9]], 9);
  sixteen = _mm_insert_epi8(sixteen, codes[at[10]], 10);
  sixteen = _mm_insert_epi8(sixteen, codes[at[11]], 11);
  sixteen = _mm_insert_epi8(sixteen, codes[at[12]], 12);
  sixteen = _mm_insert_epi8(sixteen, codes[at[13]], 13);
  sixteen = _mm_insert_epi8(sixteen, codes[at[14]], 14);
  return _mm_insert_epi8(sixteen, codes[at[15]], 15);
}

// The codes of the step's characters, 16 at a time as far as they go (zeros after them).
LINECIPHER_AVX512_INLINE __m512i CodesOf(const std::uint8_t* codes, const EncryptSlot& slot) {
  const std::uint16_t* const at = slot.indices;
  __m512i all = _mm512_castsi128_si512(SixteenAt(codes, at));
  if (slot.count > 16) all = _mm512_inserti32x4(all, SixteenAt(codes, at + 16), 1);
  if (slot.count > 32) all = _mm512_inserti32x4(all, SixteenAt(codes, at + 32), 2);
  if (slot.count > 48) all = _mm512_inserti32x4(all, SixteenAt(codes, at + 48), 3);
  return all;
}

LINECIPHER_AVX512_INLINE void EncryptPairStage(const EncryptConstants& k, const EncryptSlot& slot) {
  const char* const h = slot.h;
  const __m512i h0 = _mm512_loadu_si512(h);
  const __m512i h1 = _mm512_loadu_si512(h + kStep);
  const __m512i h2 = _mm512_maskz_loadu_epi8(FirstBytes(32), h + 2 * kStep);
  const __m512i codes = CodesOf(k.codes, slot);
  // A code from 160 on is an escape: H[160] H[code - 160].
  const __mmask64 escapes = _mm512_cmpge_epu8_mask(codes, k.escape);
  const __m512i second =
      Lookup160(_mm512_mask_sub_epi8(codes, escapes, codes, k.escape), h0, h1, h2);
  const __m512i first =
      _mm512_mask_blend_epi8(escapes, _mm512_load_si512(slot.first),
                             _mm512_permutexvar_epi8(_mm512_set1_epi8(kTurn - 2 * kStep), h2));
  const std::size_t count = slot.count;
  _mm512_mask_storeu_epi8(slot.pairs, FirstBytes(2 * count),
                          _mm512_permutex2var_epi8(first, k.low_pairs, second));
  if (count > kStep / 2) {
    _mm512_mask_storeu_epi8(slot.pairs + kStep, FirstBytes(2 * count - kStep),
                            _mm512_permutex2var_epi8(first, k.high_pairs, second));
  }
}

template <typename End>
LINECIPHER_AVX512 char* EncryptLinesWith(std::span<const BatchLine> lines,
                                         const AlphabetTable& table, End end, char* out) {
  EncryptConstants k;
  k.codes = table.EncryptCodes() + kRow;
  k.one = _mm512_set1_epi8(1);
  k.turn = _mm512_set1_epi8(static_cast<char>(kTurn));
  k.last_number = _mm512_set1_epi8(static_cast<char>(kTurn - 1));
  k.escape = _mm512_set1_epi8(static_cast<char>(kTurn + 1));
  k.low_pairs = _mm512_loadu_si512(kInterleave.low.data());
  k.high_pairs = _mm512_loadu_si512(kInterleave.high.data());
  EncryptSlot ring[kRingSteps];
  std::size_t made = 0;  // steps of the vector stage
  std::size_t done = 0;  // steps written
  for (const BatchLine& line : lines) {
    const char* const h = table.LetterRows()[line.header].data();
    const __m512i h0 = _mm512_loadu_si512(h);
    const __m512i h1 = _mm512_loadu_si512(h + kStep);
    const __m512i h2 = _mm512_maskz_loadu_epi8(FirstBytes(32), h + 2 * kStep);
    const __m512i header = _mm512_set1_epi8(static_cast<char>(line.header));
    const __m512i wraps_from = _mm512_set1_epi8(static_cast<char>(kTurn + 1 - line.header));
    char* const body = PutLineStart(h, out);
    const auto* const chars = reinterpret_cast<const unsigned char*>(line.text.data());
    const std::size_t n = line.text.size();
    std::size_t turn_at = 0;  // where in the turn the step begins
    for (std::size_t i = 0; i < n; i += kStep) {
      EncryptSlot& slot = ring[made++ % kRingSteps];
      slot.h = h;
      slot.pairs = body + 2 * i;
      slot.count = n - i < kStep ? n - i : kStep;
      EncryptVectorStage(chars + i, slot.count, turn_at, header, wraps_from, h0, h1, h2, k, slot);
      if (made - done > kLag) EncryptPairStage(k, ring[done++ % kRingSteps]);
      turn_at += kStep;
      if (turn_at >= kTurn) turn_at -= kTurn;
    }
    body[2 * n] = h[0];
    out = end.Put(body + 2 * n + 1);
  }
  for (; done < made; ++done) EncryptPairStage(k, ring[done % kRingSteps]);
  return out;
}

// Decryption runs in two stages kLag steps of 32 pairs apart: the vector stage stores each
// step's 32 two-byte indices into the decrypted characters to the ring, and the lookups of a
// step read them back, one load an index, and put the characters into a vector.

// The characters of `count` (1 to 32) pairs from their indices, put into a vector one
// insertion a character and written with one store.
LINECIPHER_AVX512_INLINE void LookUpStep(const std::uint16_t* indices, std::size_t count,
                                         const std::uint8_t* chars, char* out) {
  __m512i plain = _mm512_castsi128_si512(SixteenAt(chars, indices));
  if (count > kStep / 4) plain = _mm512_inserti32x4(plain, SixteenAt(chars, indices + 16), 1);
  _mm512_mask_storeu_epi8(out, FirstBytes(count), plain);
}

template <typename End>
LINECIPHER_AVX512 char* DecryptLinesWith(std::span<const BatchLine> lines,
                                         const AlphabetTable& table, End end, char* out) {
  const std::uint8_t* const chars = table.DecryptChars();
  alignas(64) std::uint16_t indices[kRingSteps][kStep / 2];
  char* outs[kRingSteps];
  std::size_t counts[kRingSteps];
  std::size_t made = 0;  // steps of the vector stage
  std::size_t done = 0;  // steps looked up
  HeadersAhead headers(lines, table);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::uint8_t* const places = table.PlaceRows()[headers.Take(k)].data();
    const std::size_t n = PlainLineLength(lines[k].text.size());
    const unsigned char* const pairs = PairsOf(lines[k].text);
    const __m512i t0 = _mm512_loadu_si512(places);
    const __m512i t1 = _mm512_loadu_si512(places + kStep);
    const __m512i t2 = _mm512_loadu_si512(places + 2 * kStep);
    const __m512i t3 = _mm512_loadu_si512(places + 3 * kStep);
    for (std::size_t j = 0; j < n; j += kStep / 2) {
      const std::size_t step = n - j < kStep / 2 ? n - j : kStep / 2;
      const __m512i bytes = _mm512_maskz_loadu_epi8(FirstBytes(2 * step), pairs + 2 * j);
      const std::size_t slot = made++ % kRingSteps;
      _mm512_store_si512(indices[slot], Lookup256(bytes, t0, t1, t2, t3));
      outs[slot] = out + j;
      counts[slot] = step;
      if (made - done > kLag) {
        const std::size_t ready = done++ % kRingSteps;
        LookUpStep(indices[ready], counts[ready], chars, outs[ready]);
      }
    }
    out = end.Put(out + n);
  }
  for (; done < made; ++done) {
    const std::size_t ready = done % kRingSteps;
    LookUpStep(indices[ready], counts[ready], chars, outs[ready]);
  }
  return out;
}

// The kernels of a single line (EncryptLineTo, DecryptLineTo), where the batch's stages would
// read back what was stored just before and wait for it: the indices reach the loads through
// registers (vmovq, vpextrq), a vector of indices holding 32 two-byte indices, eight in each of
// its four 16-byte parts.
namespace single_line {

// Outside bytes, which encryption writes as an escape pair, marked 0xFF.
struct OutsideBytes {
  std::array<std::uint8_t, kRow> marks{};
  constexpr OutsideBytes() {
    for (int c = 0; c < kRow; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      const bool outside = !InRepertoire(byte) && byte != 0 && byte != '\r' && byte != '\n';
      marks[static_cast<std::size_t>(c)] = outside ? 0xFF : 0;
    }
  }
};
constexpr OutsideBytes kOutside;

// The 16-byte part `kPart` (0 to 3) of `v`.
template <int kPart>
LINECIPHER_AVX512_INLINE __m128i PartOf(__m512i v) {
  if constexpr (kPart == 0) {
    return _mm512_castsi512_si128(v);
  } else {
    return _mm512_extracti32x4_epi32(v, kPart);
  }
}

// Calls put(q, index q) for the indices q of part kPart below `count`; whether any follow.
template <int kPart, typename Put>
LINECIPHER_AVX512_INLINE bool EachIndexOfPart(__m512i indices, std::size_t count, Put& put) {
  constexpr std::size_t kFirst = 8 * kPart;
  const __m128i eight = PartOf<kPart>(indices);
  const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eight));
  const auto high = static_cast<std::uint64_t>(_mm_extract_epi64(eight, 1));
  if (count >= kFirst + 8) [[likely]] {
    put(kFirst, low & 0xFFFF);
    put(kFirst + 1, (low >> 16) & 0xFFFF);
    put(kFirst + 2, (low >> 32) & 0xFFFF);
    put(kFirst + 3, low >> 48);
    put(kFirst + 4, high & 0xFFFF);
    put(kFirst + 5, (high >> 16) & 0xFFFF);
    put(kFirst + 6, (high >> 32) & 0xFFFF);
    put(kFirst + 7, high >> 48);
    return count > kFirst + 8;
  }
  for (std::size_t q = kFirst; q < count; ++q) {
    put(q, ((q < kFirst + 4 ? low : high) >> (16 * (q % 4))) & 0xFFFF);
  }
  return false;
}

// Calls put(q, index q) for the first `count` (up to 32) indices of `indices`.
template <typename Put>
LINECIPHER_AVX512_INLINE void EachIndex(__m512i indices, std::size_t count, Put put) {
  EachIndexOfPart<0>(indices, count, put) && EachIndexOfPart<1>(indices, count, put) &&
      EachIndexOfPart<2>(indices, count, put) && EachIndexOfPart<3>(indices, count, put);
}

struct EncryptConstants {
  __m512i h0, h1, h2;  // the header entry
  __m512i header, wraps_from, one, turn, last_number;
  __m512i low_pairs, high_pairs;
  __m512i outside0, outside1, outside2, outside3;
  const std::uint8_t* codes;  // row m is that of table number m + 1
  const char* h;
};

// Table numbers less one, (header + sum + 158) modulo 159, for the characters from `turn_at`
// on in the turn.
LINECIPHER_AVX512_INLINE __m512i Numbers(std::size_t turn_at, const EncryptConstants& k) {
  const __m512i sums = _mm512_loadu_si512(kSums.sums.data() + turn_at);
  __m512i number = _mm512_sub_epi8(_mm512_add_epi8(sums, k.header), k.one);
  number = _mm512_mask_sub_epi8(number, _mm512_cmpge_epu8_mask(sums, k.wraps_from), number, k.turn);
  return _mm512_min_epu8(number, k.last_number);  // header + sum = 0 gives 255: 158
}

// The pairs of `count` (1 to 64) characters at `chars`.
LINECIPHER_AVX512_INLINE void EncryptStep(const unsigned char* chars, std::size_t count,
                                          std::size_t turn_at, const EncryptConstants& k,
                                          char* pairs) {
  const __m512i bytes = _mm512_maskz_loadu_epi8(FirstBytes(count), chars);
  const __m512i number = Numbers(turn_at, k);
  // First characters H[t] everywhere; then the second ones, and the escapes.
  const __m512i first = Lookup160(number, k.h0, k.h1, k.h2);
  _mm512_mask_storeu_epi8(pairs, FirstBytes(2 * count),
                          _mm512_permutex2var_epi8(first, k.low_pairs, first));
  if (count > kStep / 2) {
    _mm512_mask_storeu_epi8(pairs + kStep, FirstBytes(2 * count - kStep),
                            _mm512_permutex2var_epi8(first, k.high_pairs, first));
  }
  // Code indices: byte + 256 * number.
  const __m512i low = _mm512_permutex2var_epi8(bytes, k.low_pairs, number);
  const __m512i high = _mm512_permutex2var_epi8(bytes, k.high_pairs, number);
  const std::uint8_t* const codes = k.codes;
  const char* const h = k.h;
  const std::size_t low_count = count < kStep / 2 ? count : kStep / 2;
  if (_mm512_test_epi8_mask(Lookup256(bytes, k.outside0, k.outside1, k.outside2, k.outside3),
                            k.one) == 0) [[likely]] {
    EachIndex(low, low_count,
              [=](std::size_t q, std::uint64_t index) { pairs[2 * q + 1] = h[codes[index]]; });
    if (count > kStep / 2) {
      EachIndex(high, count - kStep / 2, [=](std::size_t q, std::uint64_t index) {
        pairs[kStep + 2 * q + 1] = h[codes[index]];
      });
    }
  } else {
    auto put = [=](char* pair, unsigned code) {
      if (code >= kTurn + 1) {
        pair[0] = h[kTurn];
        pair[1] = h[code - (kTurn + 1)];
      } else {
        pair[1] = h[code];
      }
    };
    EachIndex(low, low_count,
              [=](std::size_t q, std::uint64_t index) { put(pairs + 2 * q, codes[index]); });
    if (count > kStep / 2) {
      EachIndex(high, count - kStep / 2, [=](std::size_t q, std::uint64_t index) {
        put(pairs + kStep + 2 * q, codes[index]);
      });
    }
  }
}

// The plaintext of `count` (1 to 32) pairs, read with the place row t0 to t3.
LINECIPHER_AVX512_INLINE void DecryptStep(const unsigned char* pairs, std::size_t count, __m512i t0,
                                          __m512i t1, __m512i t2, __m512i t3,
                                          const std::uint8_t* chars, char* out) {
  const __m512i bytes = _mm512_maskz_loadu_epi8(FirstBytes(2 * count), pairs);
  EachIndex(Lookup256(bytes, t0, t1, t2, t3), count,
            [=](std::size_t q, std::uint64_t index) { out[q] = static_cast<char>(chars[index]); });
}

}  // namespace single_line

}  // namespace

char* EncryptLinesAvx512(std::span<const BatchLine> lines, const AlphabetTable& table,
                         std::string_view line_end, char* out) {
  return WithLineEnd(line_end, [&](auto end) { return EncryptLinesWith(lines, table, end, out); });
}

char* DecryptLinesAvx512(std::span<const BatchLine> lines, const AlphabetTable& table,
                         std::string_view line_end, char* out) {
  return WithLineEnd(line_end, [&](auto end) { return DecryptLinesWith(lines, table, end, out); });
}

LINECIPHER_AVX512 void EncryptBodyAvx512(const unsigned char* line, std::size_t n,
                                         const AlphabetTable& table, int header, char* out) {
  single_line::EncryptConstants k;
  k.h = table.LetterRows()[header].data();
  k.codes = table.EncryptCodes() + kRow;
  k.h0 = _mm512_loadu_si512(k.h);
  k.h1 = _mm512_loadu_si512(k.h + kStep);
  k.h2 = _mm512_maskz_loadu_epi8(FirstBytes(32), k.h + 2 * kStep);
  k.header = _mm512_set1_epi8(static_cast<char>(header));
  k.wraps_from = _mm512_set1_epi8(static_cast<char>(kTurn + 1 - header));
  k.one = _mm512_set1_epi8(1);
  k.turn = _mm512_set1_epi8(static_cast<char>(kTurn));
  k.last_number = _mm512_set1_epi8(static_cast<char>(kTurn - 1));
  k.low_pairs = _mm512_loadu_si512(kInterleave.low.data());
  k.high_pairs = _mm512_loadu_si512(kInterleave.high.data());
  k.outside0 = _mm512_loadu_si512(single_line::kOutside.marks.data());
  k.outside1 = _mm512_loadu_si512(single_line::kOutside.marks.data() + kStep);
  k.outside2 = _mm512_loadu_si512(single_line::kOutside.marks.data() + 2 * kStep);
  k.outside3 = _mm512_loadu_si512(single_line::kOutside.marks.data() + 3 * kStep);
  std::size_t turn_at = 0;  // where in the turn the step begins
  for (std::size_t i = 0; i < n; i += kStep) {
    const std::size_t left = n - i;
    if (left >= kStep) {
      single_line::EncryptStep(line + i, kStep, turn_at, k, out + 2 * i);
    } else {
      single_line::EncryptStep(line + i, left, turn_at, k, out + 2 * i);
    }
    turn_at += kStep;
    if (turn_at >= kTurn) turn_at -= kTurn;
  }
}

LINECIPHER_AVX512 void DecryptBodyAvx512(const unsigned char* pairs, std::size_t n,
                                         const AlphabetTable& table, int header, char* out) {
  const std::uint8_t* const places = table.PlaceRows()[header].data();
  const std::uint8_t* const chars = table.DecryptChars();
  const __m512i t0 = _mm512_loadu_si512(places);
  const __m512i t1 = _mm512_loadu_si512(places + kStep);
  const __m512i t2 = _mm512_loadu_si512(places + 2 * kStep);
  const __m512i t3 = _mm512_loadu_si512(places + 3 * kStep);
  // Each pair's two places as one two-byte index into `chars`: number + 256 * position.
  std::size_t j = 0;
  for (; j + kStep / 2 <= n; j += kStep / 2) {
    single_line::DecryptStep(pairs + 2 * j, kStep / 2, t0, t1, t2, t3, chars, out + j);
  }
  if (j < n) single_line::DecryptStep(pairs + 2 * j, n - j, t0, t1, t2, t3, chars, out + j);
}

}  // namespace linecipher::detail

#endif
