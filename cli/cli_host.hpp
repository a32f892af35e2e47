#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cipher/alphabet_table.hpp"
#include "cli/progress_line.hpp"
#include "commands/file_commands.hpp"
#include "platform/system/native_file_access.hpp"

namespace linecipher::cli {

/// The name that stands for standard input (-i -) and standard output (-o -).
inline constexpr const char* kStandardStream = "-";

/// The system's file access, with "-" for standard input and output. A pipe or a device named
/// on the command line (as bash's <(...) gives) is read or written as a stream too; under the
/// default names only files are.
class CliFiles : public platform::NativeFileAccess {
 public:
  CliFiles(bool streams_in, bool streams_out)
      : streams_in_(streams_in), streams_out_(streams_out) {}

  std::unique_ptr<platform::InputFile> OpenInput(const std::string& name) override;
  std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& name,
                                                     const platform::FileIdentity& input) override;

 private:
  bool streams_in_;
  bool streams_out_;
};

/// The command line's host of a file command: keeps no result lines, shows the bytes read.
class CliHost : public CommandHost {
 public:
  CliHost(bool named_input, bool named_output, bool progress);
  const AlphabetTable& Table() const override { return table_; }
  platform::FileAccess& Files() override { return files_; }
  void InputRead(std::uint64_t bytes, std::uint64_t size) override { progress_.Show(bytes, size); }
  ProgressLine& progress() { return progress_; }

 private:
  AlphabetTable table_;
  CliFiles files_;
  ProgressLine progress_;
};

}  // namespace linecipher::cli
