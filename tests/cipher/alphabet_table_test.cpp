/*
 * Tests the alphabet table: the countdown permutation of DeriveAlphabet, the layout that
 * BuildAlphabetTable makes from the three base alphabets, the per-byte place lookup, and
 * HeaderNumber, which maps a four-character beginning to an entry number. Most checks use
 * BuiltTable, which is built once; others fill their own tables to probe a repeated build and
 * entries added by hand. HeaderNumber is checked against a plain scan of entries 1 to 159 that
 * keeps the last match, over real beginnings, near misses, random keys and tables with repeated
 * beginnings.
 */
#include "cipher/alphabet_table.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "built_table.hpp"
#include "cipher/base_alphabets.hpp"
#include "cipher/repertoire.hpp"

namespace linecipher {
namespace {

// Sorting both sides turns a permutation check into a plain string comparison.
std::string Sorted(std::string_view s) {
  std::string sorted(s);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

std::string SortedRepertoire() {
  const auto& bytes = RepertoireBytes();
  return Sorted(std::string(bytes.begin(), bytes.end()));
}

const AlphabetTable& Table() { return testing_support::BuiltTable(); }

// Four bytes of any value, NUL included.
std::string AnyKey(std::mt19937& gen) {
  // gen() % 256 can give every byte value, so the keys may repeat one another and hold bytes of
  // any kind.
  std::string key(4, '\0');
  for (char& c : key) c = static_cast<char>(gen() % 256);
  return key;
}

// The first picks, G, D and A, are positions 10−3, 10−6 and 10−9; when the count would pass the
// start, the last character, J, comes next, as in the at(160) case below.
TEST(DeriveAlphabetTest, TenCharacterCountdown) {
  EXPECT_EQ(DeriveAlphabet("ABCDEFGHIJ", 3), "GDAJFBICHE");
}

TEST(DeriveAlphabetTest, EmptyAndSingleCharacterTexts) {
  EXPECT_EQ(DeriveAlphabet("", 5), "");
  EXPECT_EQ(DeriveAlphabet("x", 53), "x");
}

// With step 1 the countdown takes positions 159, 158, down to 1, and only then the last one, so
// the result is the first 159 characters reversed, followed by the 160th.
TEST(DeriveAlphabetTest, StepOneReversesAllButTheLast) {
  const std::string_view a = BaseAlphabet(2);
  std::string expected(a.substr(0, 159));
  std::reverse(expected.begin(), expected.end());
  expected += a[159];
  EXPECT_EQ(DeriveAlphabet(a, 1), expected);
}

// Positions here are 1-based, as in at(). The fourth pick is 160−4k while that stays positive, for
// k up to 39; from k = 40 the count reaches zero or below and the last character is taken instead.
TEST(DeriveAlphabetTest, FirstFourCharactersForEveryStep) {
  const std::string_view a = BaseAlphabet(1);
  auto at = [&](int position) { return a[static_cast<std::size_t>(position - 1)]; };
  for (int k = 1; k <= 53; ++k) {
    const std::string d = DeriveAlphabet(a, k);
    ASSERT_EQ(d.size(), 160u);
    EXPECT_EQ(d[0], at(160 - k)) << k;
    EXPECT_EQ(d[1], at(160 - 2 * k)) << k;
    EXPECT_EQ(d[2], at(160 - 3 * k)) << k;
    EXPECT_EQ(d[3], k <= 39 ? at(160 - 4 * k) : at(160)) << k;
  }
  const std::string d53 = DeriveAlphabet(a, 53);
  EXPECT_EQ(d53.substr(0, 4), std::string({at(107), at(54), at(1), at(160)}));
}

// The input string must still equal its copy after the call.
TEST(DeriveAlphabetTest, LeavesItsArgumentAlone) {
  const std::string a(BaseAlphabet(3));
  const std::string copy = a;
  DeriveAlphabet(a, 17);
  EXPECT_EQ(a, copy);
}

// The table is laid out in blocks of 54: each base alphabet sits at 54(b−1) and is followed by its
// 53 derived entries, so entry 60 is base 2 derived with step 6.
TEST(AlphabetTableTest, BuildMakesTheFullTableFromTheBases) {
  const AlphabetTable& table = Table();
  ASSERT_EQ(table.Count(), AlphabetTable::kSize);
  for (int b = 1; b <= 3; ++b) {
    const int first = 54 * (b - 1);
    EXPECT_EQ(table.Entry(first), BaseAlphabet(b));
    EXPECT_EQ(table.KeptBaseAlphabet(b), BaseAlphabet(b));
    for (int k = 1; k <= 53; ++k) {
      EXPECT_EQ(table.Entry(first + k), DeriveAlphabet(BaseAlphabet(b), k)) << first + k;
    }
  }
}

// Every entry holds the same 160 bytes once each, only in different orders.
TEST(AlphabetTableTest, EveryEntryIsAPermutationOfTheRepertoire) {
  const std::string repertoire = SortedRepertoire();
  ASSERT_EQ(repertoire.size(), 160u);
  for (int t = 0; t < Table().Count(); ++t) EXPECT_EQ(Sorted(Table().Entry(t)), repertoire) << t;
}

// The four-character beginnings of entries 0 to 159 must all differ, so a four-character header
// key points to one of them.
TEST(AlphabetTableTest, EntriesUpTo159BeginDifferently) {
  std::set<std::string> beginnings;
  for (int t = 0; t <= 159; ++t) beginnings.emplace(Table().Entry(t).substr(0, 4));
  EXPECT_EQ(beginnings.size(), 160u);
}

// BuildAlphabetTable does nothing to a table that already has entries: a full one keeps its count
// and its first entry, and one holding a single appended alphabet keeps that one entry and an
// empty kept base alphabet.
TEST(AlphabetTableTest, SecondBuildLeavesTheTableUnchanged) {
  AlphabetTable table;
  BuildAlphabetTable(table);
  const std::string first_entry(table.Entry(0));
  BuildAlphabetTable(table);
  EXPECT_EQ(table.Count(), AlphabetTable::kSize);
  EXPECT_EQ(table.Entry(0), first_entry);

  AlphabetTable started;
  started.Append(BaseAlphabet(2));
  BuildAlphabetTable(started);
  EXPECT_EQ(started.Count(), 1);
  EXPECT_EQ(started.KeptBaseAlphabet(1), "");
}

// PlaceOf gives the 1-based position of a byte in an entry, or 0 for a byte the entry lacks, and
// is checked against find for every byte value of every entry.
TEST(AlphabetTableTest, PlaceLookupMatchesTheEntries) {
  const AlphabetTable& table = Table();
  for (int t = 0; t < table.Count(); ++t) {
    const std::string_view entry = table.Entry(t);
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      const std::size_t at = entry.find(static_cast<char>(byte));
      const int expected = at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
      ASSERT_EQ(table.PlaceOf(t, byte), expected) << t << " " << c;
    }
  }
}

// Only entries 1 to 159 are searched: entry 160 is never matched, and keys shorter than four
// characters, the empty one included, find nothing.
TEST(AlphabetTableTest, HeaderNumberSearchesEntries1To159) {
  const AlphabetTable& table = Table();
  for (int t = 1; t <= 159; ++t) EXPECT_EQ(table.HeaderNumber(table.Entry(t).substr(0, 4)), t);
  EXPECT_EQ(table.HeaderNumber(table.Entry(0).substr(0, 4)), 0);  // the default, not a match
  EXPECT_EQ(table.HeaderNumber(table.Entry(160).substr(0, 4)), 0);
  EXPECT_EQ(table.HeaderNumber(table.Entry(5).substr(0, 3)), 0);
  EXPECT_EQ(table.HeaderNumber(""), 0);
}

TEST(AlphabetTableTest, HeaderNumberAgreesWithAScanOfTheEntries) {
  const AlphabetTable& table = Table();
  auto scan = [&](std::string_view key) {
    int found = 0;
    for (int t = 1; t <= 159; ++t) {
      if (table.Entry(t).substr(0, 4) == key) found = t;
    }
    return found;
  };
  // A fixed seed keeps the random keys the same on every run.
  std::mt19937 gen(3);
  std::vector<std::string> keys;
  for (int t = 0; t < table.Count(); ++t) {
    // Every entry's key, and the keys that differ from it in one character.
    const std::string key(table.Entry(t).substr(0, 4));
    keys.push_back(key);
    for (int at = 0; at < 4; ++at) {
      std::string near = key;
      near[static_cast<std::size_t>(at)] = static_cast<char>(gen() % 256);
      keys.push_back(near);
    }
  }
  // Twenty thousand random keys, which almost all miss.
  for (int i = 0; i < 20000; ++i) {
    std::string key(4, '\0');
    for (char& c : key) c = static_cast<char>(gen() % 256);
    keys.push_back(key);
  }
  for (const std::string& key : keys) ASSERT_EQ(table.HeaderNumber(key), scan(key)) << key;
}

TEST(AlphabetTableTest, HeaderNumberOfTablesOfAnyEntries) {
  // Tables of random entries, many of them sharing beginnings, so that keys move between their
  // two slots as others arrive: every key is found as a scan of the entries finds it.
  std::mt19937 gen(5);
  // Each round fills a fresh table of kSize entries padded with x to full length; half of them
  // begin with one of 60 pooled keys, which makes repeated beginnings common.
  for (int round = 0; round < 40; ++round) {
    AlphabetTable table;
    std::vector<std::string> pool;
    for (int k = 0; k < 60; ++k) pool.push_back(AnyKey(gen));
    for (int t = 0; t < AlphabetTable::kSize; ++t) {
      std::string entry = AnyKey(gen) + std::string(AlphabetTable::kAlphabetLength - 4, 'x');
      if (gen() % 2) entry.replace(0, 4, pool[gen() % pool.size()]);
      table.Append(entry);
    }
    // The keys looked up are every pooled key, every entry's beginning and 200 fresh random keys.
    std::vector<std::string> keys = pool;
    for (int t = 0; t < table.Count(); ++t) keys.emplace_back(table.Entry(t).substr(0, 4));
    for (int k = 0; k < 200; ++k) keys.push_back(AnyKey(gen));
    for (const std::string& key : keys) {
      int found = 0;
      for (int t = 1; t <= 159; ++t) {
        if (table.Entry(t).substr(0, 4) == key) found = t;
      }
      ASSERT_EQ(table.HeaderNumber(key), found) << "round " << round;
    }
  }
}

// When several searched entries share a beginning, HeaderNumber must return the highest of them,
// 159, not the first, 10.
TEST(AlphabetTableTest, HighestMatchWinsWhenBeginningsRepeat) {
  AlphabetTable table;
  const std::string_view base = BaseAlphabet(1);
  for (int t = 0; t < AlphabetTable::kSize; ++t) {
    // Entries 10, 70 and 159 share the beginning of the base alphabet; 160 does too but is
    // never searched.
    const bool shared = t == 10 || t == 70 || t == 159 || t == 160;
    // The other entries are the base derived with steps 1 to 53, whose first characters lie at
    // positions 107 to 159 of the base, so none of them begins like the base.
    table.Append(shared ? base : DeriveAlphabet(base, 1 + t % 53));
  }
  EXPECT_EQ(table.HeaderNumber(base.substr(0, 4)), 159);
}

}  // namespace
}  // namespace linecipher
