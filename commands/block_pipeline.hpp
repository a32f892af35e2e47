#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/system/file_access.hpp"
#include "platform/system/large_buffer.hpp"

namespace linecipher {

/// Blocks in flight between reading and the line work, and between the line work and writing:
/// one worked on while the other is read or written. A third, measured on two processors, cost
/// more in the fresh memory of its pages than it saved in waiting.
inline constexpr int kBlocksInFlight = 2;

/// A buffer that travels between the threads of a command and is used again and again.
struct Block {
  platform::LargeBuffer bytes;
  std::string_view written;    ///< what the writer writes: the bytes, or lines of the result list
  std::exception_ptr failure;  ///< why reading stopped
};

/// Hands blocks from one thread to another, in order. It holds at most kBlocksInFlight blocks
/// and never allocates, so that handing a block over cannot fail.
class Channel {
 public:
  void Push(Block* block);
  /// The next block, waiting for one; null once the channel is cancelled, or ended and empty.
  Block* Pop();
  /// No more blocks come; those waiting are still handed out.
  void End() { Close(ended_); }
  /// No more blocks are handed out.
  void Cancel() { Close(cancelled_); }

 private:
  void Close(bool& flag);

  std::mutex mutex_;
  std::condition_variable ready_;
  Block* queue_[kBlocksInFlight] = {};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  bool ended_ = false;
  bool cancelled_ = false;
};

/// Starts a thread, or gives none where the system cannot start one; the work then runs on the
/// calling thread instead.
std::optional<std::thread> TryStartThread(std::function<void()> body);

/// Reads the input a block at a time, one read call for each, on a thread of its own when the
/// input is a file, so that the next block is read while this one is worked on.
class BlockReader {
 public:
  BlockReader(platform::InputFile& input, std::size_t block_size);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  ~BlockReader();

  /// The next block read; an empty one at the end. Rethrows a failure to read.
  Block& Next();
  /// Gives back a block that Next gave, once its bytes are no longer needed.
  void Recycle(Block& block) { free_.Push(&block); }

 private:
  Block* ReadOne(Block& block);
  void ReadAll();

  platform::InputFile& input_;
  std::size_t block_size_;
  Block blocks_[kBlocksInFlight];
  Channel free_;
  Channel filled_;
  std::optional<std::thread> thread_;
};

/// Writes the output a block at a time on a thread of its own, so that the next block is worked
/// on while this one is written. After a failed write nothing more is written.
class BlockWriter {
 public:
  /// Writes to `output`; with none, blocks are handed back unwritten.
  explicit BlockWriter(platform::OutputFile* output);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter() { Stop(); }

  /// A block to fill, once one is free.
  Block& Free() { return *free_.Pop(); }
  /// Waits until every block handed over is written, so that no write reads the memory it
  /// names any more.
  void Drain();
  /// Writes the bytes of a block that Free gave.
  void Write(Block& block);
  bool Failed();
  /// Waits until every block is written; rethrows the first failure.
  void Finish();

 private:
  void Stop();
  void WriteOne(Block& block);
  void WriteAll();

  platform::OutputFile* output_;
  Block blocks_[kBlocksInFlight];
  Channel free_;
  Channel filled_;
  std::mutex mutex_;
  std::exception_ptr failure_;
  std::optional<std::thread> thread_;
};

/// Has memory made ready for writing ahead of the writes, on a thread of its own, so that the
/// system fills fresh pages while the lines are made instead of when they are first written:
/// calls prefault(from, to) for one chunk after the other from `begin` to `end`, until it gives
/// false or Stop is called. Without a thread it does nothing.
class Prefaulter {
 public:
  Prefaulter(std::function<bool(std::size_t, std::size_t)> prefault, std::size_t begin,
             std::size_t end);
  Prefaulter(const Prefaulter&) = delete;
  Prefaulter& operator=(const Prefaulter&) = delete;
  ~Prefaulter() { Stop(); }
  /// Stops after the chunk under way; returns once no more memory is touched.
  void Stop();

 private:
  std::function<bool(std::size_t, std::size_t)> prefault_;
  std::atomic<bool> stopping_ = false;
  std::optional<std::thread> thread_;
};

/// Threads that stay for the whole command and take the chunks of each batch's line work one
/// after the other, the calling thread too once it joins them; so the calling thread can split
/// the next block while they start on this one.
class LineWorkers {
 public:
  explicit LineWorkers(unsigned threads);
  LineWorkers(const LineWorkers&) = delete;
  LineWorkers& operator=(const LineWorkers&) = delete;
  ~LineWorkers();

  /// How many threads can work on a batch, the calling one included.
  unsigned Threads() const { return static_cast<unsigned>(threads_.size()) + 1; }

  /// Has the threads run work(chunk) for every chunk from 0 to chunks - 1, each chunk once,
  /// and returns at once. A batch of one chunk is left to Join. Join must follow before the
  /// next Start, and before anything that the work uses goes.
  void Start(std::size_t chunks, std::function<void(std::size_t)> work);
  /// Takes chunks on the calling thread until none is left, then waits until every chunk taken
  /// is done; rethrows the first failure, after which no further chunk was begun.
  void Join();
  /// Like Join, where the caller cannot take a failure (it is already unwinding): the chunks
  /// are still done, but a failure is dropped.
  void JoinQuietly() noexcept;
  /// Start and Join.
  void Run(std::size_t chunks, std::function<void(std::size_t)> work) {
    Start(chunks, std::move(work));
    Join();
  }

 private:
  void Serve();
  // Runs chunks until none is left or one fails.
  void TakeChunks();
  void Wait();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::function<void(std::size_t)> work_;
  std::size_t chunks_ = 0;
  std::atomic<std::size_t> next_ = 0;  // the next chunk to take
  std::uint64_t generation_ = 0;
  unsigned active_ = 0;  // threads other than the caller taking chunks of the batch
  bool stopping_ = false;
  std::exception_ptr failure_;  // the first failure of a chunk
};

}  // namespace linecipher
