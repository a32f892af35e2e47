#pragma once

#include <CLI/CLI.hpp>

#include "cli/verb.hpp"

namespace linecipher::cli {

/// The commands encrypt (1.txt into 2.txt) and decrypt (2.txt into 1.txt), with their options
/// -i/--input or a FILE alone, -o/--output, --encoding and, for decrypt, --line-ends.
Verb SetupEncrypt(CLI::App& app, CommonOptions& common);
Verb SetupDecrypt(CLI::App& app, CommonOptions& common);

/// The options that take a value of their own (the value that follows is no option).
inline constexpr const char* kFileOptionsWithValue[] = {"-i",       "--input",    "-o",
                                                        "--output", "--encoding", "--line-ends"};

}  // namespace linecipher::cli
