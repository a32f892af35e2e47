#include "cipher/text_primitives.hpp"

#include <algorithm>

namespace linecipher {

namespace {

// 1-based inclusive positions [first, last] of s, clipped to the text; all arithmetic in 64 bits
// so that no argument, however extreme, can overflow.
std::string Slice(std::string_view s, std::int64_t first, std::int64_t last) {
  first = std::max<std::int64_t>(first, 1);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(s.size()));
  if (first > last) return {};
  return std::string(
      s.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)));
}

}  // namespace

std::string LeftPart(std::string_view s, std::int32_t n) { return Slice(s, 1, n); }

std::string RightPart(std::string_view s, std::int32_t n) {
  const std::int64_t len = static_cast<std::int64_t>(s.size());
  const std::int64_t start = len - n + 1;
  if (s.empty() || start < 0) return {};
  return Slice(s, start, len);
}

std::string MidPart(std::string_view s, std::int32_t start, std::int32_t count) {
  if (s.empty() || start > static_cast<std::int64_t>(s.size())) return {};
  return Slice(s, start, static_cast<std::int64_t>(start) + count - 1);
}

std::int32_t LastPos(std::string_view haystack, std::string_view needle) {
  if (haystack.empty() || needle.size() > haystack.size()) return 0;
  // rfind finds an empty needle at size(): 1-based, the length + 1 that LastPos promises.
  const std::size_t at = haystack.rfind(needle);
  return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

std::string Pad3(std::int32_t v) {
  // The magnitude in 64 bits, so that the lowest int32 value renders without overflow.
  std::int64_t magnitude = v;
  if (magnitude < 0) magnitude = -magnitude;
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

}  // namespace linecipher
