#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/large_buffer.hpp"

namespace linecipher {

/// An ordered list of lines, none holding a NUL byte, indexed from 0.
///
/// All lines live in one buffer, each followed by CR LF, so that a list of millions of lines
/// costs no heap block per line and saving is a single write of that buffer.
class LineList final {
 public:
  void Clear();
  std::size_t Count() const { return ends_.size(); }
  /// Line `i`, for i < Count(); valid until the list changes.
  std::string_view Line(std::size_t i) const;
  /// Appends `line` as the new last line. Throws Error "Unable to insert a line" when memory
  /// runs out.
  void Append(std::string_view line);

  /// Makes room for `lines` more lines holding `bytes` characters in all, so that appending
  /// them moves nothing.
  void Reserve(std::size_t bytes, std::size_t lines);
  /// Appends `line_count` lines of `bytes` characters in all, line ends included (CR LF, or LF
  /// alone): `ends[k]` is where the line end of line k ends, for k < line_count. Gives where to
  /// write them; their bytes are not initialised. Valid until the list grows; within SpareBytes
  /// it does not move.
  char* AppendUnfilled(std::size_t bytes, const std::size_t* ends, std::size_t line_count);
  /// How many bytes can be appended before the list has to move.
  std::size_t SpareBytes() const { return data_.capacity() - data_.size(); }
  /// Readies the room from byte `from` to byte `to` of the list's text for writing (see
  /// LargeBuffer::Prefault); safe beside appends within SpareBytes.
  bool Prefault(std::size_t from, std::size_t to) const { return data_.Prefault(from, to); }
  /// Where the text ends now: the first byte that the next append writes.
  std::size_t TextSize() const { return data_.size(); }

  /// Replaces the whole content by the lines of `text`: CR LF, a lone LF and a lone CR each end
  /// a line, a line end at the very end adds no empty line, and a NUL byte ends the text. The
  /// tests read files' lines with it, as the window shows them.
  void AssignText(std::string_view text);
  /// All lines, each followed by CR LF.
  std::string_view Text() const { return data_.view(); }

 private:
  std::size_t Start(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }

  platform::LargeBuffer data_;
  std::vector<std::size_t> ends_;  // where each line's CR LF ends
};

}  // namespace linecipher
