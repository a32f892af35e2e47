#include "app/file_workflow.hpp"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/line_stream.hpp"
#include "cipher/line_cipher.hpp"
#include "platform/cp1251.hpp"
#include "platform/large_buffer.hpp"

namespace linecipher {

namespace messages {

namespace {
constexpr auto kLineTooLong = cp1251::Text("Неправильно! Длина строки не более 150 знаков!");
constexpr auto kEncryptDone =
    cp1251::Text("Вы можете зашифрованный результат забрать в файле  2.txt !");
constexpr auto kDecryptDone =
    cp1251::Text("Вы можете расшифрованный результат забрать в файле  1.txt !");
constexpr auto kPlainFileEmpty = cp1251::Text("Файл  1.txt  пуст!");
constexpr auto kCipherFileEmpty = cp1251::Text("Файл  2.txt  пуст!");
constexpr auto kNulBytePrefix = cp1251::Text("Файл  ");
constexpr auto kNulByteAt = cp1251::Text("  содержит нулевой байт (смещение ");
constexpr auto kNulByteEnd =
    cp1251::Text("): это не текст в кодировке Windows-1251, возможно UTF-16. Файл не обработан.");
constexpr auto kNulByteReason = cp1251::Text(
    "нулевой байт: это не текст в кодировке Windows-1251, возможно UTF-16. Файл не обработан.");
constexpr auto kErrorCaption = cp1251::Text("Ошибка");
constexpr auto kInformationCaption = cp1251::Text("Информация");
}  // namespace

std::string_view LineTooLong() { return kLineTooLong; }
std::string_view EncryptDone() { return kEncryptDone; }
std::string_view DecryptDone() { return kDecryptDone; }
std::string_view PlainFileEmpty() { return kPlainFileEmpty; }
std::string_view CipherFileEmpty() { return kCipherFileEmpty; }
std::string NulByte(std::string_view file_name, std::uint64_t offset) {
  std::string text(kNulBytePrefix);
  text.append(file_name);
  text.append(kNulByteAt);
  text.append(std::to_string(offset));
  text.append(kNulByteEnd);
  return text;
}
std::string_view NulByteReason() { return kNulByteReason; }
std::string_view ErrorCaption() { return kErrorCaption; }
std::string_view InformationCaption() { return kInformationCaption; }

}  // namespace messages

namespace {

using platform::InputFile;
using platform::OutputFile;

constexpr std::string_view kLineEnd = "\r\n";
constexpr unsigned kMaxLineThreads = 4;
// A batch of fewer bytes is worked on by the calling thread alone.
constexpr std::size_t kParallelBytes = std::size_t{1} << 16;
// Blocks in flight between reading and the line work, and between the line work and writing.
constexpr int kBlocksInFlight = 3;

std::int32_t ProgressValue(std::uint64_t v) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(v, INT32_MAX));
}

enum class Direction { kEncrypt, kDecrypt };

// The bytes that an input line of `length` characters gives in the output, its CR LF included.
std::size_t ResultLength(Direction direction, std::size_t length) {
  return (direction == Direction::kEncrypt ? CipherLineLength(length) : PlainLineLength(length)) +
         kLineEnd.size();
}

// A buffer that travels between the threads of a command and is used again and again.
struct Block {
  platform::LargeBuffer bytes;
  std::string_view written;    // what the writer writes: the bytes, or lines of the result list
  std::exception_ptr failure;  // why reading stopped
};

// Hands blocks from one thread to another, in order.
class Channel {
 public:
  void Push(Block* block) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(block);
    }
    ready_.notify_one();
  }

  // The next block, waiting for one; null once the channel is cancelled, or ended and empty.
  Block* Pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return cancelled_ || ended_ || !queue_.empty(); });
    if (cancelled_ || queue_.empty()) return nullptr;
    Block* block = queue_.front();
    queue_.pop_front();
    return block;
  }

  // No more blocks come; those waiting are still handed out.
  void End() { Close(ended_); }
  // No more blocks are handed out.
  void Cancel() { Close(cancelled_); }

 private:
  void Close(bool& flag) {
    {
      std::lock_guard lock(mutex_);
      flag = true;
    }
    ready_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Block*> queue_;
  bool ended_ = false;
  bool cancelled_ = false;
};

// Starts a thread, or gives none where the system cannot start one; the work then runs on the
// calling thread instead.
std::optional<std::thread> TryStartThread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Reads the input a block at a time, one read call for each, on a thread of its own when the
// input is a file, so that the next block is read while this one is worked on.
class BlockReader {
 public:
  BlockReader(InputFile& input, std::size_t block_size) : input_(input), block_size_(block_size) {
    for (Block& block : blocks_) {
      block.bytes.Reserve(block_size);
      free_.Push(&block);
    }
    // A pipe or a terminal is read as it comes: a thread waiting on it could not be stopped.
    if (input.SizeHint() > 0) thread_ = TryStartThread([this] { ReadAll(); });
  }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  ~BlockReader() {
    free_.Cancel();
    if (thread_) thread_->join();
  }

  // The next block read; an empty one at the end. Rethrows a failure to read.
  Block& Next() {
    Block* block = thread_ ? filled_.Pop() : ReadOne(*free_.Pop());
    if (block->failure) std::rethrow_exception(block->failure);
    return *block;
  }

