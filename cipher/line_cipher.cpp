#include "cipher/line_cipher.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cipher/line_kernels.hpp"

namespace linecipher {

namespace detail {

namespace {

// Table numbers that place characters run from 1 to 159: each step adds the character's index
// and subtracts 159 once when the sum passes 159. The step is taken modulo 159, which changes
// nothing for lines of up to 159 characters and keeps longer ones inside the table.
constexpr int kLastRunning = 159;
// Encryption codes from here on are escapes: H[160] and H[code - 160].
constexpr unsigned kFirstEscapeCode = AlphabetTable::kAlphabetLength;

// The pair of the character `c` at `step` of its turn, from the pairs of its header: its code's
// second character with the step's first character put in front, or its code's whole escape
// pair.
inline void PutPair(unsigned char c, const AlphabetTable::TurnStep& step, const std::uint8_t* codes,
                    const std::uint16_t* pairs, char* out) {
  const unsigned code = codes[step.codes_row + c];
  std::uint16_t pair = pairs[code];
  if (code < kFirstEscapeCode) [[likely]] {
    pair = static_cast<std::uint16_t>(pair | step.first);
  }
  std::memcpy(out, &pair, 2);
}

// The pairs of the eight characters in `eight` (the first one in its low byte) at the steps
// from `steps`.
template <std::size_t... kQ>
inline void PutEightPairs(std::uint64_t eight, const AlphabetTable::TurnStep* steps,
                          const std::uint8_t* codes, const std::uint16_t* pairs, char* out,
                          std::index_sequence<kQ...>) {
  (PutPair(static_cast<unsigned char>(eight >> (8 * kQ)), steps[kQ], codes, pairs, out + 2 * kQ),
   ...);
}

// A character costs a load of its code from the row that its step of the turn names, one of
// its pair and one of the step's first character; where the machine keeps the low byte of a
// number first, the line is read eight characters a load.
void EncryptBodyPortable(const unsigned char* line, std::size_t n, const AlphabetTable& table,
                         int header, char* out) {
  const std::uint8_t* const codes = table.EncryptCodes();
  const AlphabetTable::TurnStep* const steps = table.TurnStepRows()[header].data();
  const std::uint16_t* const pairs = table.CodePairRows()[header].data();
  while (n > 0) {
    const std::size_t count = n < kLastRunning ? n : kLastRunning;  // one turn
    std::size_t j = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; j + 8 <= count; j += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, line + j, 8);
        PutEightPairs(eight, steps + j, codes, pairs, out + 2 * j, std::make_index_sequence<8>{});
      }
    }
    for (; j < count; ++j) PutPair(line[j], steps[j], codes, pairs, out + 2 * j);
    line += count;
    out += 2 * count;
    n -= count;
  }
}

// The character of the pair of bytes `first` and `second`, read with the pair bytes of its
// header: a load for each byte and one for the character.
inline char PlainOf(unsigned first, unsigned second, const AlphabetTable::PairByte* bytes,
                    const std::uint8_t* chars) {
  return static_cast<char>(chars[bytes[second].position + bytes[first].number]);
}

// The characters of the four pairs in `four` (the first byte in its low byte).
template <std::size_t... kQ>
inline void PutFourPlain(std::uint64_t four, const AlphabetTable::PairByte* bytes,
                         const std::uint8_t* chars, char* out, std::index_sequence<kQ...>) {
  ((out[kQ] = PlainOf(static_cast<unsigned char>(four >> (16 * kQ)),
                      static_cast<unsigned char>(four >> (16 * kQ + 8)), bytes, chars)),
   ...);
}

// Where the machine keeps the low byte of a number first, the pairs are read four a load.
void DecryptBodyPortable(const unsigned char* pairs, std::size_t n, const AlphabetTable& table,
                         int header, char* out) {
  const AlphabetTable::PairByte* const bytes = table.PairByteRows()[header].data();
  const std::uint8_t* const chars = table.DecryptChars();
  std::size_t j = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; j + 4 <= n; j += 4) {
      std::uint64_t four;
      std::memcpy(&four, pairs + 2 * j, 8);
      PutFourPlain(four, bytes, chars, out + j, std::make_index_sequence<4>{});
    }
  }
  for (; j < n; ++j) out[j] = PlainOf(pairs[2 * j], pairs[2 * j + 1], bytes, chars);
}

template <typename End>
char* EncryptLinesPortableWith(std::span<const BatchLine> lines, const AlphabetTable& table,
                               End end, char* out) {
  for (const BatchLine& line : lines) {
    const std::size_t n = line.text.size();
    const char* const h = table.LetterRows()[line.header].data();
    out[0] = h[1];
    out[1] = h[2];
    out[2] = h[3];
    EncryptBodyPortable(reinterpret_cast<const unsigned char*>(line.text.data()), n, table,
                        line.header, out + 3);
    out[3 + 2 * n] = h[0];
    out = end.Put(out + CipherLineLength(n));
  }
  return out;
}

