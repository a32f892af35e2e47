#include "cipher/alphabet_table.hpp"

#include <algorithm>
#include <cstring>

#include "cipher/base_alphabets.hpp"

namespace linecipher {

namespace {

// The header numbers that a cipher line can name by its key; entry 0 is the default, never
// searched, and entries 160 and 161 are never header tables.
constexpr int kFirstSearched = 1;
constexpr int kLastSearched = 159;
constexpr int kStepsPerBase = 53;

}  // namespace

std::string DeriveAlphabet(std::string_view alphabet, std::int32_t k) {
  std::string work(alphabet);
  std::string out;
  out.reserve(work.size());
  std::int64_t n = static_cast<std::int64_t>(work.size());
  std::int64_t pos = n;
  while (n > 0) {
    pos -= k;
    // One reset to the last character, not a remainder: -20 with 140 left becomes 140.
    // A step below 1 would never fall, so the position is also held inside the text.
    if (pos < 1 || pos > n) pos = n;
    const auto at = static_cast<std::size_t>(pos - 1);
    out.push_back(work[at]);
    work.erase(at, 1);
    --n;
  }
  return out;
}

void AlphabetTable::Append(std::string_view alphabet) {
  const int t = Count();
  auto& letters = letters_.emplace_back();
  std::memcpy(letters.data(), alphabet.data(), std::min(alphabet.size(), letters.size()));
  auto& places = places_.emplace_back();
  places.fill(0);
  // Scanning forwards and overwriting gives the last occurrence, as a place lookup must.
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    places[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i + 1);
  }
  if (t >= kFirstSearched && t <= kLastSearched && alphabet.size() >= 4) {
    const std::uint32_t key = KeyOf(alphabet.data());
    header_keys_.emplace_back(key, t);
    if (!KeepHeaderKey(key, t)) KeepHeaderKeysAgain();
  }
  if (Count() == kSize) MakeLookupTables();
}

bool AlphabetTable::KeepHeaderKey(std::uint32_t key, int t) {
  std::uint64_t moving = std::uint64_t{static_cast<std::uint32_t>(t)} << 32 | key;
  for (const std::uint32_t slot : {FirstSlotOf(key), SecondSlotOf(key)}) {
    if (static_cast<std::uint32_t>(header_slots_[slot]) == key && header_slots_[slot] >> 32 != 0) {
      header_slots_[slot] = moving;  // a later entry with the same beginning wins
      return true;
    }
  }
  // Each key that is moved out goes to its other slot.
  std::uint32_t slot = FirstSlotOf(key);
  for (int moves = 0; moves < 100; ++moves) {
    std::swap(moving, header_slots_[slot]);
    if (moving >> 32 == 0) return true;
    const auto moved = static_cast<std::uint32_t>(moving);
    slot = slot == FirstSlotOf(moved) ? SecondSlotOf(moved) : FirstSlotOf(moved);
  }
  return false;
}

void AlphabetTable::KeepHeaderKeysAgain() {
  for (bool all = false; !all;) {
    ++header_salt_;
    header_slots_.fill(0);
    all = true;
    for (const auto& [key, t] : header_keys_) {
      if (!KeepHeaderKey(key, t)) {
        all = false;
        break;
      }
    }
  }
}

