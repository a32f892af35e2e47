#pragma once

#include <CLI/CLI.hpp>

#include "cli/verb.hpp"

namespace linecipher::cli {

/// The command help: the program's help, or with a command's name that command's, as --help
/// gives them. Set up after every other command.
Verb SetupHelp(CLI::App& app);

}  // namespace linecipher::cli
