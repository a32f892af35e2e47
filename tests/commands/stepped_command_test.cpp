// The file commands run a step at a time, as the page runs them: one read of the input a step,
// and the same outcome and output as the command run whole.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cipher/random.hpp"
#include "commands/file_commands.hpp"
#include "lib/command_host.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/native_file_access.hpp"

namespace linecipher {
namespace {

using namespace std::string_literals;
using Kind = CommandOutcome::Kind;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::TestHost;
using testing_support::WriteFile;

// The system's files, whose input counts its reads and has no size, as a pipe: so the command
// reads it on the calling thread, in its steps, as the page's input is read.
class CountedReads final : public platform::FileAccess {
 public:
  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override {
    return std::make_unique<Input>(platform::SystemFiles().OpenInput(name), reads_);
  }
  std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& name,
                                                     const platform::FileIdentity& input) override {
    return platform::SystemFiles().CreateOutput(name, input);
  }
  int Reads() const { return reads_; }

 private:
  class Input final : public platform::InputFile {
   public:
    Input(std::unique_ptr<platform::InputFile> file, int& reads)
        : file_(std::move(file)), reads_(reads) {}
    std::size_t Read(char* data, std::size_t size) override {
      ++reads_;
      return file_->Read(data, size);
    }
    void Rewind() override { file_->Rewind(); }
    std::uint64_t SizeHint() const override { return 0; }
    platform::FileIdentity Identity() const override { return file_->Identity(); }

   private:
    std::unique_ptr<platform::InputFile> file_;
    int& reads_;
  };
  int reads_ = 0;
};

std::string Letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += i % 2 ? "ж" : "Щ";
  return text;
}

TEST(SteppedCommandTest, StepsReadOnceEachAndEndAsTheWholeCommand) {
  const struct {
    const char* name;
    bool encrypt;
    std::string input;
    Kind kind;
    int restarts;  // how often the command reads the input from its first byte again
  } cases[] = {
      {"code page 1251 text", true, "one\r\n\xC0\xC1\xC2 two\r\n\r\nthree", Kind::kDone, 0},
      {"UTF-8 whose last line is not UTF-8, read again as code page 1251", true,
       Letters(20) + "\r\n" + Letters(30) + "\r\nbad \xFF\r\n", Kind::kDone, 1},
      {"an over-long line, the rest read to learn the encoding", true,
       Letters(100) + "\r\n" + Letters(151) + "\r\n" + Letters(40) + "\r\nbad \xFF\r\n",
       Kind::kLineTooLong, 0},
      {"a NUL byte", true, "abc\r\nd\0ef\r\n"s, Kind::kNulByte, 0},
      {"no lines", true, "", Kind::kNoLines, 0},
      {"cipher text", false, "", Kind::kDone, 0},
  };
  constexpr std::size_t kBlock = 16;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    TestHost whole_host(false);
    if (c.encrypt) {
      WriteFile("in.txt", c.input);
    } else {  // the cipher text of the first case
      WriteFile("plain.txt", cases[0].input);
      SharedRandom().Seed(3);
      ASSERT_EQ(EncryptFile(whole_host, {"plain.txt", "in.txt"}).kind, Kind::kDone);
    }
    CommandSettings whole_settings{"in.txt", "whole.txt"};
    whole_settings.block_size = kBlock;
    SharedRandom().Seed(7);
    const CommandOutcome whole = c.encrypt ? EncryptFile(whole_host, whole_settings)
                                           : DecryptFile(whole_host, whole_settings);
    EXPECT_EQ(whole.kind, c.kind);

    CountedReads files;
    TestHost host(false, files);
    CommandSettings settings{"in.txt", "stepped.txt"};
    settings.block_size = kBlock;
    SharedRandom().Seed(7);
    SteppedCommand command(host, settings, c.encrypt);
    std::optional<CommandOutcome> outcome;
    int steps = 0;
    while (!outcome) {
      const int before = files.Reads();
      outcome = command.Step();
      EXPECT_LE(files.Reads() - before, 1) << "step " << steps;
      ++steps;
    }
    EXPECT_EQ(*outcome, whole);
    EXPECT_EQ(ReadFile("stepped.txt"), ReadFile("whole.txt"));
    // A step for each block and the end of the input; more where the input was read again,
    // fewer where the command stopped early.
    const int blocks = static_cast<int>((ReadFile("in.txt").size() + kBlock - 1) / kBlock) + 1;
    EXPECT_EQ(files.Reads(), steps);
    if (c.restarts > 0) {
      EXPECT_GT(steps, blocks);
    } else if (c.kind == Kind::kDone || c.kind == Kind::kNoLines) {
      EXPECT_EQ(steps, blocks);
    }
  }
}

}  // namespace
}  // namespace linecipher
