#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/repertoire.hpp"

namespace linecipher {

/// What decryption gives for a pair that no encrypted character can produce (a damaged line),
/// and what encryption writes for NUL, CR and LF, which no loaded line holds.
inline constexpr char kReplacementChar = '?';

/// The countdown rearrangement of `alphabet` with step `k`: the countdown starts at the text's
/// length, falls by `k` each pass and restarts at the last remaining character when it drops
/// below 1; each pass takes out the character it lands on. Works on a text of any length.
std::string DeriveAlphabet(std::string_view alphabet, std::int32_t k);

/// The ordered table of alphabets that line encryption and decryption read by table number.
///
/// Besides the entries it keeps, for every entry, the 1-based place of each byte value (0 where
/// the entry lacks it) and, for the entries 1 to 159, an index from the first four characters to
/// the highest table number that begins with them. Once the table is complete it also keeps the
/// two lookup tables that line encryption and decryption read (see EncryptCodes and
/// DecryptChars), and the tables that the portable loops read for them (TurnStepRows,
/// CodePairRows, PairByteRows), so that both line operations are a few table lookups per
/// character.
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
  int HeaderNumber(std::string_view key) const {
    return key.size() == 4 ? HeaderNumberOfKey(KeyOf(key.data())) : 0;
  }

  /// The same for the four characters at `key` read as one little-endian number. Two loads and
  /// no branch: every key has two slots, and a key that is kept is in one of them.
  int HeaderNumberOfKey(std::uint32_t key) const {
    const std::uint64_t first = header_slots_[FirstSlotOf(key)];
    const std::uint64_t second = header_slots_[SecondSlotOf(key)];
    // A key is kept in one slot only; the other holds another key or nothing (number 0).
    const int in_first =
        static_cast<std::uint32_t>(first) == key ? static_cast<int>(first >> 32) : 0;
    const int in_second =
        static_cast<std::uint32_t>(second) == key ? static_cast<int>(second >> 32) : 0;
    return in_first | in_second;
  }

  /// Encryption codes, one row of 256 per table number 0 to 159 (row t at t * 256): for byte c
  /// in row t, its place in entry t less one (0 to 159) for a
  /// character of the repertoire; 159 + its outside rank (160 to 252) for a byte outside it;
  /// and the place of kReplacementChar less one for NUL, CR and LF. Empty until the table is
  /// complete.
  const std::uint8_t* EncryptCodes() const { return encrypt_codes_.data(); }

  /// Decrypted characters of all pairs, one row of 256 per position p from 0 to 160 (row p at
  /// p * 256): at p * 256 + n the character that a pair gives
  /// whose first character names table number n (0 to 160) and second one position p: the
  /// character at place p of entry n for n up to 159 and p >= 1; for n = 160 (the escape) the
  /// outside byte of rank p, kReplacementChar when there is none; kReplacementChar for p = 0. Empty
  /// until the table is complete.
  const std::uint8_t* DecryptChars() const { return decrypt_chars_.data(); }

  /// Row length of TurnLetters: a turn of 159 places and 33 more.
  static constexpr int kTurnLettersRow = 192;

  /// The first characters of the pairs that encryption writes, one row of kTurnLettersRow per
  /// header number 0 to 158: byte j of row h is the character of entry h at the running table
  /// number of the character j of a turn (0 to 158), and the row goes on past 158 with the
  /// characters of the next turn, so that a vector kernel's step can start anywhere in the turn.
  /// Empty until the table is complete.
  const char* TurnLetters() const { return turn_letters_.data(); }

  /// What the portable encryption reads for the character j (0 to 158) of a turn under a header
  /// number: where in EncryptCodes the row of the character's table number begins, and the
  /// first character of its pair as the two-byte value whose first byte in memory it is (the
  /// other zero).
  struct TurnStep {
    std::uint32_t codes_row;
    std::uint32_t first;
  };
  /// The steps of a turn, one row of 159 per header number 0 to 158. Empty until the table is
  /// complete.
  const std::array<TurnStep, kAlphabetLength - 1>* TurnStepRows() const {
    return turn_steps_.data();
  }

  /// The pairs of every code (0 to 252), one row of 256 per header number 0 to 158, each as the
  /// two-byte value that holds the pair's two bytes in memory order: for a code below 160 its
  /// second character alone (H[code + 1], after a zero byte), for an escape code the whole pair,
  /// H[160] H[code - 159]. Empty until the table is complete.
  const std::array<std::uint16_t, 256>* CodePairRows() const { return code_pairs_.data(); }

  /// A byte value as the portable decryption reads it in a cipher pair: its place, as the pair's
  /// first byte names a table number with it, and 256 times its place, as the pair's second
  /// byte names a position with it; the two add up to the pair's index in DecryptChars.
  struct PairByte {
    std::uint32_t number;
    std::uint32_t position;
  };
  /// The pair bytes of every byte value, one row of 256 per header number 0 to 159. Empty until
  /// the table is complete.
  const std::array<PairByte, 256>* PairByteRows() const { return pair_bytes_.data(); }

 private:
  static constexpr std::uint32_t kHeaderSlots = 512;  // a power of two, over 3 * 159

  static std::uint32_t KeyOf(const char* four) {
    std::uint32_t key = 0;
    for (int i = 3; i >= 0; --i) key = key << 8 | static_cast<unsigned char>(four[i]);
    return key;
  }
  std::uint32_t FirstSlotOf(std::uint32_t key) const { return (key * 0x9E3779B1u) >> 23; }
  std::uint32_t SecondSlotOf(std::uint32_t key) const {
    return ((key ^ header_salt_) * 0x85EBCA6Bu) >> 23;
  }

  // Keeps `key` for table number `t`, replacing the number of a key already kept; false when
  // no place was found, which leaves some other key out.
  bool KeepHeaderKey(std::uint32_t key, int t);
  // Keeps every key again, with another second slot for each, until all have a place.
  void KeepHeaderKeysAgain();
  void MakeLookupTables();

  std::vector<std::array<char, kAlphabetLength>> letters_;
  std::vector<std::array<std::uint8_t, 256>> places_;
  // Cuckoo hashing: each key has a slot from its hash and one from its hash with
  // header_salt_; a slot holds a key and, above it, its table number; number 0 marks a free
  // slot (only 1 to 159 are kept). header_keys_ lists the kept keys in the order of the entries.
  std::array<std::uint64_t, kHeaderSlots> header_slots_{};
  std::uint32_t header_salt_ = 0;
  std::vector<std::pair<std::uint32_t, int>> header_keys_;
  std::vector<std::uint8_t> encrypt_codes_;
  std::vector<std::uint8_t> decrypt_chars_;
  std::vector<char> turn_letters_;
  std::vector<std::array<TurnStep, kAlphabetLength - 1>> turn_steps_;
  std::vector<std::array<std::uint16_t, 256>> code_pairs_;
  std::vector<std::array<PairByte, 256>> pair_bytes_;
  std::array<std::string, 3> kept_;
};

/// Fills `table` with the 162 alphabets and keeps the base alphabets, unless the table already
/// holds an entry, in which case it does nothing. Entry 54 (b - 1) + k is base alphabet b for
/// k = 0 and DeriveAlphabet (base alphabet b, k) for k = 1 to 53.
void BuildAlphabetTable(AlphabetTable& table);

}  // namespace linecipher
