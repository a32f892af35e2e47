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

/// What a word on the command line can be, by where it stands. After "--" a word that begins
/// with '-' is no option.
enum class WordPlace {
  kBeforeCommand,  ///< an option or the command's name
  kAfterCommand,   ///< an option or the command's argument
  kCommandName,    ///< a command's name, whatever it looks like (help's topic, or after "--")
  kOperand,        ///< after "--" and the command: the command's argument, whatever it looks like
};

/// The first word that no command took, an unknown command, option or argument, in words.
std::string UnexpectedText(const std::string& word, WordPlace place);

/// Where the options end: the place in argv of the first "--" that is no option's value, or
/// `argc` when there is none. The words after it are file names (or a command's name), whatever
/// they look like.
int OptionsEnd(int argc, const char* const* argv);

/// The first word of the command line (argv[1...]) that is another tool's spelling (openssl's
/// -in, -out, -d, -e, a key option) in words with the right spelling; none when there is none.
/// Such a word would otherwise be misread: "-in" as -i with the value "n". Words after "--"
/// are not looked at.
std::optional<std::string> ForeignWordText(int argc, const char* const* argv);

}  // namespace linecipher::cli
