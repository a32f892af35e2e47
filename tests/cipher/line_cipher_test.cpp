/*
 * Tests EncryptLine and DecryptLine against the built table. A cipher line starts with H[1], H[2]
 * and H[3] from the header entry H and ends with H[0], and between them it has a pair for each
 * plaintext character: H at the running entry number minus one, then H at the character's 0-based
 * place in that running entry. Bytes outside the repertoire use an escape pair instead. The tests
 * trace this layout by hand, compare both functions with the step-by-step versions in oracle.hpp
 * on random input, and cover round trips, damaged pairs and short lines.
 */
#include "cipher/line_cipher.hpp"

#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "built_table.hpp"
#include "cipher/repertoire.hpp"
#include "cipher/text_primitives.hpp"
#include "oracle.hpp"

namespace linecipher {
namespace {

const AlphabetTable& Table() { return testing_support::BuiltTable(); }

std::string RepertoireText() {
  const auto& bytes = RepertoireBytes();
  return std::string(bytes.begin(), bytes.end());
}

// Lines of repertoire characters, with spaces at both ends in some of them.
std::string RandomRepertoireLine(std::mt19937& gen, std::size_t length) {
  const std::string repertoire = RepertoireText();
  std::string line;
  // The repertoire includes the space, so leading and trailing spaces turn up by chance.
  for (std::size_t i = 0; i < length; ++i) line += repertoire[gen() % repertoire.size()];
  return line;
}

// Any byte but NUL, CR and LF: what a loaded line can hold.
std::string RandomLineBytes(std::mt19937& gen, std::size_t length) {
  std::string line;
  while (line.size() < length) {
    const auto c = static_cast<char>(gen() % 256);
    if (c != '\0' && c != '\r' && c != '\n') line += c;
  }
  return line;
}

// The running table number of character i is the place of the cipher line's character 2i + 2
// in the header table.
std::vector<int> RunningNumbers(const std::string& cipher, int header, std::size_t count) {
  std::vector<int> numbers;
  for (std::size_t i = 1; i <= count; ++i) {
    // LastPos gives a 1-based place, as the expected numbers show; i = 1 reads index 3, the first
    // table-number character after the three header characters.
    numbers.push_back(LastPos(Table().Entry(header), std::string(1, cipher[2 * i + 1])));
  }
  return numbers;
}

// Header 158 gives running entries 159, 2 and 5, so the table-number characters are H[158], H[1]
// and H[4], and each letter is found in its running entry before being written as a character of
// H.
TEST(EncryptLineTest, WorkedExampleWithHeader158) {
  const std::string line = "\xCC\xE8\xF0";  // Мир
  const std::string_view h = Table().Entry(158);
  auto place = [&](int t, char c) { return Table().Entry(t).find(c); };
  const std::string expected = {h[1],
                                h[2],
                                h[3],
                                h[158],
                                h[place(159, line[0])],
                                h[1],
                                h[place(2, line[1])],
                                h[4],
                                h[place(5, line[2])],
                                h[0]};
  EXPECT_EQ(EncryptLine(line, Table(), 158), expected);
}

// A one-character line reads its character from entry r + 1, so r = 158 uses entry 159, the
// highest running entry.
TEST(EncryptLineTest, OneCharacterLine) {
  for (int r : {0, 57, 158}) {
    const std::string_view h = Table().Entry(r);
    const int next = r + 1;
    const std::string expected = {
        h[1], h[2], h[3], h[static_cast<std::size_t>(next - 1)], h[Table().Entry(next).find('z')],
        h[0]};
    EXPECT_EQ(EncryptLine("z", Table(), r), expected) << r;
  }
}

// The numbers grow by i at each step, 1, 3, 6, 10 from header 0, and wrap after 159: from 158 the
// second step would reach 161 and becomes 2.
TEST(EncryptLineTest, RunningTableNumbers) {
  const std::string line(8, 'a');
  EXPECT_EQ(RunningNumbers(EncryptLine(line, Table(), 0), 0, 8),
            (std::vector<int>{1, 3, 6, 10, 15, 21, 28, 36}));
  EXPECT_EQ(RunningNumbers(EncryptLine(line, Table(), 158), 158, 8),
            (std::vector<int>{159, 2, 5, 9, 14, 20, 27, 35}));
  EXPECT_EQ(RunningNumbers(EncryptLine(line, Table(), 157), 157, 8),
            (std::vector<int>{158, 1, 4, 8, 13, 19, 26, 34}));
}

// The closed form adds the i-th triangular number to r and wraps the result into 1 to 159; for r =
// 0 and i = 150 the sum is 11325, and 11324 % 159 + 1 is 36.
TEST(EncryptLineTest, RunningNumbersStayInRangeAndFollowTheClosedForm) {
  const std::string line(150, ' ');
  for (int r = 0; r < kHeaderNumbers; ++r) {
    const std::vector<int> numbers = RunningNumbers(EncryptLine(line, Table(), r), r, 150);
    for (int i = 1; i <= 150; ++i) {
      ASSERT_EQ(numbers[static_cast<std::size_t>(i - 1)], (r + i * (i + 1) / 2 - 1) % 159 + 1)
          << r << " " << i;
    }
  }
  EXPECT_EQ(RunningNumbers(EncryptLine(line, Table(), 0), 0, 150).back(), 36);
}

// Four header characters plus two per plaintext character: 1 character gives 6, and 150 give 304.
TEST(EncryptLineTest, LengthIsTwiceThePlaintextPlusFour) {
  EXPECT_EQ(EncryptLine("x", Table(), 3).size(), 6u);
  EXPECT_EQ(EncryptLine(std::string(150, 'x'), Table(), 3).size(), 304u);
}

// With no pairs only H[1], H[2], H[3] and H[0] remain, and decrypting them gives back an empty
// line.
TEST(EncryptLineTest, EmptyLineGivesTheHeaderKeyAlone) {
  const std::string_view h = Table().Entry(42);
  EXPECT_EQ(EncryptLine("", Table(), 42), std::string({h[1], h[2], h[3], h[0]}));
  EXPECT_EQ(DecryptLine(EncryptLine("", Table(), 42), Table()), "");
}

// For a given header the output is fixed, and another header changes it.
TEST(EncryptLineTest, SameHeaderSameLineSameCipher) {
  const std::string line = "  same line  ";
  EXPECT_EQ(EncryptLine(line, Table(), 77), EncryptLine(line, Table(), 77));
  EXPECT_NE(EncryptLine(line, Table(), 77), EncryptLine(line, Table(), 78));
}

// Odd indices from 3 up to the last body pair hold the table-number characters; two ten-character
// lines under the same header share them, because running numbers depend only on the header and
// the position.
TEST(EncryptLineTest, TableNumberCharactersDependOnlyOnHeaderAndLength) {
  const std::string a = EncryptLine("first line", Table(), 12);
  const std::string b = EncryptLine("other text", Table(), 12);
  for (std::size_t k = 3; k < a.size() - 1; k += 2) EXPECT_EQ(a[k], b[k]) << k;
  EXPECT_NE(a, b);
}

// A generator seeded alike predicts each header that the Random overload draws with
// Draw(kHeaderNumbers), so both overloads must give the same line.
TEST(EncryptLineTest, DrawsHeaderNumbersFromTheGenerator) {
  Random random(1);
  Random same(1);
  for (int i = 0; i < 50; ++i) {
    const int r = same.Draw(kHeaderNumbers);
    EXPECT_EQ(EncryptLine("draw", Table(), random), EncryptLine("draw", Table(), r));
  }
}

// Half the lines use repertoire bytes only and half use any byte but NUL, CR and LF, so escape
// pairs are covered too; lengths run from 1 to 150.
TEST(EncryptLineTest, AgreesWithTheStepByStepRendering) {
  std::mt19937 gen(7);
  for (int r = 0; r < kHeaderNumbers; ++r) {
    for (int rep = 0; rep < 20; ++rep) {
      const std::size_t length = 1 + gen() % 150;
      const std::string line =
          rep % 2 ? RandomRepertoireLine(gen, length) : RandomLineBytes(gen, length);
      ASSERT_EQ(EncryptLine(line, Table(), r), oracle::EncryptLine(line, Table(), r)) << r;
    }
  }
}

// Indices 3 and 4 hold the pair for a, so the tab's escape pair sits at 5 and 6: H[159] as the
// marker, then H at the tab's 1-based outside rank minus one.
TEST(EncryptLineTest, OutsideBytesUseTheEscapePair) {
  const std::string line = "a\tb";
  const std::string cipher = EncryptLine(line, Table(), 9);
  const std::string_view h = Table().Entry(9);
  EXPECT_EQ(cipher[5], h[159]);                                              // H[160]
  EXPECT_EQ(cipher[6], h[static_cast<std::size_t>(OutsideRank('\t') - 1)]);  // H[rank]
}

// Below six characters no pair is complete and the result is empty; the cipher of Q is exactly six
// characters long.
TEST(DecryptLineTest, ShortLinesGiveEmptyOrOneCharacter) {
  const std::string cipher = EncryptLine("Q", Table(), 31);
  for (std::size_t len = 0; len <= 5; ++len) {
    EXPECT_EQ(DecryptLine(cipher.substr(0, len), Table()), "") << len;
  }
  EXPECT_EQ(DecryptLine(cipher, Table()), "Q");
  // Seven characters: the odd last body character is ignored.
  const std::string seven = cipher.substr(0, 5) + cipher[4] + cipher.back();
  EXPECT_EQ(DecryptLine(seven, Table()), "Q");
  EXPECT_EQ(DecryptLine(EncryptLine("12345", Table(), 1), Table()).size(), 5u);
}

// Under every header the lines cover spaces at both ends, a full 150 spaces, random repertoire and
// non-repertoire bytes, the first 150 repertoire bytes, and the last 150 from offset 10.
TEST(DecryptLineTest, RoundTripForEveryHeaderNumber) {
  std::mt19937 gen(11);
  for (int r = 0; r < kHeaderNumbers; ++r) {
    for (const std::string& line :
         {std::string("  leading and trailing  "), std::string(150, ' '),
          RandomRepertoireLine(gen, 1 + gen() % 150), RandomLineBytes(gen, 1 + gen() % 150),
          RepertoireText().substr(0, 150), RepertoireText().substr(10)}) {
      ASSERT_EQ(DecryptLine(EncryptLine(line, Table(), r), Table()), line) << r;
    }
  }
}

// One line holds the byte of every outside rank from 1 to kOutsideSize and must round-trip under
// headers that include the lowest and the highest.
TEST(DecryptLineTest, RoundTripOfEveryOutsideByte) {
  std::string all;
  for (int rank = 1; rank <= kOutsideSize; ++rank) all += static_cast<char>(OutsideByte(rank));
  for (int r : {0, 1, 80, 158}) EXPECT_EQ(DecryptLine(EncryptLine(all, Table(), r), Table()), all);
}

TEST(DecryptLineTest, HeaderZeroIsFoundByDefaultAndUnmatchedKeysReadEntryZero) {
  const std::string cipher = EncryptLine("default header", Table(), 0);
  EXPECT_EQ(DecryptLine(cipher, Table()), "default header");

  // A key that begins no entry (here: header and trailer exchanged for other characters) falls
  // back to entry 0; the body is then read with entry 0.
  std::string damaged = EncryptLine("abc", Table(), 5);
  damaged[0] = damaged[1] = damaged[2] = damaged.back() = '~';
  // The damaged key must match no entry, or the fallback to entry 0 would not be reached.
  ASSERT_EQ(Table().HeaderNumber("~~~~"), 0);
  EXPECT_EQ(DecryptLine(damaged, Table()), oracle::DecryptLine(damaged, Table()));
}

TEST(DecryptLineTest, TableNumberCharactersAreTakenFromTheLine) {
  // Replace the table-number character of the first pair by H[40]: the pair is then read with
  // entry 40, whatever the running table number was.
  const int r = 20;
  std::string cipher = EncryptLine("kx", Table(), r);
  const std::string_view h = Table().Entry(r);
  cipher[3] = h[39];
  // place is the 0-based position of the place character in H; read in entry 40 it gives the first
  // character, while the second pair keeps its own table number and still gives x.
  const std::size_t place = h.find(cipher[4]);
  EXPECT_EQ(DecryptLine(cipher, Table()), std::string({Table().Entry(40)[place], 'x'}));
}

// Each damaged pair gives ?, and b and d still decrypt, since every pair carries its own
// table-number character.
TEST(DecryptLineTest, DamagedPairsGiveAReplacementAndLeaveOthersAlone) {
  const int r = 3;
  const std::string_view h = Table().Entry(r);
  std::string cipher = EncryptLine("abcd", Table(), r);
  cipher[4] = '\t';             // a position character that H lacks
  cipher[7] = h[159];           // escape marker ...
  cipher[8] = h[kOutsideSize];  // ... with a rank beyond the outside bytes
  EXPECT_EQ(DecryptLine(cipher, Table()), "?b?d");
}

// Random bytes of length 0 to 319, half of them given a real header key, must decrypt as the
// step-by-step version does and never yield NUL, CR or LF, so any result can be written back as
// one line.
TEST(DecryptLineTest, AgreesWithTheStepByStepRenderingOnAnyBytes) {
  std::mt19937 gen(5);
  for (int rep = 0; rep < 3000; ++rep) {
    std::string text;
    const std::size_t length = gen() % 320;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(gen() % 256);
    // Keep many lines decodable by giving them a real header key.
    if (rep % 2 && length >= 4) {
      const std::string_view h = Table().Entry(static_cast<int>(gen() % 160));
      text[0] = h[1];
      text[1] = h[2];
      text[2] = h[3];
      text.back() = h[0];
    }
    const std::string plain = DecryptLine(text, Table());
    ASSERT_EQ(plain, oracle::DecryptLine(text, Table())) << rep;
    ASSERT_EQ(plain.find_first_of(std::string("\0\r\n", 3)), std::string::npos);
  }
}

// A line of 1000 characters, far beyond the 150 used elsewhere, must still round-trip.
TEST(DecryptLineTest, LongCipherLinesHaveNoLimit) {
  const std::string line(1000, 'w');
  EXPECT_EQ(DecryptLine(EncryptLine(line, Table(), 100), Table()), line);
}

}  // namespace
}  // namespace linecipher
