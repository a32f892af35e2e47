#pragma once

// The loops of line encryption and decryption, over a batch of lines and over the body of a
// single line, in a portable form and in forms for the instruction sets of some processors,
// chosen when the program first uses them. Every form writes exactly the same bytes; tests and
// benchmarks pick each in turn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "cipher/alphabet_table.hpp"
#include "cipher/line_cipher.hpp"

// The x86-64 kernels are built with GCC and Clang, which compile each for its own instruction
// set within an ordinary build and tell at run time what the processor has.
#if defined(__x86_64__) && defined(__GNUC__)
#define LINECIPHER_X86_KERNELS 1
#else
#define LINECIPHER_X86_KERNELS 0
#endif

namespace linecipher::detail {

/// Writes the cipher lines of `lines`, each followed by `line_end`, from `out`, as
/// EncryptLinesTo does; returns the end of what it wrote.
using EncryptLines = char* (*)(std::span<const BatchLine> lines, const AlphabetTable& table,
                               std::string_view line_end, char* out);

/// Writes the plaintexts of the cipher lines `lines`, each followed by `line_end`, from `out`, as
/// DecryptLinesTo does; returns the end of what it wrote.
using DecryptLines = char* (*)(std::span<const BatchLine> lines, const AlphabetTable& table,
                               std::string_view line_end, char* out);

/// Writes the 2n body bytes of the cipher line of the n bytes at `line` under header number
/// `header` (0 to 158) to `out`: one pair per byte, H[t] H[p] or the escape pair.
using EncryptBody = void (*)(const unsigned char* line, std::size_t n, const AlphabetTable& table,
                             int header, char* out);

/// Writes the n plaintext bytes of the n pairs at `pairs` to `out`, read with the entry of
/// header number `header` (0 to 159).
using DecryptBody = void (*)(const unsigned char* pairs, std::size_t n, const AlphabetTable& table,
                             int header, char* out);

struct LineKernels {
  const char* name;
  EncryptLines encrypt;
  DecryptLines decrypt;
  EncryptBody encrypt_body;  // of a single line
  DecryptBody decrypt_body;
};

/// The kernels that this processor can run: the portable ones first, the fastest last.
std::span<const LineKernels> RunnableLineKernels();

/// The kernels that the line operations use: the fastest runnable ones unless others were set.
const LineKernels& ActiveLineKernels();

/// Makes the line operations use `kernels`, which must be among RunnableLineKernels(). Meant
/// for tests and benchmarks; not to be called while other threads encrypt or decrypt.
void UseLineKernels(const LineKernels& kernels);

// What the kernels share.

/// A line end of kSize bytes, written with one store of known size: the usual ones ("", "\n",
/// "\r\n").
template <std::size_t kSize>
struct ShortLineEnd {
  explicit ShortLineEnd(std::string_view end) { std::memcpy(bytes, end.data(), kSize); }
  char* Put(char* at) const {
    std::memcpy(at, bytes, kSize);
    return at + kSize;
  }
  char bytes[kSize];
};

template <>
struct ShortLineEnd<0> {
  explicit ShortLineEnd(std::string_view) {}
  char* Put(char* at) const { return at; }
};

/// Any other line end.
struct AnyLineEnd {
  explicit AnyLineEnd(std::string_view end) : bytes(end) {}
  char* Put(char* at) const {
    std::memcpy(at, bytes.data(), bytes.size());
    return at + bytes.size();
  }
  std::string_view bytes;
};

/// Calls work(line end) with the line end `end` as one of the types above.
template <typename Work>
char* WithLineEnd(std::string_view end, Work work) {
  switch (end.size()) {
    case 0:
      return work(ShortLineEnd<0>(end));
    case 1:
      return work(ShortLineEnd<1>(end));
    case 2:
      return work(ShortLineEnd<2>(end));
    default:
      return work(AnyLineEnd(end));
  }
}

/// Writes the three characters that begin a cipher line under the header entry `h` (its header
/// key but for the last character) from `out`; returns where the line's pairs begin.
inline char* PutLineStart(const char* h, char* out) {
  out[0] = h[1];
  out[1] = h[2];
  out[2] = h[3];
  return out + 3;
}

/// The header number of the cipher line `text`, found by its header key (the last character
/// followed by the first three); 0 for a line too short to hold a pair, which gives no text.
inline int HeaderNumberOfLine(std::string_view text, const AlphabetTable& table) {
  if (text.size() < CipherLineLength(1)) return 0;
  const auto* const c = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint32_t key =
      static_cast<std::uint32_t>(c[text.size() - 1]) | static_cast<std::uint32_t>(c[0]) << 8 |
      static_cast<std::uint32_t>(c[1]) << 16 | static_cast<std::uint32_t>(c[2]) << 24;
  return table.HeaderNumberOfKey(key);
}

/// The header numbers of the cipher lines of a batch, taken in order: each found while the line
/// before is worked on.
class HeadersAhead {
 public:
  HeadersAhead(std::span<const BatchLine> lines, const AlphabetTable& table)
      : lines_(lines),
        table_(table),
        next_(lines.empty() ? 0 : HeaderNumberOfLine(lines.front().text, table)) {}

