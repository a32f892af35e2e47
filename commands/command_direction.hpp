#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "cipher/alphabet_table.hpp"
#include "cipher/line_cipher.hpp"
#include "commands/command_vocabulary.hpp"

namespace linecipher {

/// Everything that sets the encrypt command apart from the decrypt command, one table each; the
/// run itself is the same for both.
struct CommandDirection {
  /// The longest input line, in bytes, that the command gathers: past it a line is over-long,
  /// found as soon as it passes the limit, whatever its length. The splitter sees the text
  /// after its encoding is recognised: for encryption code page 1251 text, a byte a character,
  /// or the UTF-8 bytes kept as they are, up to four a character.
  std::size_t max_line_bytes = 0;
  /// The most characters a line may hold: bytes of code page 1251, or characters of UTF-8 text
  /// kept as it is.
  std::size_t max_line_characters = 0;
  /// The bytes that an input line of `n` bytes gives in the output, its line end left out.
  std::size_t (*result_length)(std::size_t n) = nullptr;
  /// How an over-long line ends the command.
  CommandOutcome::Kind too_long = CommandOutcome::Kind::kLineTooLong;
  /// The encoding that reads the input whole, when its text changes encoding where the command
  /// cannot start again.
  CommandOutcome::Retry restart_encoding = CommandOutcome::Retry::kNone;
  /// Whether each line draws a header number, in line order, whatever thread works on it.
  bool draws_headers = false;
  /// Whether the plaintext is the input (recognised, converted to code page 1251) rather than
  /// the output (judged and converted from it).
  bool reads_plaintext = false;
  /// The batch operation: the result of every line, one after the other from `out`, each
  /// followed by `line_end`; gives the end of what it wrote.
  char* (*work)(std::span<const BatchLine> lines, const AlphabetTable& table,
                std::string_view line_end, char* out) = nullptr;
  /// The end of every line written, unless the settings choose LF for decrypted lines
  /// (LineEndOf in file_commands.cpp).
  std::string_view line_end = "\r\n";

  /// The bytes that an input line of `n` bytes gives in the output, its line end included.
  std::size_t ResultBytes(std::size_t n, std::string_view end) const {
    return result_length(n) + end.size();
  }
};

inline constexpr CommandDirection kEncryptDirection{
    .max_line_bytes = 4 * kMaxPlainLineLength,
    .max_line_characters = kMaxPlainLineLength,
    .result_length = CipherLineLength,
    .too_long = CommandOutcome::Kind::kLineTooLong,
    .restart_encoding = CommandOutcome::Retry::kCp1251,
    .draws_headers = true,
    .reads_plaintext = true,
    .work = EncryptLinesTo,
};

inline constexpr CommandDirection kDecryptDirection{
    .max_line_bytes = kMaxCipherLineBytes,
    .max_line_characters = kMaxCipherLineBytes,
    .result_length = PlainLineLength,
    .too_long = CommandOutcome::Kind::kCipherLineTooLong,
    .restart_encoding = CommandOutcome::Retry::kUtf8,
    .draws_headers = false,
    .reads_plaintext = false,
    .work = DecryptLinesTo,
};

}  // namespace linecipher
