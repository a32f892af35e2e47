#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "cli/status.hpp"
#include "cli/verb.hpp"

namespace linecipher::cli {

/// The program's command line: the options every command takes and the commands.
struct CommandLine {
  CLI::App app;
  CommonOptions common;
  std::vector<Verb> verbs;
  /// The options given before the command (CLI11's count by name may not run out of memory).
  CLI::Option* folder = nullptr;
  CLI::Option* encoding = nullptr;
  CLI::Option* line_ends = nullptr;
  const Verb* chosen = nullptr;  ///< once parsed
};

/// Sets up the program's options and commands.
std::unique_ptr<CommandLine> MakeCommandLine();

/// Parses `argv` and checks what CLI11 does not: the status to end with at once (help, version,
/// a usage error) or none, and then `chosen` is the command to run.
std::optional<Status> Parse(CommandLine& line, int argc, char** argv);

}  // namespace linecipher::cli
