#include "app/file_workflow.hpp"

#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "app/block_pipeline.hpp"
#include "app/line_stream.hpp"
#include "cipher/line_cipher.hpp"
#include "platform/system/cp1251.hpp"
#include "platform/system/large_buffer.hpp"

namespace linecipher {

namespace {

using platform::InputFile;
using platform::OutputFile;

constexpr std::string_view kLineEnd = "\r\n";
constexpr unsigned kMaxLineThreads = 4;
// A batch of fewer bytes is worked on by the calling thread alone.
constexpr std::size_t kParallelBytes = std::size_t{1} << 16;

std::int32_t ProgressValue(std::uint64_t v) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(v, INT32_MAX));
}

enum class Direction { kEncrypt, kDecrypt };

// The bytes that an input line of `length` characters gives in the output, its CR LF included.
std::size_t ResultLength(Direction direction, std::size_t length) {
  return (direction == Direction::kEncrypt ? CipherLineLength(length) : PlainLineLength(length)) +
         kLineEnd.size();
}

// The longest input line, in bytes, that a command gathers: past it a line is over-long, found
// as soon as it passes the limit, whatever its length. For encryption 150 characters, each of
// which takes up to 3 bytes in UTF-8, which may begin with a 3-byte byte-order mark.
std::size_t MaxLineBytes(Direction direction, bool utf8_input) {
  if (direction == Direction::kDecrypt) return kMaxCipherLineBytes;
  return utf8_input ? kMaxPlainLineLength * 3 + 3 : kMaxPlainLineLength;
}

// The lines of the input before the first NUL, and the bytes their results take; the input is
// read through and then rewound.
struct LineCount {
  std::uint64_t lines = 0;
  std::uint64_t result_bytes = 0;
  std::optional<std::uint64_t> nul_offset;
};

LineCount CountLines(InputFile& input, std::size_t block_size, Direction direction) {
  LineCount count;
  LineSplitter splitter(MaxLineBytes(direction, false));
  auto on_line = [&](std::string_view line) {
    ++count.lines;
    count.result_bytes += ResultLength(direction, line.size());
  };
  platform::LargeBuffer block;
  block.Reserve(block_size);
  for (;;) {
    const std::size_t got = input.Read(block.data(), block_size);
    if (got == 0) {
      splitter.Finish(on_line);
      break;
    }
    if (!splitter.Feed(std::string_view(block.data(), got), on_line)) {
      count.nul_offset = splitter.NulOffset();
      break;
    }
  }
  input.Rewind();
  return count;
}

// One input line of a batch: its characters, and for encryption its header number. A line
// converted from UTF-8 lies in the batch's conversion buffer, at `converted_at`.
struct BatchLine {
  std::string_view text;
  int header;
  std::size_t converted_at;
};

constexpr std::size_t kNotConverted = static_cast<std::size_t>(-1);

// One run of a command, from the open input to the committed output.
class CommandRun {
 public:
  CommandRun(CommandHost& host, const CommandSettings& settings, Direction direction)
      : host_(host),
        settings_(settings),
        direction_(direction),
        results_(host.ResultList()),
        block_size_(std::max<std::size_t>(settings.block_size, 1)),
        utf8_input_(direction == Direction::kEncrypt &&
                    settings.plain_encoding == TextEncoding::kUtf8),
        utf8_output_(direction == Direction::kDecrypt &&
                     settings.plain_encoding == TextEncoding::kUtf8) {}

