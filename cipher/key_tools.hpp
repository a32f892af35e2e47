#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cipher/alphabet_table.hpp"

namespace linecipher {

/// The key maker's starting text: the repertoire in ten classes (apostrophe, Latin small letters,
/// space, digits, Latin capitals, 18 punctuation marks, the numero sign, Cyrillic capitals,
/// 11 punctuation marks, Cyrillic small letters).
std::string KeyMakerStartText();

/// A fresh random key alphabet: reseeds the shared generator from the clock, then takes
/// characters out of the start text at drawn places.
std::string MakeKeyAlphabet();

/// The key alphabet for the draws of `draw` (called with n, answering 0 to n - 1 for
/// n = 161, 160, ..., 2). A draw of 0 takes the first character, like a draw of 1.
std::string MakeKeyAlphabet(const std::function<std::int32_t(std::int32_t)>& draw);

/// "[" then the last and first character of each base alphabet in turn, then "]".
std::string KeyFingerprint(std::string_view base1, std::string_view base2, std::string_view base3);
/// The fingerprint of the table's three kept base alphabets.
std::string KeyFingerprint(const AlphabetTable& table);

}  // namespace linecipher
