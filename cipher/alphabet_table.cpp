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
    header_numbers_[KeyOf(alphabet.substr(0, 4))] = t;  // later entries win
  }
}

void AlphabetTable::KeepBaseAlphabets(std::string_view b1, std::string_view b2,
                                      std::string_view b3) {
  kept_ = {std::string(b1), std::string(b2), std::string(b3)};
}

int AlphabetTable::HeaderNumber(std::string_view key) const {
  if (key.size() != 4) return 0;
  const auto found = header_numbers_.find(KeyOf(key));
  return found == header_numbers_.end() ? 0 : found->second;
}

std::uint32_t AlphabetTable::KeyOf(std::string_view four) {
  std::uint32_t key = 0;
  std::memcpy(&key, four.data(), sizeof key);
  return key;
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
