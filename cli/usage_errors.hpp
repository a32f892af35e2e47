#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace linecipher::cli {

/// The phrases of CLI11's messages that tell its errors apart; tests/cli/usage_test.cpp pins
/// them, so that a CLI11 that words them otherwise is found by the tests, not by users.
/// "--output: 1 required TEXT missing" (CLI11 2.x), "--output: requires at least 1 argument"
/// (later CLI11), "--input: At Most 1 required but received 2".
inline constexpr std::string_view kCli11Missing = "missing";
inline constexpr std::string_view kCli11RequiresArgument = "requires at least 1 argument";
inline constexpr std::string_view kCli11AtMost = "At Most";

/// A usage error that CLI11 found, in the program's words ("option --output needs a value").
std::string UsageText(const CLI::ParseError& error);

/// The first word that no command took, an unknown command, option or argument, in words;
/// `after_command` when a command was named before it.
std::string UnexpectedText(const std::string& word, bool after_command);

/// The first word of the command line (argv[1...]) that is another tool's spelling (openssl's
/// -in, -out, -d, -e, a key option) in words with the right spelling; none when there is none.
/// Such a word would otherwise be misread: "-in" as -i with the value "n".
std::optional<std::string> ForeignWordText(int argc, const char* const* argv);

}  // namespace linecipher::cli