char* EncryptLinesPortable(std::span<const BatchLine> lines, const AlphabetTable& table,
                           std::string_view line_end, char* out) {
  return WithLineEnd(line_end,
                     [&](auto end) { return EncryptLinesPortableWith(lines, table, end, out); });
}

template <typename End>
char* DecryptLinesPortableWith(std::span<const BatchLine> lines, const AlphabetTable& table,
                               End end, char* out) {
  HeadersAhead headers(lines, table);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int header = headers.Take(k);
    const std::size_t n = PlainLineLength(lines[k].text.size());
    DecryptBodyPortable(PairsOf(lines[k].text), n, table, header, out);
    out = end.Put(out + n);
  }
  return out;
}

char* DecryptLinesPortable(std::span<const BatchLine> lines, const AlphabetTable& table,
                           std::string_view line_end, char* out) {
  return WithLineEnd(line_end,
                     [&](auto end) { return DecryptLinesPortableWith(lines, table, end, out); });
}

constexpr LineKernels kPortable{"portable", EncryptLinesPortable, DecryptLinesPortable,
                                EncryptBodyPortable, DecryptBodyPortable};
#if LINECIPHER_X86_KERNELS
// Its single-line forms are the portable ones.
constexpr LineKernels kAvx2{"avx2", EncryptLinesAvx2, DecryptLinesAvx2, EncryptBodyPortable,
                            DecryptBodyPortable};
constexpr LineKernels kAvx512{"avx512vbmi", EncryptLinesAvx512, DecryptLinesAvx512,
                              EncryptBodyAvx512, DecryptBodyAvx512};
#endif

struct Runnable {
  std::array<LineKernels, 3> kernels{};
  std::size_t count = 0;
};

Runnable FindRunnable() {
  Runnable found;
  found.kernels[found.count++] = kPortable;
#if LINECIPHER_X86_KERNELS && !defined(LINECIPHER_PORTABLE_KERNELS_ONLY)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) found.kernels[found.count++] = kAvx2;
#if !defined(LINECIPHER_AVX2_KERNELS_ONLY)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi")) {
    found.kernels[found.count++] = kAvx512;
  }
#endif
#endif
  return found;
}

const Runnable& RunnableKernels() {
  static const Runnable runnable = FindRunnable();
  return runnable;
}

// Set on first use; every thread that finds it unset sets the same value.
std::atomic<const LineKernels*> active{nullptr};

}  // namespace

std::span<const LineKernels> RunnableLineKernels() {
  const Runnable& runnable = RunnableKernels();
  return {runnable.kernels.data(), runnable.count};
}

const LineKernels& ActiveLineKernels() {
  const LineKernels* kernels = active.load(std::memory_order_relaxed);
  if (kernels == nullptr) {
    kernels = &RunnableLineKernels().back();
    active.store(kernels, std::memory_order_relaxed);
  }
  return *kernels;
}

void UseLineKernels(const LineKernels& kernels) {
  active.store(&kernels, std::memory_order_relaxed);
}

}  // namespace detail

namespace {

const detail::LineKernels& Active() { return detail::ActiveLineKernels(); }

}  // namespace

// A single line has kernels of its own: the batch kernels' stages, run on one line, would wait
// for their own stores.
void EncryptLineTo(std::string_view line, const AlphabetTable& table, int header, char* out) {
  const char* const h = table.LetterRows()[header].data();
  out[0] = h[1];
  out[1] = h[2];
  out[2] = h[3];
  Active().encrypt_body(reinterpret_cast<const unsigned char*>(line.data()), line.size(), table,
                        header, out + 3);
  out[3 + 2 * line.size()] = h[0];
}

std::string EncryptLine(std::string_view line, const AlphabetTable& table, int header) {
  std::string out(CipherLineLength(line.size()), '\0');
  EncryptLineTo(line, table, header, out.data());
  return out;
}

std::string EncryptLine(std::string_view line, const AlphabetTable& table, Random& random) {
  return EncryptLine(line, table, random.Draw(kHeaderNumbers));
}

void DecryptLineTo(std::string_view cipher, const AlphabetTable& table, char* out) {
  const std::size_t pairs = PlainLineLength(cipher.size());
  if (pairs == 0) return;
  Active().decrypt_body(reinterpret_cast<const unsigned char*>(cipher.data()) + 3, pairs, table,
                        detail::HeaderNumberOfLine(cipher, table), out);
}

std::string DecryptLine(std::string_view cipher, const AlphabetTable& table) {
  std::string out(PlainLineLength(cipher.size()), '\0');
  DecryptLineTo(cipher, table, out.data());
  return out;
}

char* EncryptLinesTo(std::span<const BatchLine> lines, const AlphabetTable& table,
                     std::string_view line_end, char* out) {
  return Active().encrypt(lines, table, line_end, out);
}

char* DecryptLinesTo(std::span<const BatchLine> lines, const AlphabetTable& table,
                     std::string_view line_end, char* out) {
  return Active().decrypt(lines, table, line_end, out);
}

}  // namespace linecipher
