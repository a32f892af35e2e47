#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linecipher {

namespace detail {

// Whether any of the eight bytes of `w` is NUL, LF or CR (the classic has-zero-byte test,
// once for each of the three values).
constexpr bool HasLineByte(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  return has_zero(w) || has_zero(w ^ (kOnes * '\n')) || has_zero(w ^ (kOnes * '\r'));
}

}  // namespace detail

/// The index of the first NUL, LF or CR in text[i, size), or size; sixteen bytes at a time
/// where the processor compares them at once (every x86-64 does), eight elsewhere, as lines are
/// long and these bytes rare.
inline std::size_t FindLineByte(std::string_view text, std::size_t i) {
  const std::size_t size = text.size();
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (i + 16 <= size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lf)),
                                     _mm_cmpeq_epi8(v, cr));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    i += 16;
  }
#endif
  while (i + 8 <= size) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    if (detail::HasLineByte(w)) break;
    i += 8;
  }
  while (i < size && text[i] != '\0' && text[i] != '\n' && text[i] != '\r') ++i;
  return i;
}

/// Splits text that arrives in blocks into lines, exactly as a load splits one whole buffer:
/// the bytes up to the next CR, LF or NUL form a line; after it one CR and then one LF are
/// stepped over, also when they stand in different blocks; a NUL ends the text, and so does the
/// end of the data, which adds no empty last line. A line may span any number of blocks.
class LineSplitter {
 public:
  /// Calls on_line(std::string_view) for every line that ends in `block`, in order; a line
  /// begun in earlier blocks is handed over whole. Each line stays valid until the next call of
  /// Feed or Finish. Gives false once a NUL has ended the text (see NulOffset); later blocks
  /// are ignored then.
  template <typename OnLine>
  bool Feed(std::string_view block, OnLine&& on_line);

  /// Hands over the last line when the data ended inside it.
  template <typename OnLine>
  void Finish(OnLine&& on_line);

  /// Whether a NUL has ended the text.
  bool Ended() const { return ended_; }
  /// Where the NUL stands, counted in bytes from the first byte fed.
  std::uint64_t NulOffset() const { return nul_offset_; }

 private:
  std::string carry_[2];  // the unfinished line; the other one may still be in the caller's hands
  int current_ = 0;
  bool open_line_ = false;  // carry_[current_] holds the start of a line
  bool skip_lf_ = false;    // the last block ended with the CR of a line end
  bool ended_ = false;
  std::uint64_t fed_ = 0;
  std::uint64_t nul_offset_ = 0;
};

template <typename OnLine>
bool LineSplitter::Feed(std::string_view block, OnLine&& on_line) {
  if (ended_) return false;
  const std::size_t size = block.size();
  std::size_t i = 0;
  if (skip_lf_ && size > 0) {
    skip_lf_ = false;
    if (block[0] == '\n') i = 1;
  }
  while (i < size) {
    if (block[i] == '\0') {
      ended_ = true;
      nul_offset_ = fed_ + i;
      break;
    }
    const std::size_t start = i;
    i = FindLineByte(block, i);
    if (i == size) {  // the line goes on in the next block
      std::string& carry = carry_[current_];
      if (!open_line_) carry.clear();
      carry.append(block, start, size - start);
      open_line_ = true;
      break;
    }
    if (open_line_) {
      std::string& carry = carry_[current_];
      carry.append(block, start, i - start);
      on_line(std::string_view(carry));
      current_ ^= 1;
      open_line_ = false;
    } else {
      on_line(block.substr(start, i - start));
    }
    if (block[i] == '\r') {
      ++i;
      if (i == size) skip_lf_ = true;
    }
    if (i < size && block[i] == '\n') ++i;
  }
  if (ended_ && open_line_) {  // the NUL ends the line begun before it
    on_line(std::string_view(carry_[current_]));
    current_ ^= 1;
    open_line_ = false;
  }
  fed_ += size;
  return !ended_;
}

template <typename OnLine>
void LineSplitter::Finish(OnLine&& on_line) {
  if (open_line_) {
    on_line(std::string_view(carry_[current_]));
    current_ ^= 1;
    open_line_ = false;
  }
}

}  // namespace linecipher
