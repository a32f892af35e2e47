#include "cli/cli_host.hpp"

#include <string_view>

namespace linecipher::cli {

namespace {

// Standard output, a pipe or a device, written straight through: what was written before a
// stop stays there.
class StreamedOutput : public platform::OutputFile {
 public:
  explicit StreamedOutput(std::unique_ptr<platform::OutputFile> stream)
      : stream_(std::move(stream)) {}
  void Write(std::string_view data) override { stream_->Write(data); }
  void Commit() override { stream_->Commit(); }
  bool ShowsOnlyAtCommit() const override { return false; }

 private:
  std::unique_ptr<platform::OutputFile> stream_;
};

}  // namespace

std::unique_ptr<platform::InputFile> CliFiles::OpenInput(const std::string& name) {
  if (name == kStandardStream) return StandardInput();
  if (streams_in_ && IsStream(name)) return OpenStreamInput(name);
  return NativeFileAccess::OpenInput(name);
}

std::unique_ptr<platform::OutputFile> CliFiles::CreateOutput(const std::string& name,
                                                             const platform::FileIdentity& input) {
  if (name == kStandardStream) {
    return std::make_unique<StreamedOutput>(StandardOutput("standard output", input));
  }
  if (streams_out_ && IsStream(name)) {
    return std::make_unique<StreamedOutput>(OpenStreamOutput(name, input));
  }
  return NativeFileAccess::CreateOutput(name, input);
}

CliHost::CliHost(bool named_input, bool named_output, bool progress)
    : files_(named_input, named_output), progress_(progress) {
  BuildAlphabetTable(table_);
}

}  // namespace linecipher::cli
