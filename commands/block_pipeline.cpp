/*
 * Carries fixed blocks from a reader thread to the caller and from the caller to a writer thread.
 * Each reader and writer owns kBlocksInFlight blocks, which circulate between a free channel and a
 * filled channel, so no memory is allocated once they are built. Where a thread cannot be started,
 * the reader and writer do their work on the calling thread. Prefaulter touches memory ahead of
 * use in chunks on a thread of its own. LineWorkers keeps threads that share each batch's chunks
 * through an atomic counter, and each Start must be followed by Join.
 */
#include "commands/block_pipeline.hpp"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace linecipher {

void Channel::Push(Block* block) {
  {
    std::lock_guard lock(mutex_);
    // Every block belongs to one reader or writer, which has kBlocksInFlight of them: there is
    // always room.
    queue_[(first_ + count_) % kBlocksInFlight] = block;
    ++count_;
  }
  ready_.notify_one();
}

Block* Channel::Pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return cancelled_ || ended_ || count_ > 0; });
  // A cancelled channel gives null even with blocks still queued, while an ended one first hands
  // out what it holds.
  if (cancelled_ || count_ == 0) return nullptr;
  Block* block = queue_[first_];
  first_ = (first_ + 1) % kBlocksInFlight;
  --count_;
  return block;
}

void Channel::Close(bool& flag) {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex, so a waiter checking its predicate cannot miss it, and
    // every waiter is woken.
    flag = true;
  }
  ready_.notify_all();
}

// A thread that the system, or the memory, cannot give: the work goes on without it.
std::optional<std::thread> TryStartThread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

BlockReader::BlockReader(platform::InputFile& input, std::size_t block_size)
    : input_(input), block_size_(block_size) {
  // Every block is in free_ before the thread starts, so ReadAll finds all of them.
  for (Block& block : blocks_) {
    block.bytes.Reserve(block_size);
    free_.Push(&block);
  }
  // A pipe or a terminal is read as it comes: a thread waiting on it could not be stopped.
  if (input.SizeHint() > 0) thread_ = TryStartThread([this] { ReadAll(); });
}

BlockReader::~BlockReader() {
  // Cancelling makes the reader thread's free_.Pop give null, so the join does not wait for blocks
  // the caller never recycled.
  free_.Cancel();
  if (thread_) thread_->join();
}

Block& BlockReader::Next() {
  // Without a thread the read happens here, into a free block, so the caller must have recycled
  // one or Pop waits.
  Block* block = thread_ ? filled_.Pop() : ReadOne(*free_.Pop());
  if (block->failure) std::rethrow_exception(block->failure);
  return *block;
}

Block* BlockReader::ReadOne(Block& block) {
  try {
    block.bytes.Resize(input_.Read(block.bytes.data(), block_size_));
  } catch (...) {
    block.bytes.Resize(0);
    block.failure = std::current_exception();
  }
  return &block;
}

void BlockReader::ReadAll() {
  while (Block* block = free_.Pop()) {
    filled_.Push(ReadOne(*block));
    // A failed read also leaves an empty block, so the thread stops after handing over the end or
    // the failure.
    if (block->bytes.size() == 0) break;
  }
}

BlockWriter::BlockWriter(platform::OutputFile* output) : output_(output) {
  for (Block& block : blocks_) free_.Push(&block);
  if (output_) thread_ = TryStartThread([this] { WriteAll(); });
}

void BlockWriter::Drain() {
  Block* taken[kBlocksInFlight];
  // WriteAll gives a block back only after writing it, so holding all of them means no write is
  // queued or under way.
  for (Block*& block : taken) block = free_.Pop();
  for (Block* block : taken) free_.Push(block);
}

void BlockWriter::Write(Block& block) {
  if (thread_) {
    filled_.Push(&block);
  } else {
    WriteOne(block);
    free_.Push(&block);
  }
}

bool BlockWriter::Failed() {
  std::lock_guard lock(mutex_);
  return failure_ != nullptr;
}