  CommandOutcome Run() {
    if (results_) results_->Clear();
    platform::FileAccess& files = host_.Files();
    const auto input = files.OpenInput(settings_.input);
    if (host_.CountsLines()) {
      const LineCount count = CountLines(*input, block_size_, direction_);
      if (count.lines == 0) {
        if (count.nul_offset) return {CommandOutcome::Kind::kNulByte, 0, *count.nul_offset};
        return {CommandOutcome::Kind::kNoLines};
      }
      host_.SetProgressMax(ProgressValue(count.lines - 1));
      if (results_) {
        // Only room asked for ahead: where size_t is 32 bits, a larger list fails as it grows.
        const auto bytes = static_cast<std::size_t>(count.result_bytes);
        results_->Reserve(bytes - kLineEnd.size() * static_cast<std::size_t>(count.lines),
                          static_cast<std::size_t>(count.lines));
        // The system fills the results' fresh pages on another core while the lines are made.
        const std::size_t start = results_->TextSize();
        prefaulter_.emplace(
            [this](std::size_t from, std::size_t to) { return results_->Prefault(from, to); },
            start, start + bytes);
      }
    }

    // Where the results are kept, the user sees every line worked on even when the output
    // cannot be created or written: that failure is raised once the lines are done.
    std::unique_ptr<OutputFile> output;
    std::exception_ptr output_failure;
    try {
      output = files.CreateOutput(settings_.output, input->Identity());
    } catch (const platform::Error&) {
      if (!results_) throw;
      output_failure = std::current_exception();
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    LineWorkers workers(settings_.line_threads ? settings_.line_threads
                                               : std::min(cores, kMaxLineThreads));
    BlockWriter writer(output.get());
    BlockReader reader(*input, block_size_);
    LineSplitter splitter(MaxLineBytes(direction_, utf8_input_));
    std::uint64_t read = 0;
    for (;;) {
      Block& block = reader.Next();
      const std::string_view bytes = block.bytes.view();
      read += bytes.size();
      auto collect = [this](std::string_view line) { Collect(line); };
      if (bytes.empty()) {
        splitter.Finish(collect);
      } else {
        splitter.Feed(bytes, collect);
      }
      for (BatchLine& line : batch_) {
        if (line.converted_at != kNotConverted) {
          line.text = std::string_view(converted_).substr(line.converted_at, line.text.size());
        }
      }
      WorkOnBatch(workers, writer);
      reader.Recycle(block);
      if (!host_.CountsLines()) host_.InputRead(read, input->SizeHint());

      if (too_long_) {
        if (host_.CountsLines()) host_.SetProgressPosition(ProgressValue(*too_long_));
        return {direction_ == Direction::kEncrypt ? CommandOutcome::Kind::kLineTooLong
                                                  : CommandOutcome::Kind::kCipherLineTooLong,
                *too_long_};
      }
      if (not_cp1251_) return *not_cp1251_;
      if (splitter.Ended()) return {CommandOutcome::Kind::kNulByte, 0, splitter.NulOffset()};
      if (bytes.empty()) break;
      if (!results_ && writer.Failed()) break;  // nobody waits for the remaining lines
    }
    if (lines_done_ == 0 && !writer.Failed()) return {CommandOutcome::Kind::kNoLines};
    writer.Finish();
    if (output_failure) std::rethrow_exception(output_failure);
    output->Commit();
    return {CommandOutcome::Kind::kDone};
  }

 private:
  // Each line that the splitter gives joins the batch, until an over-long one stops the
  // command.
  void Collect(std::string_view line) {
    if (too_long_ || not_cp1251_) return;
    if (line.size() > MaxLineBytes(direction_, utf8_input_)) {  // cut short by the splitter
      too_long_ = lines_done_ + batch_.size();
      return;
    }
    std::size_t converted_at = kNotConverted;
    if (utf8_input_) {
      constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
      if (lines_done_ + batch_.size() == 0 && line.substr(0, 3) == kByteOrderMark) {
        line.remove_prefix(kByteOrderMark.size());
      }
      converted_at = converted_.size();
      cp1251::Utf8Problem problem;
      if (!cp1251::AppendFromUtf8Strict(line, converted_, problem)) {
        not_cp1251_ = CommandOutcome{CommandOutcome::Kind::kNotCp1251, lines_done_ + batch_.size(),
                                     0, problem.column, problem.code_point};
        return;
      }
      // Where the converted line lies is known once the buffer has stopped growing.
      line = std::string_view(nullptr, converted_.size() - converted_at);
    }
    int header = 0;
    if (direction_ == Direction::kEncrypt) {
      if (line.size() > kMaxPlainLineLength) {
        too_long_ = lines_done_ + batch_.size();
        return;
      }
      // Header numbers come from the one generator in line order, whatever thread encrypts
      // the line.
      header = SharedRandom().Draw(kHeaderNumbers);
    }
    batch_.push_back({line, header, converted_at});
    result_ends_.push_back((result_ends_.empty() ? 0 : result_ends_.back()) +
                           ResultLength(direction_, line.size()));
  }

  // Works on the lines of the batch, shows them to the host and hands them to the writer.
  void WorkOnBatch(LineWorkers& workers, BlockWriter& writer) {
    const std::size_t count = batch_.size();
    if (count == 0) return;
    if (host_.CountsLines()) {
      for (std::size_t k = 0; k < count; ++k)
        host_.SetProgressPosition(ProgressValue(lines_done_ + k));
    }
    const std::size_t bytes = result_ends_.back();
    // Where the results are kept, the lines are made in the result list and written from there;
    // it can grow only once nothing is being written from it. UTF-8 output is made from the
    // code-page-1251 lines afterwards.
    const bool in_results = results_ && !utf8_output_;
    if (in_results && results_->SpareBytes() < bytes) {
      if (prefaulter_) prefaulter_->Stop();  // the list is about to move
      writer.Drain();
    }
    Block& out = writer.Free();
    char* base;
    if (in_results) {
      base = results_->AppendUnfilled(bytes, result_ends_.data(), count);
    } else {
      platform::LargeBuffer& lines = utf8_output_ ? plain_lines_ : out.bytes;
      lines.Resize(bytes);
      base = lines.data();
    }
    out.written = std::string_view(base, bytes);
    const AlphabetTable& table = host_.Table();
    const unsigned shares = bytes < kParallelBytes ? 1 : workers.Shares();
    // The shares split the batch into runs of lines of about equal result size.
    auto first_line = [&](unsigned share) -> std::size_t {
      const std::size_t at = bytes / shares * share;
      return static_cast<std::size_t>(
          std::upper_bound(result_ends_.begin(), result_ends_.end(), at) - result_ends_.begin());
    };
    auto work = [&](unsigned share) {
      if (share >= shares) return;
      const std::size_t end = share + 1 == shares ? count : first_line(share + 1);
      for (std::size_t k = share == 0 ? 0 : first_line(share); k < end; ++k) {
        char* const at = base + (k == 0 ? 0 : result_ends_[k - 1]);
        const std::string_view line = batch_[k].text;
        std::size_t length;
        if (direction_ == Direction::kEncrypt) {
          EncryptLineTo(line, table, batch_[k].header, at);
          length = CipherLineLength(line.size());
        } else {
          DecryptLineTo(line, table, at);
          length = PlainLineLength(line.size());
        }
        at[length] = '\r';
        at[length + 1] = '\n';
      }
    };
    if (shares == 1) {
      work(0);
    } else {
      workers.Run(work);
    }
    if (utf8_output_) {
      if (results_) results_->AppendSaved(out.written, result_ends_.data(), count);
      out.bytes.Resize(0);
      out.bytes.Append(cp1251::ToUtf8(out.written));
      out.written = out.bytes.view();
    }
    writer.Write(out);
    lines_done_ += count;
    batch_.clear();
    result_ends_.clear();
    converted_.clear();
  }

  CommandHost& host_;
  const CommandSettings& settings_;
  Direction direction_;
  LineList* results_;
  std::size_t block_size_;
  std::vector<BatchLine> batch_;
  std::vector<std::size_t> result_ends_;  // where each batch line's result ends in the block
  std::uint64_t lines_done_ = 0;
  std::optional<std::uint64_t> too_long_;
  bool utf8_input_;
  bool utf8_output_;
  std::string converted_;              // the batch's lines converted from UTF-8
  platform::LargeBuffer plain_lines_;  // the batch's results before they become UTF-8
  std::optional<CommandOutcome> not_cp1251_;
  std::optional<Prefaulter> prefaulter_;
};

CommandOutcome RunCommand(CommandHost& host, const CommandSettings& settings, Direction direction) {
  try {
    return CommandRun(host, settings, direction).Run();
  } catch (const std::bad_alloc&) {
    throw platform::Error("Unable to insert a line");
  }
}

}  // namespace

CommandOutcome EncryptFile(CommandHost& host) {
  return EncryptFile(host, {kPlainFileName, kCipherFileName});
}

CommandOutcome EncryptFile(CommandHost& host, const CommandSettings& settings) {
  return RunCommand(host, settings, Direction::kEncrypt);
}

CommandOutcome DecryptFile(CommandHost& host) {
  return DecryptFile(host, {kCipherFileName, kPlainFileName});
}

CommandOutcome DecryptFile(CommandHost& host, const CommandSettings& settings) {
  return RunCommand(host, settings, Direction::kDecrypt);
}

}  // namespace linecipher
