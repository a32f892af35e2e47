#include "commands/file_commands.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "cipher/line_cipher.hpp"
#include "commands/block_pipeline.hpp"
#include "commands/line_splitter.hpp"
#include "commands/text_encoding.hpp"
#include "platform/system/large_buffer.hpp"
#include "text/cp1251.hpp"

namespace linecipher {

namespace {

using platform::InputFile;
using platform::OutputFile;

constexpr std::string_view kCrLf = "\r\n";
constexpr unsigned kMaxLineThreads = 4;
// A batch of fewer bytes is worked on by the calling thread alone.
constexpr std::size_t kParallelBytes = std::size_t{1} << 16;

std::int32_t ProgressValue(std::uint64_t v) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(v, INT32_MAX));
}

enum class Direction { kEncrypt, kDecrypt };

// How a command's output lines end: cipher lines with CR LF, decrypted ones as set.
std::string_view LineEndOf(Direction direction, const CommandSettings& settings) {
  if (direction == Direction::kDecrypt && settings.plain_line_end == LineEnd::kLf) return "\n";
  return kCrLf;
}

// The bytes that an input line of `length` characters gives in the output, its line end
// (`end` bytes) included.
std::size_t ResultLength(Direction direction, std::size_t length, std::size_t end) {
  return (direction == Direction::kEncrypt ? CipherLineLength(length) : PlainLineLength(length)) +
         end;
}

// The longest input line, in bytes, that a command gathers: past it a line is over-long, found
// as soon as it passes the limit, whatever its length. The splitter sees the text after its
// encoding is recognised: for encryption code page 1251 text (or the bytes kept as they are),
// of 150 characters at most.
std::size_t MaxLineBytes(Direction direction) {
  return direction == Direction::kDecrypt ? kMaxCipherLineBytes : kMaxPlainLineLength;
}

// The lines of the input before the first NUL, and the bytes their results take, with the
// encoding recognised over the whole input; the input is read through and then rewound.
struct LineCount {
  std::uint64_t lines = 0;
  std::uint64_t result_bytes = 0;
  std::optional<std::uint64_t> nul_offset;
  TextPlan plan;
  std::optional<TextPlace> not_cp1251;  // a strict UTF-8 input that is not 1251 text
};

LineCount CountLines(InputFile& input, std::size_t block_size, Direction direction, TextPlan plan,
                     bool strict, std::size_t end) {
  platform::LargeBuffer block;
  block.Reserve(block_size);
  for (;;) {  // again from the first byte when a later byte contradicts the encoding
    LineCount count;
    TextRecognizer text(plan);
    LineSplitter splitter(MaxLineBytes(direction));
    auto on_line = [&](std::string_view line) {
      ++count.lines;
      count.result_bytes += ResultLength(direction, line.size(), end);
    };
    for (;;) {
      const std::size_t got = input.Read(block.data(), block_size);
      const std::string_view part =
          got == 0 ? text.Finish() : text.Feed(std::string_view(block.data(), got));
      if (text.Contradicted()) break;
      if (!splitter.Feed(part, on_line)) {
        count.nul_offset = text.NulOffset().value_or(splitter.NulOffset());
        break;
      }
      if (got == 0) {
        splitter.Finish(on_line);
        break;
      }
    }
    input.Rewind();
    if (!text.Contradicted()) {
      count.plan = text.Plan();
      return count;
    }
    if (strict) {
      count.not_cp1251 = text.ContradictionPlace();
      return count;
    }
    plan = text.Plan();
  }
}

// The lines of one input block, worked on while the next block is split.
struct Batch {
  std::vector<BatchLine> lines;
  std::vector<std::size_t> result_ends;  // where each line's result ends in the block
  // Lines that the splitter gave from its own buffer, which the next block's lines reuse.
  std::deque<std::string> carried;
  Block* input = nullptr;   // the block the lines stand in, until they are done
  Block* output = nullptr;  // the block the results are written from
  char* base = nullptr;     // where the results are made
  std::uint64_t first_line = 0;
  std::size_t per_chunk = 0;  // lines a chunk
  // Decrypted text to be written as UTF-8 is converted by each chunk into the output block, at
  // three times the chunk's place; how many bytes each chunk's text became.
  bool converts = false;
  std::vector<std::size_t> converted;

