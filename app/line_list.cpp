#include "app/line_list.hpp"

#include <cstdint>
#include <cstring>
#include <new>

namespace linecipher {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Whether any of the eight bytes of `w` is NUL, LF or CR (the classic has-zero-byte test,
// once for each of the three values).
constexpr bool HasLineByte(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  return has_zero(w) || has_zero(w ^ (kOnes * '\n')) || has_zero(w ^ (kOnes * '\r'));
}

// The index of the first NUL, LF or CR in text[i, size), or size; eight bytes at a time, as
// lines are long and these bytes rare.
std::size_t FindLineByte(std::string_view text, std::size_t i) {
  const std::size_t size = text.size();
  while (i + 8 <= size) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    if (HasLineByte(w)) break;
    i += 8;
  }
  while (i < size && text[i] != '\0' && text[i] != '\n' && text[i] != '\r') ++i;
  return i;
}

// Calls line(start, length, ends_with_crlf, is_last) for each line of `text` by the load rules:
// the bytes up to the next CR, LF or NUL form a line; then one CR and one LF are stepped over;
// a NUL, or the end, ends the text.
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
    line(start, end - start, i - end == kLineEnd.size(), i >= size || text[i] == '\0');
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
    // While every line ends with CR LF, as in files this program wrote, the lines stay where
    // they are in `text`; from the first other line end on, they are copied to a new buffer.
    std::vector<std::size_t> ends;
    std::string copy;
    bool copying = false;
    SplitLines(text, [&](std::size_t start, std::size_t length, bool crlf, bool last) {
      if (!copying && (crlf || last)) {
        ends.push_back(start + length + kLineEnd.size());
        return;
      }
      if (!copying) {
        copying = true;
        // Room for the rest with a lone line end on every 16 bytes; more is rarely needed.
        copy.reserve(text.size() + (text.size() - start) / 16 + kLineEnd.size());
        copy.assign(text, 0, start);
      }
      copy.append(text, start, length);
      copy.append(kLineEnd);
      ends.push_back(copy.size());
    });
    if (copying) {
      std::string().swap(text);
      data_ = std::move(copy);
    } else {
      // The last line may have ended without CR LF, or at a NUL: give it its CR LF.
      text.resize(ends.empty() ? 0 : ends.back() - kLineEnd.size());
      if (!ends.empty()) text.append(kLineEnd);
      data_ = std::move(text);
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
