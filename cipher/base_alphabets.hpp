#pragma once

#include <string_view>

#include "cipher/repertoire.hpp"

namespace linecipher {

/// Base alphabet `b` (1, 2 or 3): a fixed arrangement of the 160 repertoire characters.
std::string_view BaseAlphabet(int b);

}  // namespace linecipher
