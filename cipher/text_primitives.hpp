#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace linecipher {

/// The first `n` characters of `s`; empty for `n` <= 0, the whole of `s` for `n` >= its length.
std::string LeftPart(std::string_view s, std::int32_t n);

/// The last `n` characters of `s`. `n` = length + 1 still gives the whole of `s`;
/// `n` <= 0 or `n` >= length + 2 gives the empty text.
std::string RightPart(std::string_view s, std::int32_t n);

/// `count` characters of `s` from the 1-based position `start`, cut at the end of `s`.
/// Positions before 1 contribute nothing: `MidPart(s, 0, 3)` is the first two characters.
std::string MidPart(std::string_view s, std::int32_t start, std::int32_t count);

/// The 1-based position of the last occurrence of `needle` in `haystack`, 0 when there is none.
/// Overlapping occurrences count; an empty needle gives length + 1 for a non-empty haystack.
std::int32_t LastPos(std::string_view haystack, std::string_view needle);

/// `v` in decimal without sign, padded with leading zeros to at least three digits.
std::string Pad3(std::int32_t v);

}  // namespace linecipher
