#pragma once

// The inner loops of line encryption and decryption, in a portable form and in forms for the
// instruction sets of some processors, chosen when the program first uses them. Every form
// writes exactly the same bytes; tests and benchmarks pick each in turn.

#include <cstddef>
#include <span>

#include "cipher/alphabet_table.hpp"

// The x86-64 kernels are built with GCC and Clang, which compile each for its own instruction
// set within an ordinary build and tell at run time what the processor has.
#if defined(__x86_64__) && defined(__GNUC__)
#define LINECIPHER_X86_KERNELS 1
#else
#define LINECIPHER_X86_KERNELS 0
#endif

namespace linecipher::detail {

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
  EncryptBody encrypt;
  DecryptBody decrypt;
};

/// The kernels that this processor can run: the portable ones first, the fastest last.
std::span<const LineKernels> RunnableLineKernels();

/// The kernels that the line operations use: the fastest runnable ones unless others were set.
const LineKernels& ActiveLineKernels();

/// Makes the line operations use `kernels`, which must be among RunnableLineKernels(). Meant
/// for tests and benchmarks; not to be called while other threads encrypt or decrypt.
void UseLineKernels(const LineKernels& kernels);

#if LINECIPHER_X86_KERNELS
/// The kernels for processors with AVX-512 VBMI; RunnableLineKernels lists them only where the
/// processor has it.
void EncryptBodyAvx512(const unsigned char* line, std::size_t n, const AlphabetTable& table,
                       int header, char* out);
void DecryptBodyAvx512(const unsigned char* pairs, std::size_t n, const AlphabetTable& table,
                       int header, char* out);
#endif

}  // namespace linecipher::detail
