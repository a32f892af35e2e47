#include "cipher/line_cipher.hpp"

namespace linecipher {

namespace {

// Table numbers that place characters run from 1 to 159; one subtraction of 159 is enough for
// lines of up to 159 characters, and the loop keeps longer lines inside the table as well.
constexpr int kLastRunning = 159;
// H[160] as the first character of a pair marks a byte outside the repertoire: running table
// numbers never reach 160, so no ordinary pair starts with it.
constexpr int kEscapeNumber = 160;

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

void EncryptLineTo(std::string_view line, const AlphabetTable& table, int header, char* out) {
  const std::string_view h = table.Entry(header);
  *out++ = h[1];
  *out++ = h[2];
  *out++ = h[3];
  int t = header;
  int i = 0;
  for (const char ch : line) {
    t += ++i;
    while (t > kLastRunning) t -= kLastRunning;
    const auto c = static_cast<unsigned char>(ch);
    int place = table.PlaceOf(t, c);
    if (place != 0) {
      *out++ = h[static_cast<std::size_t>(t - 1)];
      *out++ = h[static_cast<std::size_t>(place - 1)];
    } else if (const int rank = OutsideRank(c); rank != 0) {
      *out++ = h[kEscapeNumber - 1];
      *out++ = h[static_cast<std::size_t>(rank - 1)];
    } else {
      place = table.PlaceOf(t, static_cast<unsigned char>(kReplacementChar));
      *out++ = h[static_cast<std::size_t>(t - 1)];
      *out++ = h[static_cast<std::size_t>(place - 1)];
    }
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

std::string EncryptLine(std::string_view line, const AlphabetTable& table) {
  return EncryptLine(line, table, SharedRandom());
}

void DecryptLineTo(std::string_view cipher, const AlphabetTable& table, char* out) {
  const std::size_t pairs = PlainLineLength(cipher.size());
  if (pairs == 0) return;
  // The header key: the last character followed by the first three.
  const char key[4] = {cipher.back(), cipher[0], cipher[1], cipher[2]};
  const int header = table.HeaderNumber(std::string_view(key, 4));
  for (std::size_t j = 0; j < pairs; ++j) {
    const int number = table.PlaceOf(header, At(cipher, 3 + 2 * j));
    const int place = table.PlaceOf(header, At(cipher, 4 + 2 * j));
    char plain = kReplacementChar;
    if (number == kEscapeNumber) {
      if (place >= 1 && place <= kOutsideSize) plain = static_cast<char>(OutsideByte(place));
    } else if (place != 0) {
      plain = table.Entry(number)[static_cast<std::size_t>(place - 1)];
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