  // Where line `k`'s result begins.
  std::size_t Start(std::size_t k) const { return k == 0 ? 0 : result_ends[k - 1]; }

  std::size_t Bytes() const { return result_ends.empty() ? 0 : result_ends.back(); }
  void Clear() {
    lines.clear();
    result_ends.clear();
    carried.clear();
    input = nullptr;
    output = nullptr;
    base = nullptr;
  }
};

// Lines of a batch worked on by one thread at a time.
constexpr std::size_t kChunkLines = 256;

// Whether `line` lies within `text`.
bool Within(std::string_view text, std::string_view line) {
  const std::less<const char*> before;
  return !before(line.data(), text.data()) &&
         !before(text.data() + text.size(), line.data() + line.size());
}

CommandOutcome NotCp1251(const TextPlace& place) {
  return {CommandOutcome::Kind::kNotCp1251, place.line, 0, place.column, place.code_point};
}

// One run of a command, from the open input to the committed output.
class CommandRun {
 public:
  CommandRun(CommandHost& host, const CommandSettings& settings, Direction direction)
      : host_(host),
        settings_(settings),
        direction_(direction),
        line_end_(LineEndOf(direction, settings)),
        results_(host.ResultList()),
        block_size_(std::max<std::size_t>(settings.block_size, 1)),
        strict_utf8_(direction == Direction::kEncrypt &&
                     settings.plain_encoding == TextEncoding::kUtf8) {
    using Choice = DecryptedTextJudge::Choice;
    if (direction == Direction::kDecrypt) {
      plan_ = {TextPlan::Source::kCp1251, false};  // cipher text is code page 1251 by its making
      switch (settings.plain_encoding) {
        case TextEncoding::kAuto:
          judged_ = settings.utf8_output;
          break;
        case TextEncoding::kCp1251:
          break;
        case TextEncoding::kUtf8:
          judged_ = true;
          choice_ = Choice::kConvert;
          break;
      }
    } else if (settings.plain_encoding == TextEncoding::kCp1251) {
      plan_ = {TextPlan::Source::kCp1251, false};
    } else if (strict_utf8_) {
      plan_ = {TextPlan::Source::kUtf8, false};
    }
  }

