#pragma once

#include <array>
#include <cstdint>

namespace linecipher {

/// Number of code-page-1251 characters that the cipher handles.
inline constexpr int kRepertoireSize = 160;

/// Number of byte values outside the repertoire that a text line can hold: every byte but the
/// repertoire and NUL, CR and LF (which never occur inside a line).
inline constexpr int kOutsideSize = 93;

/// Whether `c` belongs to the 160-character repertoire.
constexpr bool InRepertoire(unsigned char c) {
  return (c >= 0x20 && c <= 0x7E && c != 0x60 && c != 0x7C) || c >= 0xC0 || c == 0xA8 ||
         c == 0xB8 || c == 0xB9;
}

/// The repertoire in increasing byte order.
const std::array<unsigned char, kRepertoireSize>& RepertoireBytes();

/// The rank (1 to 93) of `c` among the outside bytes in increasing byte order, 0 for a byte of
/// the repertoire and for NUL, CR and LF.
int OutsideRank(unsigned char c);

/// The outside byte of rank `rank` (1 to 93).
unsigned char OutsideByte(int rank);

}  // namespace linecipher
