#include "web/blob_files.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <utility>

#include "text/cp1251.hpp"

// The worker's side (worker.js, `lcFiles`): the chosen file and the parts of the result.
// Offsets and sizes travel as doubles, which hold any file size exactly.

// Reads up to `size` bytes from `offset` of the chosen file into `data`; the number read, or -1
// with the reason kept for lc_failure.
EM_JS(double, lc_read_input, (double offset, char* data, double size),
      { return lcFiles.read(offset, data, size); });
// The next read is from the first byte again.
EM_JS(void, lc_rewind_input, (), { lcFiles.rewind(); });
// Appends `size` bytes at `data` to the result; 0 on failure.
EM_JS(int, lc_write_output, (const char* data, double size), { return lcFiles.write(data, size); });
// Makes the parts written so far the result (0 when the page could not hold them), or throws
// them away.
EM_JS(int, lc_commit_output, (), { return lcFiles.commit(); });
EM_JS(void, lc_discard_output, (), { lcFiles.discard(); });
// The reason of the last failure, as UTF-8.
EM_JS(int, lc_failure_length, (), { return lengthBytesUTF8(lcFiles.failure); });
EM_JS(void, lc_copy_failure, (char* out, int capacity),
      { stringToUTF8(lcFiles.failure, out, capacity); });

namespace linecipher::web {

namespace {

constexpr std::size_t kTailBytes = std::size_t{16} << 10;

// The browser's reason for a failure, in code page 1251 as every message of the commands.
std::string FailureReason() {
  std::string utf8(static_cast<std::size_t>(lc_failure_length()) + 1, '\0');
  lc_copy_failure(utf8.data(), static_cast<int>(utf8.size()));
  utf8.pop_back();
  return cp1251::FromUtf8(utf8);
}

class BlobInput final : public platform::InputFile {
 public:
  BlobInput(std::string name, std::uint64_t size) : name_(std::move(name)), size_(size) {}

  std::size_t Read(char* data, std::size_t size) override {
    const double got = lc_read_input(static_cast<double>(offset_), data, static_cast<double>(size));
    if (got < 0) throw platform::OpenError(platform::MessageText::Name(name_), FailureReason());
    offset_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }
  void Rewind() override {
    offset_ = 0;
    lc_rewind_input();
  }
  std::uint64_t SizeHint() const override { return size_; }
  platform::FileIdentity Identity() const override { return {}; }

 private:
  std::string name_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
};

}  // namespace

class BlobOutput final : public platform::OutputFile {
 public:
  explicit BlobOutput(BlobFiles& files) : files_(files) {
    lc_discard_output();
    files_.tail_.clear();
    files_.tail_cut_ = false;
  }
  ~BlobOutput() override {
    if (!committed_) lc_discard_output();
  }

  void Write(std::string_view data) override {
    if (lc_write_output(data.data(), static_cast<double>(data.size())) == 0) {
      throw platform::WriteError(FailureReason());
    }
    files_.KeepTail(data);
  }
  void Commit() override {
    if (lc_commit_output() == 0) throw platform::WriteError(FailureReason());
    committed_ = true;
  }

 private:
  BlobFiles& files_;
  bool committed_ = false;
};

BlobFiles::BlobFiles(std::string input_name, std::uint64_t input_size)
    : input_name_(std::move(input_name)), input_size_(input_size) {}

std::unique_ptr<platform::InputFile> BlobFiles::OpenInput(const std::string& /*name*/) {
  return std::make_unique<BlobInput>(input_name_, input_size_);
}

std::unique_ptr<platform::OutputFile> BlobFiles::CreateOutput(
    const std::string& /*name*/, const platform::FileIdentity& /*input*/) {
  return std::make_unique<BlobOutput>(*this);
}

void BlobFiles::KeepTail(std::string_view written) {
  if (written.size() >= kTailBytes) {
    tail_.assign(written.substr(written.size() - kTailBytes));
    tail_cut_ = true;
    return;
  }
  tail_.append(written);
  if (tail_.size() > 2 * kTailBytes) {
    tail_.erase(0, tail_.size() - kTailBytes);
    tail_cut_ = true;
  }
}

std::string LastLines(std::string_view tail, bool cut, std::size_t count) {
  if (cut) {
    const std::size_t first_end = tail.find('\n');
    tail.remove_prefix(first_end == std::string_view::npos ? tail.size() : first_end + 1);
  }
  // Every written line ends with LF, or CR LF: count them from the end.
  std::size_t start = tail.size();
  for (std::size_t lines = 0; lines < count && start > 0; ++lines) {
    const std::size_t previous_end =
        start < 2 ? std::string_view::npos : tail.rfind('\n', start - 2);
    start = previous_end == std::string_view::npos ? 0 : previous_end + 1;
  }
  std::string lines;
  for (std::string_view rest = tail.substr(start); !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.append(line);
    lines.push_back('\n');
    rest.remove_prefix(std::min(rest.size(), end + 1));
  }
  return lines;
}

}  // namespace linecipher::web
