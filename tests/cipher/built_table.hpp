#pragma once

#include "cipher/alphabet_table.hpp"

namespace linecipher::testing_support {

/// The complete alphabet table, built once for all the tests of a program.
inline const AlphabetTable& BuiltTable() {
  static const AlphabetTable table = [] {
    AlphabetTable t;
    BuildAlphabetTable(t);
    return t;
  }();
  return table;
}

}  // namespace linecipher::testing_support
