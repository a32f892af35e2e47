/*
 * Maps the command line's file names to standard streams, named streams or native files, and
 * builds the host that commands run against, filling its alphabet table once at construction.
 */
#include "cli/cli_host.hpp"

namespace linecipher::cli {

std::unique_ptr<platform::InputFile> CliFiles::OpenInput(const std::string& name) {
  if (name == kStandardStream) return StandardInput();
  // A pipe or device is read as a stream only when an input name was given on the command line;
  // otherwise it goes to the native file access.
  if (streams_in_ && IsStream(name)) return OpenStreamInput(name);
  return NativeFileAccess::OpenInput(name);
}

std::unique_ptr<platform::OutputFile> CliFiles::CreateOutput(const std::string& name,
                                                             const platform::FileIdentity& input) {
  if (name == kStandardStream) {
    return StandardOutput("standard output", input);
  }
  if (streams_out_ && IsStream(name)) {
    return OpenStreamOutput(name, input);
  }
  return NativeFileAccess::CreateOutput(name, input);
}

CliHost::CliHost(bool named_input, bool named_output, bool progress)
    : files_(named_input, named_output), progress_(progress) {
  BuildAlphabetTable(table_);
}

}  // namespace linecipher::cli
