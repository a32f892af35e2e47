#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace linecipher::testing_support {

/// Whether `actual` is `expected` byte for byte. When not, says where they first differ and
/// shows a few bytes of each there: gtest's own difference of two texts takes memory that grows
/// with the product of their lengths, more than a machine has for texts of megabytes.
inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(a - actual.begin());
  const std::size_t from = at < 16 ? 0 : at - 16;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes against " << expected.size() << ", first different at " << at
         << ": " << ::testing::PrintToString(std::string(actual.substr(from, 48))) << " against "
         << ::testing::PrintToString(std::string(expected.substr(from, 48)));
}

}  // namespace linecipher::testing_support
