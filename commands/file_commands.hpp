#pragma once

#include <memory>
#include <optional>

#include "commands/command_vocabulary.hpp"

namespace linecipher {

/// The encrypt command: every line of the input (1.txt) becomes one cipher line of the output
/// (2.txt). It reads the input a block at a time and writes the output as the lines are done;
/// the output appears whole when the last line is written, or not at all. A line of more than
/// 150 characters, a NUL byte and an input without lines stop it with the output file
/// untouched; an output that is a stream (standard output, a pipe) keeps what was written to it
/// before the stop.
/// Where a later byte contradicts the encoding recognised, the input is read again from its
/// first byte and the unfinished output thrown away.
/// Failures of the platform are thrown as platform::Error; where the host keeps the results, a
/// failure to create or write the output is thrown only once every line has been worked on.
CommandOutcome EncryptFile(CommandHost& host);
CommandOutcome EncryptFile(CommandHost& host, const CommandSettings& settings);

/// The decrypt command: every line of the input (2.txt) becomes one plaintext line of the
/// output (1.txt), as the encrypt command does it. A line longer than kMaxCipherLineBytes
/// stops it with the output untouched.
CommandOutcome DecryptFile(CommandHost& host);
CommandOutcome DecryptFile(CommandHost& host, const CommandSettings& settings);

/// The encrypt (`encrypt`) or decrypt command run a step at a time by a host without a view
/// whose reads and writes must each be made ready before the command calls them (the page: the
/// browser reads and writes only while no command runs): each step reads the input once (one
/// Read call) and works on what that gave, and the host prepares the next read, and takes the
/// writes, between the steps.
class SteppedCommand {
 public:
  SteppedCommand(CommandHost& host, const CommandSettings& settings, bool encrypt);
  SteppedCommand(const SteppedCommand&) = delete;
  SteppedCommand& operator=(const SteppedCommand&) = delete;
  ~SteppedCommand();

  /// The next step; the command's outcome once it has ended, as EncryptFile and DecryptFile
  /// give it. Failures of the platform are thrown as platform::Error, and end the command.
  std::optional<CommandOutcome> Step();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace linecipher
