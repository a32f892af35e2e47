#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cipher/repertoire.hpp"

namespace linecipher {

/// The countdown rearrangement of `alphabet` with step `k`: the countdown starts at the text's
/// length, falls by `k` each pass and restarts at the last remaining character when it drops
/// below 1; each pass takes out the character it lands on. Works on a text of any length.
std::string DeriveAlphabet(std::string_view alphabet, std::int32_t k);

/// The ordered table of alphabets that line encryption and decryption read by table number.
///
/// Besides the entries it keeps, for every entry, the 1-based place of each byte value (0 where
/// the entry lacks it) and, for the entries 1 to 159, a map from the first four characters to the
/// highest table number that begins with them, so that both line operations are linear.
class AlphabetTable {
 public:
  /// Number of entries of a complete table.
  static constexpr int kSize = 162;
  /// Length of every entry.
  static constexpr int kAlphabetLength = kRepertoireSize;

  bool Empty() const { return letters_.empty(); }
  int Count() const { return static_cast<int>(letters_.size()); }

  /// Entry `t`, for 0 <= t < Count().
  std::string_view Entry(int t) const {
    return {letters_[static_cast<std::size_t>(t)].data(), kAlphabetLength};
  }

  /// Appends an alphabet of exactly kAlphabetLength characters as the next entry.
  void Append(std::string_view alphabet);

  /// The characters of all entries, one row of kAlphabetLength per entry: for loops that must
  /// not look through the table object at every character.
  const std::array<char, kAlphabetLength>* LetterRows() const { return letters_.data(); }
  /// The places of all byte values, one row of 256 per entry (see PlaceOf).
  const std::array<std::uint8_t, 256>* PlaceRows() const { return places_.data(); }

  /// Keeps copies of the three base alphabets for the key fingerprint.
  void KeepBaseAlphabets(std::string_view b1, std::string_view b2, std::string_view b3);

  /// Kept base alphabet `b` (1, 2 or 3); empty before the table is built.
  std::string_view KeptBaseAlphabet(int b) const { return kept_[static_cast<std::size_t>(b - 1)]; }

  /// The 1-based place of byte `c` in entry `t`, 0 when the entry lacks it.
  int PlaceOf(int t, unsigned char c) const { return places_[static_cast<std::size_t>(t)][c]; }

  /// The highest table number from 1 to 159 whose entry begins with `key`, or 0 when none does
  /// (and for any key that is not four characters long).
  int HeaderNumber(std::string_view key) const;

 private:
  static std::uint32_t KeyOf(std::string_view four);

  std::vector<std::array<char, kAlphabetLength>> letters_;
  std::vector<std::array<std::uint8_t, 256>> places_;
  std::unordered_map<std::uint32_t, int> header_numbers_;
  std::array<std::string, 3> kept_;
};

/// Fills `table` with the 162 alphabets and keeps the base alphabets, unless the table already
/// holds an entry, in which case it does nothing. Entry 54 (b - 1) + k is base alphabet b for
/// k = 0 and DeriveAlphabet (base alphabet b, k) for k = 1 to 53.
void BuildAlphabetTable(AlphabetTable& table);

}  // namespace linecipher
