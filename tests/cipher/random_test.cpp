/*
 * Checks that Random repeats its draws for one seed, spreads them evenly over 0 to n-1, and gives
 * 0 for ranges of one or none.
 */
#include "cipher/random.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace linecipher {
namespace {

TEST(RandomTest, SameSeedSameDraws) {
  Random a(99);
  Random b(99);
  Random c(100);
  int differ = 0;
  for (int i = 0; i < 100; ++i) {
    const int x = a.Draw(1000);
    EXPECT_EQ(x, b.Draw(1000));
    // Counts the draws where seed 100 differs from seed 99: more than 90 of 100 must differ.
    differ += x != c.Draw(1000);
  }
  EXPECT_GT(differ, 90);
}

TEST(RandomTest, DrawsCoverTheRangeEvenly) {
  Random random(2026);
  constexpr int kValues = 159;
  constexpr int kDraws = 159 * 2000;
  std::vector<int> counts(kValues);
  for (int i = 0; i < kDraws; ++i) {
    const int v = random.Draw(kValues);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, kValues);
    ++counts[static_cast<std::size_t>(v)];
  }
  // Chi-square with 158 degrees of freedom: above 240 has a chance below 1e-4 for a uniform draw.
  double chi2 = 0;
  // Each of the 159 values expects 2000 of the 318000 draws.
  for (const int count : counts) chi2 += (count - 2000.0) * (count - 2000.0) / 2000.0;
  EXPECT_LT(chi2, 240.0);
}

TEST(RandomTest, DegenerateRanges) {
  Random random;
  EXPECT_EQ(random.Draw(1), 0);
  EXPECT_EQ(random.Draw(0), 0);
}

}  // namespace
}  // namespace linecipher
