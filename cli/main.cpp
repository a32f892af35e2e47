// linecipher-cli: the file commands and key tools without a window, for scripts and batch work.
//
// The command line is set up in command_line.cpp, each command in a file of its own
// (file_verbs.cpp, key_verbs.cpp, help_verb.cpp) with its options and its run.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cli/command_line.hpp"
#include "cli/status.hpp"
#include "platform/system/console.hpp"
#include "text/file_name.hpp"

namespace linecipher::cli {
namespace {

// Out of memory before main, in the static objects of the files that include CLI11 (its
// validators, which take memory, one set in each such file): nothing could catch the exception
// there. The new handler that this sets first of all ends the program with its message instead,
// as anywhere else; main takes it away again, where running out of memory throws and is caught.
[[noreturn]] void OutOfMemoryBeforeMain() {
  std::fputs(kOutOfMemory, stderr);
  std::fflush(stderr);
  std::_Exit(ExitCode(Status::kFailed));
}

// Priority 101, the first that a program may take: before the static objects of every file.
__attribute__((constructor(101))) void HandleOutOfMemoryBeforeMain() {
  std::set_new_handler(OutOfMemoryBeforeMain);
}

Status Main(int argc, char** argv) {
  platform::MakeStandardStreamsValid();
  platform::UseUtf8Console();
  const auto line = MakeCommandLine();
  if (const auto status = Parse(*line, argc, argv)) return Checked(*status);
  const CommonOptions& common = line->common;
  if (!common.folder.empty()) {
    const std::string failure = platform::ChangeFolder(common.folder);
    if (!failure.empty()) return Fail(NameInUtf8(common.folder) + ": " + failure);
  }
  return Checked(line->chosen->run(common));
}

}  // namespace
}  // namespace linecipher::cli

int main(int argc, char** argv) {
  std::set_new_handler(nullptr);
  try {
    return linecipher::cli::ExitCode(linecipher::cli::Main(argc, argv));
  } catch (const std::bad_alloc&) {
    return linecipher::cli::ExitCode(linecipher::cli::OutOfMemory());
  }
}