  CommandOutcome Run() {
    if (results_) results_->Clear();
    platform::FileAccess& files = host_.Files();
    const auto input = files.OpenInput(settings_.input);
    if (host_.CountsLines()) {
      const LineCount count =
          CountLines(*input, block_size_, direction_, plan_, strict_utf8_, line_end_.size());
      if (count.not_cp1251) return NotCp1251(*count.not_cp1251);
      if (count.lines == 0) {
        if (count.nul_offset) return {CommandOutcome::Kind::kNulByte, 0, *count.nul_offset};
        return {CommandOutcome::Kind::kNoLines};
      }
      plan_ = count.plan;
      host_.SetProgressMax(ProgressValue(count.lines - 1));
      if (results_) {
        // Only room asked for ahead: where size_t is 32 bits, a larger list fails as it grows.
        const auto bytes = static_cast<std::size_t>(count.result_bytes);
        results_->Reserve(bytes - line_end_.size() * static_cast<std::size_t>(count.lines),
                          static_cast<std::size_t>(count.lines));
        // The system fills the results' fresh pages on another core while the lines are made.
        const std::size_t start = results_->TextSize();
        prefaulter_.emplace(
            [this](std::size_t from, std::size_t to) { return results_->Prefault(from, to); },
            start, start + bytes);
      }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    LineWorkers workers(settings_.line_threads ? settings_.line_threads
                                               : std::min(cores, kMaxLineThreads));
    for (;;) {
      const CommandOutcome outcome = RunOnce(files, *input, workers);
      if (!again_) return outcome;
      // A later byte contradicted the encoding: start again from the first byte, when the
      // input can be read again and nothing that cannot be taken back was written.
      const TextPlace place = again_->place;
      const auto retry = direction_ == Direction::kEncrypt ? CommandOutcome::Retry::kCp1251
                                                           : CommandOutcome::Retry::kUtf8;
      const CommandOutcome mixed{CommandOutcome::Kind::kMixedText,
                                 place.line,
                                 0,
                                 place.column,
                                 place.code_point,
                                 false,
                                 retry};
      if (written_ > 0 && !output_hides_writes_) return mixed;
      try {
        input->Rewind();
      } catch (const platform::Error&) {
        return mixed;
      }
      again_.reset();
      lines_collected_ = 0;
      lines_done_ = 0;
      written_ = 0;
      if (results_) {
        if (prefaulter_) prefaulter_->Stop();  // its pages go with the lines
        prefaulter_.reset();
        results_->Clear();
      }
    }
  }

 private:
  struct StartAgain {
    TextPlace place;
  };

  CommandOutcome RunOnce(platform::FileAccess& files, InputFile& input, LineWorkers& workers) {
    // Where the results are kept, the user sees every line worked on even when the output
    // cannot be created or written: that failure is raised once the lines are done.
    std::unique_ptr<OutputFile> output;
    std::exception_ptr output_failure;
    try {
      output = files.CreateOutput(settings_.output, input.Identity());
    } catch (const platform::Error&) {
      if (!results_) throw;
      output_failure = std::current_exception();
    }
    output_hides_writes_ = !output || output->ShowsOnlyAtCommit();

    BlockWriter writer(output.get());
    BlockReader reader(input, block_size_);
    TextRecognizer text(plan_);
    judge_ = DecryptedTextJudge(choice_);
    LineSplitter splitter(MaxLineBytes(direction_));
    // Each block's lines are worked on while the next block is read and split: one batch is
    // being split, the other worked on.
    Batch batches[2];
    Batch* working = nullptr;
    int turn = 0;
    // Nothing that the line work uses may go while it runs, whatever ends this attempt; the
    // results of lines handed to the workers are made (the window shows them).
    struct Settle {
      LineWorkers& workers;
      Batch*& working;
      ~Settle() {
        if (working) workers.JoinQuietly();
      }
    } settle{workers, working};
    auto finish_working = [&] {
      if (!working) return;
      Batch& batch = *working;
      working = nullptr;
      workers.Join();
      FinishBatch(batch, writer);
      reader.Recycle(*batch.input);
      batch.Clear();
    };
    std::uint64_t read = 0;
    for (;;) {
      Block& block = reader.Next();
      const std::string_view bytes = block.bytes.view();
      read += bytes.size();
      const std::string_view part = bytes.empty() ? text.Finish() : text.Feed(bytes);
      if (text.Contradicted()) {
        if (strict_utf8_) return NotCp1251(text.ContradictionPlace());
        plan_ = text.Plan();
        again_ = StartAgain{text.ContradictionPlace()};
        return {};
      }
      Batch& batch = batches[turn];
      batch.input = &block;
      batch.first_line = lines_collected_;
      auto collect = [&](std::string_view line) { Collect(batch, part, line); };
      splitter.Feed(part, collect);
      if (bytes.empty()) splitter.Finish(collect);
      finish_working();
      if (again_) return {};
      if (batch.lines.empty()) {
        reader.Recycle(block);
        batch.Clear();
      } else {
        StartBatch(batch, workers, writer);
        working = &batch;
        turn ^= 1;
      }
      if (!host_.CountsLines()) host_.InputRead(read, input.SizeHint());

      const bool last = too_long_ || splitter.Ended() || bytes.empty();
      if (last || (!results_ && writer.Failed())) {
        finish_working();
        if (again_) return {};
      }
      if (too_long_) {
        if (host_.CountsLines()) host_.SetProgressPosition(ProgressValue(*too_long_));
        return {direction_ == Direction::kEncrypt ? CommandOutcome::Kind::kLineTooLong
                                                  : CommandOutcome::Kind::kCipherLineTooLong,
                *too_long_};
      }
      if (splitter.Ended()) {
        return {CommandOutcome::Kind::kNulByte, 0, text.NulOffset().value_or(splitter.NulOffset())};
      }
      if (bytes.empty()) break;
      if (!results_ && writer.Failed()) break;  // nobody waits for the remaining lines
    }
    if (lines_done_ == 0 && !writer.Failed()) return {CommandOutcome::Kind::kNoLines};
    writer.Finish();
    if (output_failure) std::rethrow_exception(output_failure);
    output->Commit();
    CommandOutcome done;
    if (const auto& foreign = text.FirstForeign()) {
      done.kept_utf8 = true;
      done.line = foreign->line;
      done.column = foreign->column;
      done.code_point = foreign->code_point;
    }
    return done;
  }

  // Each line that the splitter gives joins the batch, until an over-long one stops the
  // command. `part` is the text fed to the splitter: a line from outside it stands in the
  // splitter's own buffer, which the next block reuses, and is copied.
  void Collect(Batch& batch, std::string_view part, std::string_view line) {
    if (too_long_) return;
    if (line.size() > MaxLineBytes(direction_)) {  // cut short by the splitter
      too_long_ = lines_collected_;
      return;
    }
    int header = 0;
    if (direction_ == Direction::kEncrypt) {
      if (line.size() > kMaxPlainLineLength) {
        too_long_ = lines_collected_;
        return;
      }
      // Header numbers come from the one generator in line order, whatever thread encrypts
      // the line.
      header = SharedRandom().Draw(kHeaderNumbers);
    }
    if (!Within(part, line)) line = batch.carried.emplace_back(line);
    batch.lines.push_back({line, header});
    batch.result_ends.push_back(batch.Bytes() +
                                ResultLength(direction_, line.size(), line_end_.size()));
    ++lines_collected_;
  }

  // Where `at`, an index into the batch's results, stands in the text.
  static TextPlace PlaceInBatch(const Batch& batch, std::string_view made, std::size_t at) {
    const auto& ends = batch.result_ends;
    const auto k =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
    std::uint64_t column = 1;
    for (std::size_t i = batch.Start(k); i < at; ++i) {
      if ((static_cast<unsigned char>(made[i]) & 0xC0) != 0x80) ++column;
    }
    return {batch.first_line + k, column, 0};
  }

  // Shows the batch's lines to the host, finds room for their results and has the workers
  // start on them.
  void StartBatch(Batch& batch, LineWorkers& workers, BlockWriter& writer) {
    const std::size_t count = batch.lines.size();
    if (host_.CountsLines()) {
      for (std::size_t k = 0; k < count; ++k)
        host_.SetProgressPosition(ProgressValue(batch.first_line + k));
    }
    const std::size_t bytes = batch.Bytes();
    // Where the results are kept, the lines are made in the result list and written from there;
    // it can grow only once nothing is being written from it. UTF-8 output is made from the
    // code-page-1251 lines afterwards.
    if (results_ && results_->SpareBytes() < bytes) {
      if (prefaulter_) prefaulter_->Stop();  // the list is about to move
      writer.Drain();
    }
    batch.output = &writer.Free();
    if (results_) {
      batch.base = results_->AppendUnfilled(bytes, batch.result_ends.data(), count);
    } else {
      platform::LargeBuffer& lines = judged_ ? plain_lines_ : batch.output->bytes;
      lines.Resize(bytes);
      batch.base = lines.data();
    }
    batch.per_chunk = bytes < kParallelBytes ? count : kChunkLines;
    const std::size_t chunks = (count + batch.per_chunk - 1) / batch.per_chunk;
    // Once the text is known to need converting, the threads convert it too.
    batch.converts = judged_ && judge_.choice() == DecryptedTextJudge::Choice::kConvert;
    if (batch.converts) {
      batch.output->bytes.Resize(3 * bytes);
      batch.converted.assign(chunks, 0);
    }
    workers.Start(chunks, [this, &batch, &table = host_.Table()](std::size_t chunk) {
      const std::size_t first = chunk * batch.per_chunk;
      const std::span<const BatchLine> lines =
          std::span<const BatchLine>(batch.lines)
              .subspan(first, std::min(batch.per_chunk, batch.lines.size() - first));
      char* const at = batch.base + batch.Start(first);
      char* const end = direction_ == Direction::kEncrypt
                            ? EncryptLinesTo(lines, table, line_end_, at)
                            : DecryptLinesTo(lines, table, line_end_, at);
      if (batch.converts) {
        char* const to = batch.output->bytes.data() + 3 * batch.Start(first);
        batch.converted[chunk] = static_cast<std::size_t>(
            cp1251::ToUtf8(std::string_view(at, static_cast<std::size_t>(end - at)), to) - to);
      }
    });
  }

  // Once the batch's lines are made: judges decrypted text, and hands the results to the
  // writer.
  void FinishBatch(Batch& batch, BlockWriter& writer) {
    Block& out = *batch.output;
    const std::string_view made(batch.base, batch.Bytes());
    out.written = made;
    if (batch.converts) {
      // The chunks' UTF-8 stands at three times their places: close the gaps.
      char* const text = out.bytes.data();
      std::size_t size = 0;
      for (std::size_t chunk = 0; chunk < batch.converted.size(); ++chunk) {
        std::memmove(text + size, text + 3 * batch.Start(chunk * batch.per_chunk),
                     batch.converted[chunk]);
        size += batch.converted[chunk];
      }
      out.bytes.Resize(size);
      out.written = out.bytes.view();
    } else if (judged_) {
      std::size_t bad_at = 0;
      if (!judge_.Look(made, bad_at)) {
        choice_ = DecryptedTextJudge::Choice::kConvert;
        again_ = StartAgain{PlaceInBatch(batch, made, bad_at)};
        return;
      }
      if (judge_.choice() == DecryptedTextJudge::Choice::kConvert) {
        // Into the block's own buffer, used again block after block.
        out.bytes.Resize(3 * made.size());
        const char* const end = cp1251::ToUtf8(made, out.bytes.data());
        out.bytes.Resize(static_cast<std::size_t>(end - out.bytes.data()));
        out.written = out.bytes.view();
      } else if (!results_) {
        std::swap(plain_lines_, out.bytes);  // the block's own buffer is free: trade them
        out.written = out.bytes.view();
      }
    }
    written_ += out.written.size();
    writer.Write(out);
    lines_done_ += batch.lines.size();
  }

  CommandHost& host_;
  const CommandSettings& settings_;
  Direction direction_;
  std::string_view line_end_;
  LineList* results_;
  std::size_t block_size_;
  bool strict_utf8_;
  TextPlan plan_;
  bool judged_ = false;  // decrypted text goes through the judge
  DecryptedTextJudge::Choice choice_ = DecryptedTextJudge::Choice::kUndecided;
  DecryptedTextJudge judge_;
  std::optional<StartAgain> again_;
  bool output_hides_writes_ = true;
  std::uint64_t written_ = 0;          // bytes handed to the writer in this attempt
  std::uint64_t lines_collected_ = 0;  // lines given to a batch in this attempt
  std::uint64_t lines_done_ = 0;       // lines whose results went to the writer
  std::optional<std::uint64_t> too_long_;
  platform::LargeBuffer plain_lines_;  // the batch's decrypted lines before they are judged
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
  CommandSettings settings{kCipherFileName, kPlainFileName};
  settings.plain_line_end = SystemLineEnd(settings.plain_encoding, settings.utf8_output);
  return DecryptFile(host, settings);
}

CommandOutcome DecryptFile(CommandHost& host, const CommandSettings& settings) {
  return RunCommand(host, settings, Direction::kDecrypt);
}

}  // namespace linecipher
