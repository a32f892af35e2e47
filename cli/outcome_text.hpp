#pragma once

#include <string>

#include "commands/file_commands.hpp"

namespace linecipher::cli {

/// The files of a command as its messages name them.
struct OutcomeNames {
  std::string input;   ///< as given (UTF-8 on Linux, code page 1251 on Windows); "-" for stdin
  std::string output;  ///< as given; "-" for standard output
  bool encrypts = true;
};

/// What the command line says of a command's outcome, UTF-8: a failure for stderr (one line, or
/// several, each after the first with the program's name in front), or, when it is done, notes
/// for stderr (may be empty) and the completion message.
struct OutcomeText {
  bool failed = false;
  std::string error;       ///< the failure, or the note on a command that is done
  std::string trash_note;  ///< where the output's old content went in the trash, if it did
  std::string done;        ///< the completion message
};

/// The command's outcome in words, as the one presenter gives it, with the input's place
/// ("notes.txt:2:") in front where the outcome has one.
OutcomeText TextOfOutcome(const CommandOutcome& outcome, const OutcomeNames& names);

}  // namespace linecipher::cli
