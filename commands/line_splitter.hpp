#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/line_bytes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace linecipher {

namespace detail {

/// FindLineByte for every processor: sixteen bytes at a time where the processor compares them
/// at once (every x86-64 does), eight elsewhere.
inline std::size_t FindLineByteBaseline(std::string_view text, std::size_t i) {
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
    if (HasLineByte(w)) break;
    i += 8;
  }
  while (i < size && text[i] != '\0' && text[i] != '\n' && text[i] != '\r') ++i;
  return i;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LINECIPHER_AVX2_LINE_SEARCH 1
/// FindLineByte for processors with AVX2: thirty-two bytes at a time.
__attribute__((target("avx2"))) inline std::size_t FindLineByteAvx2(std::string_view text,
                                                                    std::size_t i) {
  const std::size_t size = text.size();
  const __m256i nul = _mm256_setzero_si256();
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  while (i + 32 <= size) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + i));
    const __m256i hit =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, nul), _mm256_cmpeq_epi8(v, lf)),
                        _mm256_cmpeq_epi8(v, cr));
    if (const int mask = _mm256_movemask_epi8(hit); mask != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    i += 32;
  }
  return FindLineByteBaseline(text, i);
}

// Set while the program's objects are built: the processor's features are read first.
inline const bool kHasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
#define LINECIPHER_AVX2_LINE_SEARCH 0
#endif

}  // namespace detail

/// The index of the first NUL, LF or CR in text[i, size), or size; many bytes at a time, as
/// lines are long and these bytes rare: thirty-two where the processor has AVX2.
inline std::size_t FindLineByte(std::string_view text, std::size_t i) {
#if LINECIPHER_AVX2_LINE_SEARCH
  if (detail::kHasAvx2) return detail::FindLineByteAvx2(text, i);
#endif
  return detail::FindLineByteBaseline(text, i);
}

/// Splits text that arrives in blocks into lines, exactly as a load splits one whole buffer:
/// the bytes up to the next CR, LF or NUL form a line; after it one CR and then one LF are
/// stepped over, also when they stand in different blocks; a NUL ends the text, and so does the
/// end of the data, which adds no empty last line. A line may span any number of blocks.
///
/// A line longer than the limit given is never gathered: as soon as it passes the limit it is
/// handed over as its first max_line + 1 bytes, in its place among the lines, and the rest of
/// it is skipped; so a caller learns of it at once, and memory stays bounded at any length.
class LineSplitter {
 public:
  LineSplitter() = default;
  explicit LineSplitter(std::size_t max_line) : max_line_(max_line) {}

  /// Calls on_line(std::string_view) for every line that ends in `block`, in order, and for a
  /// line that passes the limit in it; a line begun in earlier blocks is handed over whole.
  /// Each line stays valid until the next call of Feed or Finish. Gives false once a NUL has
  /// ended the text (see NulOffset); later blocks are ignored then.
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
  template <typename OnLine>
  void HandOverCarry(OnLine& on_line) {
    on_line(std::string_view(carry_[current_]));
    current_ ^= 1;
    open_line_ = false;
  }

  std::size_t max_line_ = static_cast<std::size_t>(-1);
  std::string carry_[2];  // the unfinished line; the other one may still be in the caller's hands
  int current_ = 0;
  bool open_line_ = false;  // carry_[current_] holds the start of a line
  bool skip_line_ = false;  // the rest of an over-long line, already handed over, is skipped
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
    if (skip_line_) {
      i = FindLineByte(block, i);
      if (i == size) break;
      skip_line_ = false;
    } else {
      if (block[i] == '\0') {
        ended_ = true;
        nul_offset_ = fed_ + i;
        break;
      }
      const std::size_t start = i;
      i = FindLineByte(block, i);
      std::string& carry = carry_[current_];
      const std::size_t before = open_line_ ? carry.size() : 0;
      if (i - start > max_line_ - before) {  // past the limit: handed over, the rest skipped
        if (!open_line_) carry.clear();
        carry.append(block, start, max_line_ + 1 - before);
        HandOverCarry(on_line);
        if (i == size) {
          skip_line_ = true;
          break;
        }
      } else if (i == size) {  // the line goes on in the next block
        if (!open_line_) carry.clear();
        carry.append(block, start, size - start);
        open_line_ = true;
        break;
      } else if (open_line_) {
        carry.append(block, start, i - start);
        HandOverCarry(on_line);
      } else {
        on_line(block.substr(start, i - start));
      }
    }
    if (block[i] == '\0') {  // the NUL ends the text; the line before it is done
      ended_ = true;
      nul_offset_ = fed_ + i;
      break;
    }
    if (block[i] == '\r') {
      ++i;
      if (i == size) skip_lf_ = true;
    }
    if (i < size && block[i] == '\n') ++i;
  }
  if (ended_ && open_line_) HandOverCarry(on_line);  // the NUL ends the line begun before it
  fed_ += size;
  return !ended_;
}

template <typename OnLine>
void LineSplitter::Finish(OnLine&& on_line) {
  skip_line_ = false;
  if (open_line_) HandOverCarry(on_line);
}

}  // namespace linecipher
