#include "cipher/line_cipher.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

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

// The running table numbers without the chain of sums: the steps of one whole turn of 159
// characters (0 to 158 modulo 159) add up to 79 times 159, so the sum after j + 1 characters of
// a turn is the same in every turn, and the table number of that character depends on the
// header number and j alone. kNumbers.of_header[header][j] is that table number less one.
struct RunningNumbers {
  std::array<std::array<std::uint8_t, kLastRunning>, kLastRunning> of_header{};
  constexpr RunningNumbers() {
    for (int header = 0; header < kLastRunning; ++header) {
      int sum = 0;
      for (int j = 0; j < kLastRunning; ++j) {
        sum = (sum + j + 1) % kLastRunning;
        of_header[static_cast<std::size_t>(header)][static_cast<std::size_t>(j)] =
            static_cast<std::uint8_t>((header + sum + kLastRunning - 1) % kLastRunning);
      }
    }
  }
};
constexpr RunningNumbers kNumbers;

void EncryptBodyPortable(const unsigned char* line, std::size_t n, const AlphabetTable& table,
                         int header, char* out) {
  const std::uint8_t* const codes = table.EncryptCodes() + kRow;  // row m: table number m + 1
  const char* const h = table.LetterRows()[header].data();
  const std::uint8_t* const numbers = kNumbers.of_header[static_cast<std::size_t>(header)].data();
  while (n > 0) {
    const std::size_t count = n < kLastRunning ? n : kLastRunning;  // one turn
    for (std::size_t j = 0; j < count; ++j) {
      const unsigned number = numbers[j];
      const unsigned code = codes[number << 8 | line[j]];
      char pair[2] = {h[number], h[code]};
      if (code >= kFirstEscapeCode) [[unlikely]] {
        pair[0] = h[kFirstEscapeCode - 1];
        pair[1] = h[code - kFirstEscapeCode];
      }
      std::memcpy(out + 2 * j, pair, 2);
    }
    line += count;
    out += 2 * count;
    n -= count;
  }
}

void DecryptBodyPortable(const unsigned char* pairs, std::size_t n, const AlphabetTable& table,
                         int header, char* out) {
  const std::uint8_t* const places = table.PlaceRows()[header].data();
  const std::uint8_t* const chars = table.DecryptChars();
  for (std::size_t j = 0; j < n; ++j) {
    const unsigned number = places[pairs[2 * j]];
    const unsigned place = places[pairs[2 * j + 1]];
    out[j] = static_cast<char>(chars[place * kRow + number]);
  }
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
  // Each line's header number is found while the line before is worked on.
  const std::size_t count = lines.size();
  int next = count > 0 ? HeaderNumberOfLine(lines[0].text, table) : 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int header = next;
    if (k + 1 < count) next = HeaderNumberOfLine(lines[k + 1].text, table);
    const std::string_view text = lines[k].text;
    const std::size_t n = PlainLineLength(text.size());
    DecryptBodyPortable(reinterpret_cast<const unsigned char*>(text.data()) + 3, n, table, header,
                        out);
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
constexpr LineKernels kAvx2{"avx2", EncryptLinesAvx2, DecryptLinesPortable, EncryptBodyPortable,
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