void AlphabetTable::MakeLookupTables() {
  constexpr int kRow = 256;
  constexpr int kEscapeNumber = kAlphabetLength;  // H[160] names no table when encrypting
  encrypt_codes_.assign(kAlphabetLength * kRow, 0);
  for (int t = 0; t < kAlphabetLength; ++t) {
    const auto& places = places_[static_cast<std::size_t>(t)];
    for (int c = 0; c < kRow; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      int code = places[byte] - 1;
      if (places[byte] == 0) {
        const int rank = OutsideRank(byte);
        code = rank != 0 ? kAlphabetLength - 1 + rank
                         : places[static_cast<unsigned char>(kReplacementChar)] - 1;
      }
      encrypt_codes_[static_cast<std::size_t>(t) * kRow + byte] = static_cast<std::uint8_t>(code);
    }
  }
  decrypt_chars_.assign((kAlphabetLength + 1) * kRow, static_cast<std::uint8_t>(kReplacementChar));
  for (int p = 1; p <= kAlphabetLength; ++p) {
    std::uint8_t* const row = decrypt_chars_.data() + p * kRow;
    for (int n = 0; n < kEscapeNumber; ++n) {
      row[n] = static_cast<std::uint8_t>(
          letters_[static_cast<std::size_t>(n)][static_cast<std::size_t>(p - 1)]);
    }
    if (p <= kOutsideSize) row[kEscapeNumber] = OutsideByte(p);
  }
  // The running table number after j + 1 characters of a turn is header + sum - 1 modulo 159,
  // sum being 1 + 2 + ... + (j + 1) modulo 159; the sums of a turn add up to a multiple of 159.
  constexpr int kTurn = kAlphabetLength - 1;
  turn_letters_.assign(static_cast<std::size_t>(kTurn) * kTurnLettersRow, kReplacementChar);
  for (int header = 0; header < kTurn; ++header) {
    char* const row = turn_letters_.data() + static_cast<std::ptrdiff_t>(header) * kTurnLettersRow;
    int sum = 0;
    for (int j = 0; j < kTurnLettersRow; ++j) {
      sum = (sum + j % kTurn + 1) % kTurn;
      row[j] = letters_[static_cast<std::size_t>(header)]
                       [static_cast<std::size_t>((header + sum + kTurn - 1) % kTurn)];
    }
  }
  // A pair's two bytes in memory order as one two-byte value.
  const auto pair_of = [](unsigned char first, unsigned char second) {
    const unsigned char bytes[2] = {first, second};
    std::uint16_t pair = 0;
    std::memcpy(&pair, bytes, 2);
    return pair;
  };
  turn_steps_.assign(static_cast<std::size_t>(kTurn), {});
  code_pairs_.assign(static_cast<std::size_t>(kTurn), {});
  for (int header = 0; header < kTurn; ++header) {
    const auto& h = letters_[static_cast<std::size_t>(header)];
    auto& steps = turn_steps_[static_cast<std::size_t>(header)];
    int sum = 0;
    for (int j = 0; j < kTurn; ++j) {
      sum = (sum + j + 1) % kTurn;
      const int number = (header + sum + kTurn - 1) % kTurn;  // the table number less one
      steps[static_cast<std::size_t>(j)] = {
          static_cast<std::uint32_t>((number + 1) * kRow),
          pair_of(static_cast<unsigned char>(h[static_cast<std::size_t>(number)]), 0)};
    }
    auto& pairs = code_pairs_[static_cast<std::size_t>(header)];
    for (int code = 0; code < kRow; ++code) {
      const int second = code < kEscapeNumber ? code : code - kEscapeNumber;
      if (second >= kAlphabetLength) continue;  // no code gives it
      const auto second_char = static_cast<unsigned char>(h[static_cast<std::size_t>(second)]);
      pairs[static_cast<std::size_t>(code)] =
          code < kEscapeNumber
              ? pair_of(0, second_char)
              : pair_of(static_cast<unsigned char>(h[kEscapeNumber - 1]), second_char);
    }
  }
  pair_bytes_.assign(static_cast<std::size_t>(kAlphabetLength), {});
  for (int header = 0; header < kAlphabetLength; ++header) {
    const auto& places = places_[static_cast<std::size_t>(header)];
    auto& bytes = pair_bytes_[static_cast<std::size_t>(header)];
    for (int c = 0; c < kRow; ++c) {
      const std::uint32_t place = places[static_cast<std::size_t>(c)];
      bytes[static_cast<std::size_t>(c)] = {place, place * kRow};
    }
  }
}

void AlphabetTable::KeepBaseAlphabets(std::string_view b1, std::string_view b2,
                                      std::string_view b3) {
  kept_ = {std::string(b1), std::string(b2), std::string(b3)};
}

void BuildAlphabetTable(AlphabetTable& table) {
  if (!table.Empty()) return;
  table.KeepBaseAlphabets(BaseAlphabet(1), BaseAlphabet(2), BaseAlphabet(3));
  for (int b = 1; b <= 3; ++b) {
    const std::string_view base = BaseAlphabet(b);
    table.Append(base);
    for (int k = 1; k <= kStepsPerBase; ++k) table.Append(DeriveAlphabet(base, k));
  }
}

}  // namespace linecipher