  /// The header number of line k, the lines taken in order; finds that of the next one.
  int Take(std::size_t k) {
    const int header = next_;
    if (k + 1 < lines_.size()) next_ = HeaderNumberOfLine(lines_[k + 1].text, table_);
    return header;
  }

 private:
  std::span<const BatchLine> lines_;
  const AlphabetTable& table_;
  int next_;
};

/// Where the pairs of the cipher line `text` begin.
inline const unsigned char* PairsOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data()) + 3;
}

// What the vector kernels share: the turn of 159 table numbers, the 256 bytes of a row of the
// lookup tables, and the ring of steps that their batch forms run through, kRingSteps steps
// long with stages kLag steps apart.
inline constexpr int kTurn = 159;
inline constexpr int kRow = 256;
inline constexpr std::size_t kRingSteps = 16;  // a power of two, over 2 * kLag
inline constexpr std::size_t kLag = 4;

/// sums[j]: the running sum of the steps after j + 1 characters, modulo 159 (see
/// line_cipher.cpp), repeated for kExtra more so that a vector kernel's step of kExtra values can
/// start anywhere in the turn.
template <int kExtra>
struct TurnSums {
  std::array<std::uint8_t, kTurn + kExtra> sums{};
  constexpr TurnSums() {
    int sum = 0;
    for (int j = 0; j < kTurn; ++j) {
      sum = (sum + j + 1) % kTurn;
      sums[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(sum);
    }
    for (int j = kTurn; j < kTurn + kExtra; ++j) {
      sums[static_cast<std::size_t>(j)] = sums[static_cast<std::size_t>(j - kTurn)];
    }
  }
};

#if LINECIPHER_X86_KERNELS
/// The batch kernels for processors with AVX2; RunnableLineKernels lists them only where the
/// processor has it.
char* EncryptLinesAvx2(std::span<const BatchLine> lines, const AlphabetTable& table,
                       std::string_view line_end, char* out);
char* DecryptLinesAvx2(std::span<const BatchLine> lines, const AlphabetTable& table,
                       std::string_view line_end, char* out);

/// The kernels for processors with AVX-512 VBMI; RunnableLineKernels lists them only where the
/// processor has it.
char* EncryptLinesAvx512(std::span<const BatchLine> lines, const AlphabetTable& table,
                         std::string_view line_end, char* out);
char* DecryptLinesAvx512(std::span<const BatchLine> lines, const AlphabetTable& table,
                         std::string_view line_end, char* out);
void EncryptBodyAvx512(const unsigned char* line, std::size_t n, const AlphabetTable& table,
                       int header, char* out);
void DecryptBodyAvx512(const unsigned char* pairs, std::size_t n, const AlphabetTable& table,
                       int header, char* out);
#endif

}  // namespace linecipher::detail
