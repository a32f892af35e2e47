#pragma once

#include <cstdint>

namespace linecipher {

/// Whether any of the eight bytes of `w` is NUL, LF or CR, the bytes that end a line or a text
/// (the classic has-zero-byte test, once for each of the three values).
constexpr bool HasLineByte(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  return has_zero(w) || has_zero(w ^ (kOnes * '\n')) || has_zero(w ^ (kOnes * '\r'));
}

}  // namespace linecipher
