#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cipher/alphabet_table.hpp"
#include "cipher/random.hpp"

namespace linecipher {

/// Header numbers are drawn from 0 to kHeaderNumbers - 1.
inline constexpr int kHeaderNumbers = 159;

/// The longest plaintext line that the encrypt command accepts.
inline constexpr std::size_t kMaxPlainLineLength = 150;

/// Length of the cipher line of an `n`-character plaintext line: 2n + 4.
constexpr std::size_t CipherLineLength(std::size_t n) { return 2 * n + 4; }

/// Length of the plaintext line that a cipher line of `cipher_length` characters gives.
constexpr std::size_t PlainLineLength(std::size_t cipher_length) {
  return cipher_length > 4 ? (cipher_length - 4) / 2 : 0;
}

/// Writes the cipher line of `line` under header number `header` (0 to 158) to `out`, which
/// must hold CipherLineLength(line.size()) bytes. `table` must be complete.
///
/// The cipher line is H[2] H[3] H[4], one pair per character, H[1], where H is entry `header`.
/// A repertoire character gives H[t] H[p], t being the running table number and p its place in
/// entry t. A byte outside the repertoire gives H[160] H[q], q being its outside rank, so that it
/// comes back unchanged. NUL, CR and LF, which no loaded line holds, are written as '?'.
void EncryptLineTo(std::string_view line, const AlphabetTable& table, int header, char* out);

/// The cipher line of `line` under header number `header` (0 to 158).
std::string EncryptLine(std::string_view line, const AlphabetTable& table, int header);

/// The cipher line of `line` under a header number drawn from `random`.
std::string EncryptLine(std::string_view line, const AlphabetTable& table, Random& random);

/// Writes the plaintext of `cipher` to `out`, which must hold PlainLineLength(cipher.size())
/// bytes. Never fails and never writes NUL, CR or LF. `table` must be complete.
void DecryptLineTo(std::string_view cipher, const AlphabetTable& table, char* out);

/// The plaintext line of the cipher line `cipher`; any text gives some line, possibly empty.
std::string DecryptLine(std::string_view cipher, const AlphabetTable& table);

/// One line of a batch: its text and, for encryption, its header number (0 to 158).
struct BatchLine {
  std::string_view text;
  int header = 0;
};

/// Writes the cipher line of every line of `lines` one after the other from `out`, each
/// followed by `line_end`; returns the end of what it wrote. `table` must be complete.
///
/// Each cipher line is the one that EncryptLineTo writes. The lines are worked on in one pass,
/// so that what each line costs on its own (choosing the kernels, loading its header entry) is
/// paid once a batch or overlaps the work of the line before.
char* EncryptLinesTo(std::span<const BatchLine> lines, const AlphabetTable& table,
                     std::string_view line_end, char* out);

/// The same for decryption: the plaintext of every cipher line, each followed by `line_end`.
/// Each plaintext is the one that DecryptLineTo writes; the headers are ignored.
char* DecryptLinesTo(std::span<const BatchLine> lines, const AlphabetTable& table,
                     std::string_view line_end, char* out);

}  // namespace linecipher
