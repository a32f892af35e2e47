#include "cipher/line_cipher.hpp"

#include <array>
#include <cstdint>

namespace linecipher {

namespace {

// Table numbers that place characters run from 1 to 159: each step adds the character's index
// and subtracts 159 once when the sum passes 159. The step is taken modulo 159, which changes
// nothing for lines of up to 159 characters and keeps longer ones inside the table.
constexpr int kLastRunning = 159;
// H[160] as the first character of a pair marks a byte outside the repertoire: running table
// numbers never reach 160, so no ordinary pair starts with it.
constexpr int kEscapeNumber = 160;

// The running table numbers without the chain of sums: after k characters the steps add up to
// kRunning[k % 159] modulo 159 (the steps of one whole turn, 0 to 158, add up to 79 times
// 159), so character k's table number is header + kRunning[k % 159] folded into 1 to 159,
// which kFold does for every sum from 0 to 316. The loads of one character then no longer
// wait for those of the one before.
struct RunningNumbers {
  std::array<std::uint8_t, kLastRunning> running{};
  std::array<std::uint8_t, 2 * kLastRunning> fold{};
  constexpr RunningNumbers() {
    int sum = 0;
    for (int k = 0; k < kLastRunning; ++k) {
      running[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(sum);
      sum = (sum + k + 1) % kLastRunning;
    }
    for (int v = 0; v < 2 * kLastRunning; ++v) {
      const int r = v % kLastRunning;
      fold[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(r == 0 ? kLastRunning : r);
    }
  }
};
constexpr RunningNumbers kRunning;

}  // namespace

void EncryptLineTo(std::string_view line, const AlphabetTable& table, int header, char* out) {
  // Raw rows, so that the stores through `out` do not make the compiler reload the table.
  const auto* const places = table.PlaceRows();
  const char* const h = table.LetterRows()[header].data();
  *out++ = h[1];
  *out++ = h[2];
  *out++ = h[3];
  const std::uint8_t* const fold = kRunning.fold.data() + header;
  std::size_t k = 0;
  for (const char ch : line) {
    if (++k == kLastRunning) k = 0;
    const int t = fold[kRunning.running[k]];
    const auto c = static_cast<unsigned char>(ch);
    int place = places[t][c];
    int number = t;
    if (place == 0) [[unlikely]] {
      if (const int rank = OutsideRank(c); rank != 0) {
        number = kEscapeNumber;
        place = rank;
      } else {
        place = places[t][static_cast<unsigned char>(kReplacementChar)];
      }
    }
    out[0] = h[number - 1];
    out[1] = h[place - 1];
    out += 2;
  }
  *out = h[0];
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
  // The header key: the last character followed by the first three.
  const char key[4] = {cipher.back(), cipher[0], cipher[1], cipher[2]};
  const auto* const letters = table.LetterRows();
  const auto& places = table.PlaceRows()[table.HeaderNumber(std::string_view(key, 4))];
  const char* body = cipher.data() + 3;
  for (std::size_t j = 0; j < pairs; ++j, body += 2) {
    const int number = places[static_cast<unsigned char>(body[0])];
    const int place = places[static_cast<unsigned char>(body[1])];
    char plain = kReplacementChar;
    if (number != kEscapeNumber && place != 0) [[likely]] {
      plain = letters[number][static_cast<std::size_t>(place - 1)];
    } else if (number == kEscapeNumber && place >= 1 && place <= kOutsideSize) {
      plain = static_cast<char>(OutsideByte(place));
    }
    out[j] = plain;
  }
}

std::string DecryptLine(std::string_view cipher, const AlphabetTable& table) {
  std::string out(PlainLineLength(cipher.size()), '\0');
  DecryptLineTo(cipher, table, out.data());
  return out;
}

}  // namespace linecipher
