// The threads of a command: reading, writing and the line work. Whatever fails in any of them
// reaches the command's caller as a failure, never as std::terminate, and no thread is left
// working on what the caller has already given up.
#include "commands/block_pipeline.hpp"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "cipher/built_table.hpp"
#include "commands/file_commands.hpp"
#include "lib/command_host.hpp"
#include "lib/file_access_support.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/native_file_access.hpp"

// The replacements below pair malloc with free, which GCC, seeing only the call sites, takes
// for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// Set on a thread, every allocation of that thread fails from then on.
thread_local bool t_refuse_memory = false;
}  // namespace

void* operator new(std::size_t size) {
  if (t_refuse_memory) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace linecipher {
namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::ThrownMessage;
using testing_support::WriteFile;

// What the input or the output does when the thread that reads or writes it calls it.
enum class Trouble {
  kThrowsBadAlloc,   // the call itself runs out of memory
  kNoMemoryAfterIt,  // the call succeeds, but its thread can allocate nothing after it
};

class TroubledInput : public platform::InputFile {
 public:
  TroubledInput(std::unique_ptr<platform::InputFile> real, Trouble trouble)
      : real_(std::move(real)), trouble_(trouble) {}
  // Only on the reader's own thread: the window's count of the lines reads on the caller's.
  std::size_t Read(char* data, std::size_t size) override {
    const bool reader = std::this_thread::get_id() != caller_;
    if (reader && trouble_ == Trouble::kThrowsBadAlloc && ++reads_ == 5) throw std::bad_alloc();
    const std::size_t got = real_->Read(data, size);
    if (reader && trouble_ == Trouble::kNoMemoryAfterIt) t_refuse_memory = true;
    return got;
  }
  void Rewind() override { real_->Rewind(); }
  std::uint64_t SizeHint() const override { return real_->SizeHint(); }
  platform::FileIdentity Identity() const override { return real_->Identity(); }

 private:
  std::unique_ptr<platform::InputFile> real_;
  Trouble trouble_;
  int reads_ = 0;
  std::thread::id caller_ = std::this_thread::get_id();
};

class TroubledOutput : public platform::OutputFile {
 public:
  TroubledOutput(std::unique_ptr<platform::OutputFile> real, Trouble trouble)
      : real_(std::move(real)), trouble_(trouble) {}
  void Write(std::string_view data) override {
    const bool writer = std::this_thread::get_id() != caller_;
    if (trouble_ == Trouble::kThrowsBadAlloc && ++writes_ == 5) throw std::bad_alloc();
    real_->Write(data);
    if (writer && trouble_ == Trouble::kNoMemoryAfterIt) t_refuse_memory = true;
  }
  void Commit() override { real_->Commit(); }

 private:
  std::unique_ptr<platform::OutputFile> real_;
  Trouble trouble_;
  int writes_ = 0;
  std::thread::id caller_ = std::this_thread::get_id();
};

class TroubledFiles : public platform::NativeFileAccess {
 public:
  TroubledFiles(bool reading, Trouble trouble) : reading_(reading), trouble_(trouble) {}
  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override {
    auto real = NativeFileAccess::OpenInput(name);
    if (!reading_) return real;
    return std::make_unique<TroubledInput>(std::move(real), trouble_);
  }
  std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& name,
                                                     const platform::FileIdentity& input) override {
    auto real = NativeFileAccess::CreateOutput(name, input);
    if (reading_) return real;
    return std::make_unique<TroubledOutput>(std::move(real), trouble_);
  }

 private:
  bool reading_;
  Trouble trouble_;
};

using testing_support::TestHost;

TEST(BlockPipelineTest, MemoryRunningOutInTheReaderOrWriterThreadGivesTheListMessage) {
  // Small blocks: hundreds of them pass between the threads.
  std::string plain;
  for (int i = 0; i < 2000; ++i) plain += "line " + std::to_string(i) + "\r\n";
  for (const bool reading : {true, false}) {
    for (const Trouble trouble : {Trouble::kThrowsBadAlloc, Trouble::kNoMemoryAfterIt}) {
      for (const bool window : {true, false}) {
        SCOPED_TRACE(std::string(reading ? "reader" : "writer") +
                     (trouble == Trouble::kThrowsBadAlloc ? ", call throws" : ", no memory after") +
                     (window ? ", window" : ", command line"));
        TempFolder folder;
        WriteFile("1.txt", plain);
        WriteFile("2.txt", "old");
        // In a child: a thread that ends in std::terminate takes the whole program with it.
        EXPECT_EXIT(
            {
              TroubledFiles files(reading, trouble);
              TestHost host(window, files);
              const std::string message = ThrownMessage([&] {
                EncryptFile(host, {kPlainFileName, kCipherFileName, 64, 1});
              });
              const bool expected =
                  trouble == Trouble::kThrowsBadAlloc
                      ? message == "Unable to insert a line" && ReadFile("2.txt") == "old"
                      : message == "(nothing thrown)";
              std::exit(expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
      }
    }
  }
}

TEST(BlockPipelineTest, JoinWaitsForEveryChunkTakenAndRethrowsTheFirstFailure) {
  constexpr std::size_t kChunks = 40;
  for (const std::size_t failing : {std::size_t{0}, std::size_t{5}, kChunks - 1}) {
    SCOPED_TRACE("chunk " + std::to_string(failing) + " fails");
    EXPECT_EXIT(
        {
          // Started in the child, which runs the test: a fork keeps no thread.
          LineWorkers workers(4);
          if (workers.Threads() != 4) std::exit(2);
          std::atomic<std::size_t> begun{0};
          std::atomic<std::size_t> finished{0};
          bool rethrown = false;
          try {
            workers.Run(kChunks, [&](std::size_t chunk) {
              ++begun;
              if (chunk == failing) throw std::runtime_error("chunk failed");
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
              ++finished;
            });
          } catch (const std::runtime_error& e) {
            rethrown = std::string(e.what()) == "chunk failed";
          }
          // Every other chunk begun ran to its end before Join gave up.
          const bool all_done = finished == begun - 1;
          // And the workers serve the next batch, all of it.
          std::atomic<std::size_t> next{0};
          workers.Run(kChunks, [&](std::size_t) { ++next; });
          std::exit(rethrown && all_done && next == kChunks ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(BlockPipelineTest, ChannelHandsBlocksOverInOrderAcrossThreads) {
  Block blocks[kBlocksInFlight];
  Channel to_worker;
  Channel back;
  for (Block& block : blocks) back.Push(&block);
  constexpr int kRounds = 20000;
  std::thread worker([&] {
    for (int round = 0; round < kRounds; ++round) {
      Block* block = to_worker.Pop();
      if (block == nullptr) return;
      block->written = std::string_view(nullptr, static_cast<std::size_t>(round));
      back.Push(block);
    }
  });
  bool in_order = true;
  std::size_t handed = 0;
  for (int round = 0; round < kRounds; ++round) {
    Block* block = back.Pop();
    if (round >= kBlocksInFlight &&
        block->written.size() != static_cast<std::size_t>(round - kBlocksInFlight)) {
      in_order = false;
    }
    to_worker.Push(block);
    ++handed;
  }
  worker.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(handed, static_cast<std::size_t>(kRounds));
  to_worker.End();
  EXPECT_EQ(to_worker.Pop(), nullptr);
}

}  // namespace
}  // namespace linecipher
