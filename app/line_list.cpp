#include "app/line_list.hpp"

#include <new>

namespace linecipher {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Calls line(start, length, ends_with_crlf) for each line of `text` by the load rules: the bytes
// up to the next CR, LF or NUL form a line; then one CR and one LF are stepped over; a NUL, or
// the end, ends the text.
template <typename OnLine>
void SplitLines(std::string_view text, OnLine&& line) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size && text[i] != '\0') {
    const std::size_t start = i;
    while (i < size && text[i] != '\r' && text[i] != '\n' && text[i] != '\0') ++i;
    const std::size_t end = i;
    if (i < size && text[i] == '\r') ++i;
    if (i < size && text[i] == '\n') ++i;
    line(start, end - start, i - end == kLineEnd.size());
  }
}

[[noreturn]] void ThrowCannotInsert() { throw platform::Error("Unable to insert a line"); }

}  // namespace

void LineList::Clear() {
  // Give the memory back: a list may have held a whole file.
  std::string().swap(data_);
  std::vector<std::size_t>().swap(ends_);
}

std::string_view LineList::Line(std::size_t i) const {
  const std::size_t start = Start(i);
  return std::string_view(data_).substr(start, ends_[i] - kLineEnd.size() - start);
}

void LineList::Append(std::string_view line) {
  try {
    data_.append(line);
    data_.append(kLineEnd);
    ends_.push_back(data_.size());
  } catch (const std::bad_alloc&) {
    ThrowCannotInsert();
  }
}

void LineList::Reserve(std::size_t bytes, std::size_t lines) {
  try {
    data_.reserve(data_.size() + bytes + lines * kLineEnd.size());
    ends_.reserve(ends_.size() + lines);
  } catch (const std::bad_alloc&) {
    ThrowCannotInsert();
  }
}

void LineList::AppendBlank(std::size_t length) {
  try {
    data_.resize(data_.size() + length, ' ');
    data_.append(kLineEnd);
    ends_.push_back(data_.size());
  } catch (const std::bad_alloc&) {
    ThrowCannotInsert();
  }
}

char* LineList::MutableLine(std::size_t i) { return data_.data() + Start(i); }

void LineList::AssignText(std::string text) {
  try {
    // Pass 1: count the lines and see whether each but the last already ends with CR LF, as in
    // files this program wrote; such a text is kept as it is and no byte moves.
    std::size_t lines = 0;
    std::size_t bytes = 0;
    bool in_place = true;
    std::size_t last_end = 0;
    bool previous_crlf = true;
    SplitLines(text, [&](std::size_t start, std::size_t length, bool crlf) {
      if (!previous_crlf) in_place = false;
      previous_crlf = crlf;
      ++lines;
      bytes += length;
      last_end = start + length;
    });
    std::vector<std::size_t> ends;
    ends.reserve(lines);
    if (in_place) {
      SplitLines(text, [&](std::size_t start, std::size_t length, bool) {
        ends.push_back(start + length + kLineEnd.size());
      });
      text.resize(last_end);
      if (lines > 0) text.append(kLineEnd);
      data_ = std::move(text);
    } else {
      std::string data;
      data.reserve(bytes + lines * kLineEnd.size());
      SplitLines(text, [&](std::size_t start, std::size_t length, bool) {
        data.append(text, start, length);
        data.append(kLineEnd);
        ends.push_back(data.size());
      });
      std::string().swap(text);
      data_ = std::move(data);
    }
    ends_ = std::move(ends);
  } catch (const std::bad_alloc&) {
    ThrowCannotInsert();
  }
}

void LineList::LoadFromFile(const std::string& name, platform::FileAccess& files) {
  AssignText(files.ReadAll(name));
}

void LineList::SaveToFile(const std::string& name, platform::FileAccess& files) const {
  files.Replace(name, data_);
}

}  // namespace linecipher