  // Gives back a block that Next gave, once its bytes are no longer needed.
  void Recycle(Block& block) { free_.Push(&block); }

 private:
  Block* ReadOne(Block& block) {
    try {
      block.bytes.Resize(input_.Read(block.bytes.data(), block_size_));
    } catch (...) {
      block.bytes.Resize(0);
      block.failure = std::current_exception();
    }
    return &block;
  }

  void ReadAll() {
    while (Block* block = free_.Pop()) {
      filled_.Push(ReadOne(*block));
      if (block->bytes.size() == 0) break;
    }
  }

  InputFile& input_;
  std::size_t block_size_;
  Block blocks_[kBlocksInFlight];
  Channel free_;
  Channel filled_;
  std::optional<std::thread> thread_;
};

// Writes the output a block at a time on a thread of its own, so that the next block is worked
// on while this one is written. After a failed write nothing more is written.
class BlockWriter {
 public:
  explicit BlockWriter(OutputFile* output) : output_(output) {
    for (Block& block : blocks_) free_.Push(&block);
    if (output_) thread_ = TryStartThread([this] { WriteAll(); });
  }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  ~BlockWriter() { Stop(); }

  // A block to fill, once one is free.
  Block& Free() { return *free_.Pop(); }

  // Waits until every block handed over is written, so that no write reads the memory it
  // names any more.
  void Drain() {
    Block* taken[kBlocksInFlight];
    for (Block*& block : taken) block = free_.Pop();
    for (Block* block : taken) free_.Push(block);
  }

  // Writes the bytes of a block that Free gave.
  void Write(Block& block) {
    if (thread_) {
      filled_.Push(&block);
    } else {
      WriteOne(block);
      free_.Push(&block);
    }
  }

  bool Failed() {
    std::lock_guard lock(mutex_);
    return failure_ != nullptr;
  }

  // Waits until every block is written; rethrows the first failure.
  void Finish() {
    filled_.End();
    if (thread_) thread_->join();
    thread_.reset();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Stop() {
    filled_.Cancel();
    if (thread_) thread_->join();
    thread_.reset();
  }

  void WriteOne(Block& block) {
    if (!output_ || Failed()) return;
    try {
      output_->Write(block.written);
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
    }
  }

  void WriteAll() {
    while (Block* block = filled_.Pop()) {
      WriteOne(*block);
      free_.Push(block);
    }
  }

  OutputFile* output_;
  Block blocks_[kBlocksInFlight];
  Channel free_;
  Channel filled_;
  std::mutex mutex_;
  std::exception_ptr failure_;
  std::optional<std::thread> thread_;
};

// Threads that stay for the whole command and share the line work of every batch with the
// calling thread.
class LineWorkers {
 public:
  explicit LineWorkers(unsigned threads) {
    for (unsigned part = 1; part < threads; ++part) {
      auto thread = TryStartThread([this, part] { Serve(part); });
      if (!thread) break;
      threads_.push_back(std::move(*thread));
    }
  }
  LineWorkers(const LineWorkers&) = delete;
  LineWorkers& operator=(const LineWorkers&) = delete;

  ~LineWorkers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    start_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  unsigned Parts() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // Runs work(part) for every part from 0 to Parts() - 1, part 0 on the calling thread, and
  // returns when all are done.
  void Run(const std::function<void(unsigned)>& work) {
    {
      std::lock_guard lock(mutex_);
      work_ = &work;
      pending_ = static_cast<unsigned>(threads_.size());
      ++generation_;
    }
    start_.notify_all();
    work(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  void Serve(unsigned part) {
    std::uint64_t seen = 0;
    for (;;) {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      const auto* work = work_;
      lock.unlock();
      (*work)(part);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(unsigned)>* work_ = nullptr;
  std::uint64_t generation_ = 0;
  unsigned pending_ = 0;
  bool stopping_ = false;
};

// The lines of the input before the first NUL, and the bytes their results take; the input is
// read through and then rewound.
struct LineCount {
  std::uint64_t lines = 0;
  std::uint64_t result_bytes = 0;
  std::optional<std::uint64_t> nul_offset;
};

LineCount CountLines(InputFile& input, std::size_t block_size, Direction direction) {
  LineCount count;
  LineSplitter splitter;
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
        results_->Reserve(count.result_bytes - kLineEnd.size() * count.lines, count.lines);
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
    LineSplitter splitter;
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
        return {CommandOutcome::Kind::kLineTooLong, *too_long_};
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
    if (in_results && results_->SpareBytes() < bytes) writer.Drain();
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
    const unsigned parts = bytes < kParallelBytes ? 1 : workers.Parts();
    // The parts split the batch into runs of lines of about equal result size.
    auto first_line = [&](unsigned part) -> std::size_t {
      const std::size_t at = bytes / parts * part;
      return static_cast<std::size_t>(
          std::upper_bound(result_ends_.begin(), result_ends_.end(), at) - result_ends_.begin());
    };
    auto work = [&](unsigned part) {
      if (part >= parts) return;
      const std::size_t end = part + 1 == parts ? count : first_line(part + 1);
      for (std::size_t k = part == 0 ? 0 : first_line(part); k < end; ++k) {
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
    if (parts == 1) {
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
