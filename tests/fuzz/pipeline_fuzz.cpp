// The file commands over a file in memory give the same outcome and the same output however
// the input is read: in one block, or in blocks of 1 to 256 bytes (the first input byte picks),
// on one thread or two. The rest of the input is the file, decrypted as it is and encrypted and
// decrypted back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "lib/command_host.hpp"

namespace {

using namespace linecipher;

// An input file held in a string: each Read hands out the next slice from `at_`, and returns 0
// once everything has been read. Rewind starts over from the first byte, so a command can read the
// same file again.
class MemoryInput final : public platform::InputFile {
 public:
  explicit MemoryInput(std::string data) : data_(std::move(data)) {}
  std::size_t Read(char* data, std::size_t size) override {
    // The count is clipped to what is left. For example, with 10 bytes held, 8 already read and
    // 256 asked for, 2 are copied.
    const std::size_t got = std::min(size, data_.size() - at_);
    std::memcpy(data, data_.data() + at_, got);
    at_ += got;
    return got;
  }
  void Rewind() override { at_ = 0; }
  // Reports the whole size, however much has been read.
  std::uint64_t SizeHint() const override { return data_.size(); }
  // A default identity: no file on disk stands behind this input.
  platform::FileIdentity Identity() const override { return {}; }

 private:
  std::string data_;
  std::size_t at_ = 0;
};

// A file system of named strings. Opening an input copies its content, so later writes to `files`
// do not change an input that is already open.
class MemoryFiles final : public platform::FileAccess {
 public:
  std::map<std::string, std::string> files;

  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override {
    const auto found = files.find(name);
    if (found == files.end()) throw platform::OpenError(name, "No such file");
    return std::make_unique<MemoryInput>(found->second);
  }
  std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& name,
                                                     const platform::FileIdentity&) override {
    // `files[name]` makes an empty entry at once if none exists, so a run that stops before Commit
    // still leaves the output name in the map.
    return std::make_unique<Output>(files[name]);
  }

 private:
  // Buffers every write and puts it into the map entry only on Commit; without Commit the entry
  // keeps what it held. The reference stays valid because std::map does not move its values on
  // insertion.
  class Output final : public platform::OutputFile {
   public:
    explicit Output(std::string& file) : file_(file) {}
    void Write(std::string_view data) override { written_ += data; }
    void Commit() override { file_ = written_; }

   private:
    std::string& file_;
    std::string written_;
  };
};

struct Run {
  CommandOutcome outcome;
  std::string output;
};

// Runs one command on a fresh file system that holds only its input. It returns the outcome and
// the output file's content, or an empty string when no output entry exists.
Run Command(bool encrypt, const std::string& input, std::size_t block, unsigned threads) {
  MemoryFiles files;
  files.files[encrypt ? kPlainFileName : kCipherFileName] = input;
  testing_support::TestHost host(false, files);
  const CommandSettings settings{.input = encrypt ? kPlainFileName : kCipherFileName,
                                 .output = encrypt ? kCipherFileName : kPlainFileName,
                                 .block_size = block,
                                 .line_threads = threads};
  const CommandOutcome outcome =
      encrypt ? EncryptFile(host, settings) : DecryptFile(host, settings);
  const auto output = files.files.find(settings.output);
  return {outcome, output == files.files.end() ? std::string() : output->second};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // For example, a first byte of 7 gives blocks of 8 bytes on 2 threads. Both values come from the
  // same byte, so two threads always go with an even block size.
  const std::size_t block = data[0] + 1u;
  const unsigned threads = data[0] % 2 + 1;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  // One more than the file's size, so the whole file fits in one block, even when the file is
  // empty.
  const std::size_t whole = file.size() + 1;

  const Run decrypted = Command(false, file, whole, 1);
  const Run decrypted_cut = Command(false, file, block, threads);
  if (!(decrypted.outcome == decrypted_cut.outcome) || decrypted.output != decrypted_cut.output) {
    std::abort();
  }

  // The cipher text differs from run to run (its header is random); what it decrypts to not.
  const Run encrypted = Command(true, file, whole, 1);
  const Run encrypted_cut = Command(true, file, block, threads);
  // Prints both outcomes field by field before aborting, so the crash shows how they differ.
  if (!(encrypted.outcome == encrypted_cut.outcome)) {
    auto show = [](const CommandOutcome& o) {
      std::fprintf(stderr, "kind %d line %llu offset %llu column %llu cp %u kept %d retry %d\n",
                   static_cast<int>(o.kind), static_cast<unsigned long long>(o.line),
                   static_cast<unsigned long long>(o.offset),
                   static_cast<unsigned long long>(o.column), static_cast<unsigned>(o.code_point),
                   o.kept_utf8, static_cast<int>(o.retry));
    };
    show(encrypted.outcome);
    show(encrypted_cut.outcome);
    std::abort();
  }
  // Only when the encryption outcome equals a default CommandOutcome: each cipher text is then
  // decrypted the same way it was made, and the decryptions are compared.
  if (encrypted.outcome == CommandOutcome{}) {
    const Run back = Command(false, encrypted.output, whole, 1);
    const Run back_cut = Command(false, encrypted_cut.output, block, threads);
    if (!(back.outcome == back_cut.outcome) || back.output != back_cut.output) std::abort();
  }
  return 0;
}
