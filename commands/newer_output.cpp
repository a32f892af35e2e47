#include "commands/newer_output.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/line_cipher.hpp"
#include "commands/command_vocabulary.hpp"
#include "commands/line_splitter.hpp"
#include "platform/system/error.hpp"

namespace linecipher {

namespace {

// The old content is read in parts of this size.
constexpr std::size_t kPart = std::size_t{64} << 10;

}  // namespace

bool ReplacesNewerText(const platform::OutputFile& output, std::optional<std::int64_t> input_time) {
  const std::optional<std::int64_t> replaced = output.ReplacedTime();
  if (!replaced) return false;
  // The same time counts as newer: a file system that keeps whole seconds, or two, cannot
  // tell an edit made just after the input was written.
  return !input_time || *replaced >= *input_time;
}

// The lines of the old content, one after the other, as the decrypt command takes them: split
// by the commands' own splitter, a part of the content at a time. A NUL byte or a line longer
// than any that the decrypt command takes makes the content no cipher text of anything.
class NewerOutputCheck::OldLines {
 public:
  explicit OldLines(platform::OutputFile& target)
      : target_(target), part_(kPart, '\0'), splitter_(kMaxCipherLineBytes) {}

  // The next line in `line`; false at the end, or where the content holds no such line.
  bool Next(std::string& line) {
    while (next_ == ends_.size()) {
      if (at_end_ || broken_) return false;
      ReadPart();
    }
    const std::size_t start = next_ == 0 ? 0 : ends_[next_ - 1];
    line.assign(lines_, start, ends_[next_] - start);
    ++next_;
    if (line.size() > kMaxCipherLineBytes) broken_ = true;
    return !broken_;
  }

  bool Broken() const { return broken_; }

 private:
  // The lines that end in the next part of the old content, and at its end the last one.
  void ReadPart() {
    lines_.clear();
    ends_.clear();
    next_ = 0;
    const auto keep = [this](std::string_view line) {
      lines_.append(line);
      ends_.push_back(lines_.size());
    };
    const std::size_t got = target_.ReadReplaced(offset_, part_.data(), part_.size());
    offset_ += got;
    if (got == 0) {
      splitter_.Finish(keep);
      at_end_ = true;
    } else if (!splitter_.Feed(std::string_view(part_.data(), got), keep)) {
      broken_ = true;  // a NUL byte
    }
  }

  platform::OutputFile& target_;
  std::string part_;
  LineSplitter splitter_;
  std::string lines_;              // the lines of the part read last, one after the other
  std::vector<std::size_t> ends_;  // where each of them ends in lines_
  std::size_t next_ = 0;           // the next of them to hand over
  std::uint64_t offset_ = 0;       // how much of the old content was read
  bool at_end_ = false;
  bool broken_ = false;
};

NewerOutputCheck::NewerOutputCheck(std::unique_ptr<platform::OutputFile> target, OutputText text,
                                   const AlphabetTable& table)
    : target_(std::move(target)), text_(text), table_(table) {
  if (text_ == OutputText::kBytes) {
    buffer_.resize(kPart);
  } else {
    old_lines_ = std::make_unique<OldLines>(*target_);
  }
}

NewerOutputCheck::~NewerOutputCheck() = default;

void NewerOutputCheck::Write(std::string_view data) {
  target_->Write(data);
  if (differs_) return;
  try {
    if (text_ == OutputText::kBytes) {
      CompareBytes(data);
    } else {
      CompareLines(data);
    }
  } catch (const platform::Error&) {
    differs_ = true;  // an old content that cannot be read is kept, not judged
  }
}

void NewerOutputCheck::CompareBytes(std::string_view data) {
  while (!data.empty() && !differs_) {
    const std::size_t want = std::min(data.size(), buffer_.size());
    const std::size_t got = target_->ReadReplaced(compared_, buffer_.data(), want);
    if (got == 0 || std::memcmp(buffer_.data(), data.data(), got) != 0) {
      differs_ = true;
      return;
    }
    compared_ += got;
    data.remove_prefix(got);
  }
}

void NewerOutputCheck::CompareLines(std::string_view data) {
  // The new content is cipher lines ending in CR LF, which blocks may split anywhere.
  std::string old_line;
  std::string new_plain;
  std::string old_plain;
  while (!data.empty() && !differs_) {
    const std::size_t lf = data.find('\n');
    if (lf == std::string_view::npos) {
      buffer_.append(data);
      return;
    }
    buffer_.append(data.substr(0, lf));
    data.remove_prefix(lf + 1);
    if (!buffer_.empty() && buffer_.back() == '\r') buffer_.pop_back();
    if (!old_lines_->Next(old_line)) {
      differs_ = true;
      return;
    }
    new_plain.resize(PlainLineLength(buffer_.size()));
    DecryptLineTo(buffer_, table_, new_plain.data());
    old_plain.resize(PlainLineLength(old_line.size()));
    DecryptLineTo(old_line, table_, old_plain.data());
    differs_ = new_plain != old_plain;
    buffer_.clear();
  }
}

bool NewerOutputCheck::OldGoesOn() {
  if (text_ == OutputText::kBytes) {
    char byte = 0;
    return target_->ReadReplaced(compared_, &byte, 1) != 0;
  }
  if (!buffer_.empty()) CompareLines("\n");  // a last line without its end
  std::string line;
  return differs_ || old_lines_->Next(line) || old_lines_->Broken();
}

void NewerOutputCheck::Commit() {
  if (!differs_) {
    try {
      differs_ = OldGoesOn();
    } catch (const platform::Error&) {
      differs_ = true;
    }
  }
  if (differs_) target_->KeepReplacedInTrash();
  target_->Commit();
}

}  // namespace linecipher