void BlockWriter::Finish() {
  filled_.End();
  if (thread_) thread_->join();
  thread_.reset();
  // The thread has been joined, so failure_ can be read without the lock.
  if (failure_) std::rethrow_exception(failure_);
}

void BlockWriter::Stop() {
  // Cancelling drops queued blocks unwritten.
  filled_.Cancel();
  if (thread_) thread_->join();
  thread_.reset();
}

void BlockWriter::WriteOne(Block& block) {
  // After a failure, later blocks are skipped but still go back to free_, so Free does not stall.
  if (!output_ || Failed()) return;
  try {
    output_->Write(block.written);
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
  }
}

void BlockWriter::WriteAll() {
  while (Block* block = filled_.Pop()) {
    WriteOne(*block);
    free_.Push(block);
  }
}

Prefaulter::Prefaulter(std::function<bool(std::size_t, std::size_t)> prefault, std::size_t begin,
                       std::size_t end)
    : prefault_(std::move(prefault)) {
  // Chunks small enough that the work, which follows close behind, rarely waits for one.
  constexpr std::size_t kChunk = std::size_t{2} << 20;
  thread_ = TryStartThread([this, begin, end] {
    for (std::size_t at = begin; at < end && !stopping_.load(std::memory_order_relaxed);
         at += kChunk) {
      if (!prefault_(at, std::min(end, at + kChunk))) break;
    }
  });
}

void Prefaulter::Stop() {
  stopping_ = true;
  if (thread_) thread_->join();
  thread_.reset();
}

LineWorkers::LineWorkers(unsigned threads) {
  // Room for every thread first: once one runs, nothing may fail before it is kept.
  threads_.reserve(threads > 1 ? threads - 1 : 0);
  // The caller counts as one thread, so 0 or 1 starts none.
  for (unsigned k = 1; k < threads; ++k) {
    auto thread = TryStartThread([this] { Serve(); });
    if (!thread) break;
    threads_.push_back(std::move(*thread));
  }
}

LineWorkers::~LineWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void LineWorkers::Start(std::size_t chunks, std::function<void(std::size_t)> work) {
  {
    std::lock_guard lock(mutex_);
    work_ = std::move(work);
    chunks_ = chunks;
    // These change under the mutex before generation_ does, so a thread that sees the new
    // generation also sees this batch's chunk count.
    next_.store(0, std::memory_order_relaxed);
    failure_ = nullptr;
    ++generation_;
  }
  if (chunks > 1) start_.notify_all();
}

void LineWorkers::TakeChunks() {
  for (;;) {
    // Each chunk number goes to exactly one thread, and numbers past chunks_ are only discarded.
    // For example, with chunks_ 3, the takes 0, 1 and 2 run and 3 returns.
    const std::size_t chunk = next_.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= chunks_) return;
    try {
      work_(chunk);
    } catch (...) {
      next_.store(chunks_, std::memory_order_relaxed);  // begin no other chunk
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      return;
    }
  }
}

void LineWorkers::Wait() {
  std::unique_lock lock(mutex_);
  // Only helper threads are counted, because the caller has finished its own TakeChunks before
  // waiting here.
  done_.wait(lock, [&] { return active_ == 0; });
}

void LineWorkers::Join() {
  TakeChunks();
  Wait();
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    // The failure is cleared so that the next batch starts without it.
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

void LineWorkers::JoinQuietly() noexcept {
  TakeChunks();
  Wait();
  std::lock_guard lock(mutex_);
  failure_ = nullptr;
}

void LineWorkers::Serve() {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // The generation is compared rather than counted, so a thread that missed several batches
    // wakes once.
    start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    // A thread that wakes once the batch is all taken has nothing to do in it: the caller's
    // Join does not wait for it.
    if (next_.load(std::memory_order_relaxed) >= chunks_) continue;
    // With next_ checked under the same lock, a thread either counts itself before Wait can see
    // zero or finds the batch already taken.
    ++active_;
    lock.unlock();
    TakeChunks();
    lock.lock();
    if (--active_ == 0) done_.notify_all();
  }
}

}  // namespace linecipher
