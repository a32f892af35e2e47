#include "commands/newer_output.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cipher/line_cipher.hpp"
#include "commands/command_vocabulary.hpp"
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

// The lines of the old content, one after the other, as the decrypt command takes them: each
// ends at LF, CR or CR LF. A NUL byte or a line longer than any that the decrypt command takes
// makes the content no cipher text of anything.
class NewerOutputCheck::OldLines {
 public:
  explicit OldLines(platform::OutputFile& target) : target_(target), part_(kPart, '\0') {}

  // The next line in `line`; false at the end, or where the content holds no such line.
  bool Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (at_ == size_) {
        size_ = target_.ReadReplaced(offset_, part_.data(), part_.size());
        offset_ += size_;
        at_ = 0;
        if (size_ == 0) return any && !broken_;
      }
      if (skip_lf_) {
        skip_lf_ = false;
        if (part_[at_] == '\n') ++at_;
        continue;
      }
      const char* begin = part_.data() + at_;
      const std::size_t left = size_ - at_;
      std::size_t n = 0;
      while (n < left && begin[n] != '\n' && begin[n] != '\r' && begin[n] != '\0') ++n;
      if (line.size() + n > kMaxCipherLineBytes) {
        broken_ = true;
        return false;
      }
      line.append(begin, n);
      any = true;
      at_ += n;
      if (at_ == size_) continue;
      const char end = part_[at_++];
      if (end == '\0') {
        broken_ = true;
        return false;
      }
      skip_lf_ = end == '\r';
      return true;
    }
  }

  bool Broken() const { return broken_; }

 private:
  platform::OutputFile& target_;
  std::string part_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  std::uint64_t offset_ = 0;
  bool skip_lf_ = false;  // a CR ended the last line: an LF right after it belongs to it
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
