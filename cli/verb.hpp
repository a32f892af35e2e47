#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "cli/status.hpp"

namespace linecipher::cli {

/// The options that every command takes, before or after its name.
struct CommonOptions {
  std::string folder;  ///< -C: where the command works; empty for the current folder
  bool quiet = false;  ///< -q: no completion message and no progress line
  /// The plaintext's encoding and the decrypted lines' ends, as given; encrypt and decrypt only
  /// (--line-ends decrypt only).
  std::string encoding = "auto";
  std::string line_ends = "auto";
};

/// One command of the command line, set up on the program's CLI::App.
struct Verb {
  CLI::App* command = nullptr;
  /// The usage errors that CLI11 does not find, once the command line is parsed.
  std::function<Status(const CommonOptions&)> check;
  /// Runs the command, in the folder that -C names.
  std::function<Status(const CommonOptions&)> run;
  /// Whether the command takes --encoding and --line-ends, given before or after its name.
  bool takes_encoding = false;
  bool takes_line_ends = false;
};

}  // namespace linecipher::cli
