/*
 * Renders the line cipher step by step, as the reference the fast kernels are checked against.
 * EncryptLine walks a table number t from the header, finds each character's place in entry t, and
 * writes it as two three-digit numbers. It then turns each number into the character at that place
 * in the header's entry, and wraps the body in that entry's first four characters. DecryptLine
 * finds the entry from those four characters and reads the pairs back the other way.
 */
#include "oracle.hpp"

#include "cipher/repertoire.hpp"
#include "cipher/text_primitives.hpp"

namespace linecipher::oracle {

namespace {

std::string Alphabet(const AlphabetTable& table, int t) { return std::string(table.Entry(t)); }

int Number(const std::string& digits) { return std::stoi(digits); }

}  // namespace

std::string EncryptLine(std::string_view line, const AlphabetTable& table, int header) {
  const std::string h = Alphabet(table, header);
  const int n = static_cast<int>(line.size());
  std::string digits = Pad3(header);
  int t = header;
  for (int i = 1; i <= n; ++i) {
    // Steps t by i modulo 159, and brings 160 and above down by 159: header 157 gives 158 at i=1,
    // then 160 at i=2, which becomes 1.
    t = t + i % 159;
    if (t >= 160) t = t - 159;
    const std::string ch = MidPart(line, i, 1);
    int p = LastPos(Alphabet(table, t), ch);
    int number = t;
    if (p == 0) {
      const int rank = OutsideRank(static_cast<unsigned char>(ch[0]));
      if (rank != 0) {
        number = 160;
        p = rank;
      } else {
        p = LastPos(Alphabet(table, t), "?");
      }
    }
    digits += Pad3(number) + Pad3(p);
  }
  // Drops the header's three leading digits, so only the pairs of each character are turned into
  // body characters.
  digits = MidPart(digits, 4, static_cast<int>(digits.size()));
  std::string body;
  for (int g = 1; g + 5 <= static_cast<int>(digits.size()); g += 6) {
    const std::string group = MidPart(digits, g, 6);
    body += MidPart(h, Number(LeftPart(group, 3)), 1);
    body += MidPart(h, Number(RightPart(group, 3)), 1);
  }
  return MidPart(h, 2, 3) + body + LeftPart(h, 1);
}

std::string DecryptLine(std::string_view cipher, const AlphabetTable& table) {
  const int len = static_cast<int>(cipher.size());
  const std::string key = RightPart(cipher, 1) + LeftPart(cipher, 3);
  int a = 0;
  // The last entry from 1 to 159 whose first four characters match wins; with no match, a stays 0
  // and entry 0 reads the body.
  for (int i = 1; i <= 159; ++i) {
    if (LeftPart(Alphabet(table, i), 4) == key) a = i;
  }
  const std::string h = Alphabet(table, a);
  const std::string body = MidPart(cipher, 4, len - 4);
  std::string digits;
  for (int i = 1; i <= static_cast<int>(body.size()); ++i) {
    digits += Pad3(LastPos(h, MidPart(body, i, 1)));
  }
  std::string result;
  // Reads whole groups of six digits only, so an odd last body character adds nothing to the
  // result.
  for (int g = 1; g + 5 <= static_cast<int>(digits.size()); g += 6) {
    const std::string group = MidPart(digits, g, 6);
    const int tn = Number(LeftPart(group, 3));
    const int pos = Number(RightPart(group, 3));
    if (tn == 160) {
      result += (pos >= 1 && pos <= kOutsideSize)
                    ? std::string(1, static_cast<char>(OutsideByte(pos)))
                    : std::string("?");
    } else if (pos == 0) {
      result += "?";
    } else {
      result += MidPart(Alphabet(table, tn), pos, 1);
    }
  }
  return result;
}

}  // namespace linecipher::oracle
