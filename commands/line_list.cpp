#include "commands/line_list.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "commands/line_splitter.hpp"
#include "platform/system/error.hpp"

namespace linecipher {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Calls line(start, length) for each line of `text` by the load rules: the bytes up to the next
// CR, LF or NUL form a line; then one CR and one LF are stepped over; a NUL, or the end, ends the
// text.
template <typename OnLine>
void SplitLines(std::string_view text, OnLine&& line) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size && text[i] != '\0') {
    const std::size_t start = i;
    i = FindLineByte(text, i);
    const std::size_t end = i;
    if (i < size && text[i] == '\r') ++i;
    if (i < size && text[i] == '\n') ++i;
    line(start, end - start);
  }
}

[[noreturn]] void ThrowCannotInsert() { throw platform::Error("Unable to insert a line"); }

// Makes room in `ends` for `more` entries, growing geometrically.
void ReserveEnds(std::vector<std::size_t>& ends, std::size_t more) {
  const std::size_t needed = ends.size() + more;
  if (needed > ends.capacity()) ends.reserve(std::max(needed, ends.capacity() * 2));
}

}  // namespace

void LineList::Clear() {
  // Give the memory back: a list may have held a whole file.
  data_.Release();
  std::vector<std::size_t>().swap(ends_);
}

std::string_view LineList::Line(std::size_t i) const {
  const std::size_t start = Start(i);
  // A line holds no CR or LF: its end is CR LF, or LF alone where decrypted text ends so.
  const std::size_t end = ends_[i] - 1;
  const bool crlf = end > start && data_.view()[end - 1] == '\r';
  return data_.view().substr(start, end - (crlf ? 1 : 0) - start);
}

// Appends are all or nothing: room for the line ends is made first and the text grows in one
// step, so that a failure leaves no bytes without a line that a later save would write.
void LineList::Append(std::string_view line) {
  try {
    ReserveEnds(ends_, 1);
    const std::size_t base = data_.size();
    data_.Resize(base + line.size() + kLineEnd.size());
    if (!line.empty()) std::memcpy(data_.data() + base, line.data(), line.size());
    std::memcpy(data_.data() + base + line.size(), kLineEnd.data(), kLineEnd.size());
    ends_.push_back(data_.size());
  } catch (const std::bad_alloc&) {
    ThrowCannotInsert();
  }
}

void LineList::Reserve(std::size_t bytes, std::size_t lines) {
  try {
    data_.Reserve(data_.size() + bytes + lines * kLineEnd.size());
    ends_.reserve(ends_.size() + lines);
  } catch (const std::bad_alloc&) {
    ThrowCannotInsert();
  }
}

char* LineList::AppendUnfilled(std::size_t bytes, const std::size_t* ends, std::size_t line_count) {
  try {
    ReserveEnds(ends_, line_count);
    const std::size_t base = data_.size();
    data_.Resize(base + bytes);
    for (std::size_t k = 0; k < line_count; ++k) ends_.push_back(base + ends[k]);
    return data_.data() + base;
  } catch (const std::bad_alloc&) {
    ThrowCannotInsert();
  }
}

void LineList::AssignText(std::string_view text) {
  try {
    platform::LargeBuffer data;
    data.Reserve(text.size() + kLineEnd.size());
    std::vector<std::size_t> ends;
    SplitLines(text, [&](std::size_t start, std::size_t length) {
      data.Append(text.substr(start, length));
      data.Append(kLineEnd);
      ends.push_back(data.size());
    });
    data_ = std::move(data);
    ends_ = std::move(ends);
  } catch (const std::bad_alloc&) {
    ThrowCannotInsert();
  }
}

}  // namespace linecipher
