#include "commands/block_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>

#include "lib/unprivileged.hpp"
#endif

namespace linecipher {
namespace {

// Bytes in memory, read `chunk` at a time; with a size hint it counts as a file, which the
// reader reads on a thread of its own, and without one as a pipe.
class MemoryInput final : public platform::InputFile {
 public:
  MemoryInput(std::string bytes, bool file) : bytes_(std::move(bytes)), file_(file) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, data);
    at_ += n;
    ++reads_;
    if (fail_at_read_ != 0 && reads_ == fail_at_read_) throw platform::Error("read failed");
    return n;
  }
  void Rewind() override { at_ = 0; }
  std::uint64_t SizeHint() const override { return file_ ? bytes_.size() : 0; }
  platform::FileIdentity Identity() const override { return {}; }

  std::size_t fail_at_read_ = 0;  // the read, from 1, that fails; 0 for none
  std::atomic<std::size_t> reads_ = 0;

 private:
  std::string bytes_;
  bool file_;
  std::size_t at_ = 0;
};

// Keeps what is written; the write numbered `fail_at_write` (from 1) fails.
class MemoryOutput final : public platform::OutputFile {
 public:
  void Write(std::string_view data) override {
    std::lock_guard lock(mutex_);
    if (++writes_ == fail_at_write_) throw platform::Error("Stream write error");
    written_.append(data);
  }
  void Commit() override {}
  std::string Written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

  std::size_t fail_at_write_ = 0;

 private:
  std::mutex mutex_;
  std::size_t writes_ = 0;
  std::string written_;
};

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

// Everything the reader gives, block after block, until the empty block at the end.
std::string ReadThrough(BlockReader& reader) {
  std::string all;
  for (;;) {
    Block& block = reader.Next();
    const bool end = block.bytes.size() == 0;
    all.append(block.bytes.view());
    reader.Recycle(block);
    if (end) return all;
  }
}

// Hands each `piece` bytes of `text` to the writer, as the commands do with their lines.
void WriteThrough(BlockWriter& writer, std::string_view text, std::size_t piece) {
  for (std::size_t at = 0; at < text.size(); at += piece) {
    Block& block = writer.Free();
    block.written = text.substr(at, piece);
    writer.Write(block);
  }
}

TEST(BlockPipelineTest, BlocksArriveInOrderFromFilesAndPipesAtAnyBlockSize) {
  const std::string bytes = Bytes(10'007);
  for (const bool file : {true, false}) {
    for (const std::size_t block_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      MemoryInput input(bytes, file);
      BlockReader reader(input, block_size);
      EXPECT_EQ(ReadThrough(reader), bytes) << "file " << file << ", block " << block_size;
    }
  }
}

TEST(BlockPipelineTest, WrittenBlocksArriveInOrderAndFinishWaitsForThem) {
  const std::string text = Bytes(5'003);
  MemoryOutput output;
  BlockWriter writer(&output);
  WriteThrough(writer, text, 13);
  writer.Finish();
  EXPECT_EQ(output.Written(), text);
}

TEST(BlockPipelineTest, AReadFailureReachesTheConsumerAtItsPlace) {
  MemoryInput input(Bytes(100), true);
  input.fail_at_read_ = 3;
  BlockReader reader(input, 10);
  reader.Recycle(reader.Next());
  reader.Recycle(reader.Next());
  EXPECT_THROW(reader.Next(), platform::Error);
}

TEST(BlockPipelineTest, AfterAFailedWriteNothingMoreIsWrittenAndFinishRethrows) {
  MemoryOutput output;
  output.fail_at_write_ = 2;
  BlockWriter writer(&output);
  WriteThrough(writer, "aaaabbbbccccdddd", 4);
  try {
    writer.Finish();
    ADD_FAILURE() << "the failed write was not reported";
  } catch (const platform::Error& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(output.Written(), "aaaa");  // the blocks after the failed one were not written
}

TEST(BlockPipelineTest, StoppingEarlyEndsTheThreadsWithoutReadingOrWritingTheRest) {
  // A command that stops after the first block destroys its reader and writer at once: their
  // threads end (the test would hang otherwise), the reader no more than the blocks in flight
  // ahead, the writer nothing that was not handed over.
  MemoryInput input(Bytes(1 << 20), true);
  MemoryOutput output;
  {
    BlockWriter writer(&output);
    BlockReader reader(input, 16);
    Block& first = reader.Next();
    EXPECT_EQ(first.bytes.size(), 16u);
    reader.Recycle(first);
  }
  EXPECT_LE(input.reads_.load(), std::size_t{kBlocksInFlight} + 2);
  EXPECT_EQ(output.Written(), "");
}

TEST(BlockPipelineTest, EveryChunkOfABatchRunsOnceBeforeJoinReturns) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    LineWorkers workers(threads);
    ASSERT_EQ(workers.Threads(), threads);
    for (const std::size_t chunks : {0u, 1u, 2u, 7u, 300u}) {
      for (int batch = 0; batch < 20; ++batch) {
        std::vector<std::atomic<int>> done(chunks);
        workers.Start(chunks, [&](std::size_t chunk) { done[chunk] += 1; });
        // The caller goes on with other work, as while it splits the next block.
        std::this_thread::sleep_for(std::chrono::microseconds(batch % 3 * 100));
        workers.Join();
        for (std::size_t k = 0; k < chunks; ++k) {
          ASSERT_EQ(done[k].load(), 1) << threads << " threads, chunk " << k << " of " << chunks;
        }
      }
    }
  }
}

TEST(BlockPipelineTest, PrefaulterCoversItsRangeInOrderUntilTheSystemCannot) {
  std::vector<std::pair<std::size_t, std::size_t>> chunks;
  {
    std::promise<void> reached_end;
    Prefaulter all(
        [&](std::size_t from, std::size_t to) {
          chunks.emplace_back(from, to);
          if (to == 5'000'000) reached_end.set_value();
          return true;
        },
        100, 5'000'000);
    reached_end.get_future().wait();
  }
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.front().first, 100u);
  EXPECT_EQ(chunks.back().second, 5'000'000u);
  for (std::size_t k = 1; k < chunks.size(); ++k) EXPECT_EQ(chunks[k].first, chunks[k - 1].second);

  // Where the system cannot, the first chunk is the last: the thread then ends by itself.
  std::atomic<int> calls = 0;
  std::promise<void> called;
  Prefaulter refused(
      [&](std::size_t, std::size_t) {
        if (++calls == 1) called.set_value();
        return false;
      },
      0, 100'000'000);
  called.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // time for calls that must not come
  EXPECT_EQ(calls.load(), 1);
}

#ifndef _WIN32
TEST(BlockPipelineTest, WithoutThreadsEveryStageRunsOnTheCallingThread) {
  // A user allowed no more processes or threads than it has: no thread starts.
  EXPECT_TRUE(testing_support::RunUnprivileged([] {
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) return false;
    if (TryStartThread([] {})) return false;
    const std::string bytes = Bytes(1'000);
    MemoryInput input(bytes, true);
    BlockReader reader(input, 7);
    MemoryOutput output;
    BlockWriter writer(&output);
    WriteThrough(writer, ReadThrough(reader), 11);
    writer.Finish();
    LineWorkers workers(4);
    std::size_t ran = 0;
    workers.Run(3, [&](std::size_t chunk) { ran += chunk + 1; });
    return output.Written() == bytes && workers.Threads() == 1 && ran == 6;
  }));
}
#endif

}  // namespace
}  // namespace linecipher
