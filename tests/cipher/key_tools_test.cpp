/*
 * Tests the key tools: the start text that MakeKeyAlphabet draws from, the keys it makes with its
 * default draw or with an injected one, and KeyFingerprint. The start text must hold the 160
 * repertoire bytes grouped in ten classes of fixed order and size. An injected draw records the
 * bound it is asked for and returns a chosen place, which fixes the resulting key exactly.
 */
#include "cipher/key_tools.hpp"

#include <gtest/gtest.h>
#include <algorithm>

#include "cipher/alphabet_table.hpp"
#include "cipher/base_alphabets.hpp"
#include "cipher/repertoire.hpp"

namespace linecipher {
namespace {

// Takes its argument by value and sorts that copy.
std::string Sorted(std::string s) {
  std::sort(s.begin(), s.end());
  return s;
}

std::string SortedRepertoire() {
  const auto& bytes = RepertoireBytes();
  return Sorted(std::string(bytes.begin(), bytes.end()));
}

TEST(KeyMakerTest, StartTextHoldsTheTenClassesInOrder) {
  const std::string start = KeyMakerStartText();
  EXPECT_EQ(Sorted(start), SortedRepertoire());
  // Each class by its length; the class order is fixed, the order inside a class is ours.
  const std::pair<std::size_t, std::string> classes[] = {
      {1, "'"},
      {26, "abcdefghijklmnopqrstuvwxyz"},
      {1, " "},
      {10, "0123456789"},
      {26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {18, "^#<>\";:*~_@$%&()[]"},
      {1, "\xB9"},
      {33,
       "\xC0\xC1\xC2\xC3\xC4\xC5\xA8\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3"
       "\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF"},
      {11, ".,/\\{}+-=?!"},
      {33,
       "\xE0\xE1\xE2\xE3\xE4\xE5\xB8\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3"
       "\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"}};
  // Each class's slice of the start text is compared after sorting, so only its members are fixed,
  // not their order; the class sizes must add up to all 160 characters.
  std::size_t at = 0;
  for (const auto& [length, members] : classes) {
    ASSERT_EQ(members.size(), length);
    EXPECT_EQ(Sorted(start.substr(at, length)), Sorted(members)) << at;
    at += length;
  }
  EXPECT_EQ(at, 160u);
}

TEST(KeyMakerTest, EveryKeyIsAPermutationOfTheRepertoire) {
  for (int i = 0; i < 20; ++i) {
    const std::string key = MakeKeyAlphabet();
    EXPECT_EQ(key.size(), 160u);
    EXPECT_EQ(Sorted(key), SortedRepertoire());
  }
}

// The draw is called once per character, first with 161 and last with 2, so each bound is the
// number of characters left plus one; a draw of 0 or of 1 both pick the first character left, so
// the start text comes out unchanged.
TEST(KeyMakerTest, DrawsOfZeroAndOneBothTakeTheFirstCharacter) {
  std::vector<std::int32_t> asked;
  const auto zero = MakeKeyAlphabet([&](std::int32_t n) {
    asked.push_back(n);
    return 0;
  });
  const auto one = MakeKeyAlphabet([](std::int32_t) { return 1; });
  EXPECT_EQ(zero, KeyMakerStartText());
  EXPECT_EQ(one, KeyMakerStartText());
  ASSERT_EQ(asked.size(), 160u);
  EXPECT_EQ(asked.front(), 161);
  EXPECT_EQ(asked.back(), 2);
}

TEST(KeyMakerTest, TakesTheDrawnPlace) {
  // Always the last place: the start text comes out reversed.
  const std::string key = MakeKeyAlphabet([](std::int32_t n) { return n - 1; });
  std::string reversed = KeyMakerStartText();
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(key, reversed);
}

// The fingerprint puts the last and then the first character of each base between brackets: abc
// gives ca, XYZ gives ZX and 1 2 gives 21.
TEST(KeyFingerprintTest, LastAndFirstOfEachBase) {
  EXPECT_EQ(KeyFingerprint("abc", "XYZ", "1 2"), "[caZX21]");
  AlphabetTable table;
  BuildAlphabetTable(table);
  const std::string fingerprint = KeyFingerprint(
      table.KeptBaseAlphabet(1), table.KeptBaseAlphabet(2), table.KeptBaseAlphabet(3));
  ASSERT_EQ(fingerprint.size(), 8u);
  EXPECT_EQ(fingerprint.front(), '[');
  EXPECT_EQ(fingerprint.back(), ']');
  // After the opening bracket, index 2b−1 holds the last byte of base b and index 2b its first, so
  // base 2 is at indices 3 and 4.
  for (int b = 1; b <= 3; ++b) {
    EXPECT_EQ(fingerprint[static_cast<std::size_t>(2 * b - 1)], BaseAlphabet(b).back());
    EXPECT_EQ(fingerprint[static_cast<std::size_t>(2 * b)], BaseAlphabet(b).front());
  }
}

}  // namespace
}  // namespace linecipher
