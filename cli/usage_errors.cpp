/*
 * Turns command-line mistakes into the program's own messages. It rewords CLI11 parse errors by
 * finding known phrases in their text, and names an unexpected word by where it stood. Before
 * parsing, it catches another tool's option spellings, which the parser would otherwise misread.
 * OptionsEnd and ForeignWordText both skip the word after an option that takes a value, so that
 * value is never taken as an option or as "--".
 */
#include "cli/usage_errors.hpp"

#include <algorithm>
#include <iterator>

#include "cli/file_verbs.hpp"
#include "text/file_name.hpp"

namespace linecipher::cli {

namespace {

// The option that a CLI11 message begins with ("--input: ..."), in its long form.
std::string OptionOf(const std::string& message) { return message.substr(0, message.find(':')); }

bool Has(const std::string& text, std::string_view phrase) {
  return text.find(phrase) != std::string::npos;
}

// Words of other tools and what this program takes instead.
struct ForeignWord {
  std::string_view word;
  std::string_view instead;
};

constexpr ForeignWord kForeignWords[] = {
    {"-in", "to name the input, use -i FILE, or the file name alone"},
    {"-out", "to name the output, use -o FILE"},
    {"-d", "to decrypt, use the command decrypt"},
    {"-e", "to encrypt, use the command encrypt"},
    {"--decrypt", "to decrypt, use the command decrypt"},
    {"--encrypt", "to encrypt, use the command encrypt"},
    {"-k", "no command takes a key: the key is built in (see 'linecipher-cli help key')"},
    {"-K", "no command takes a key: the key is built in (see 'linecipher-cli help key')"},
    {"-pass", "no command takes a key: the key is built in (see 'linecipher-cli help key')"},
};

// The options whose value is the next word, whatever it looks like.
bool TakesValue(std::string_view word) {
  if (word == "-C") return true;
  return std::find(std::begin(kFileOptionsWithValue), std::end(kFileOptionsWithValue), word) !=
         std::end(kFileOptionsWithValue);
}

}  // namespace

std::string UsageText(const CLI::ParseError& error) {
  std::string what = error.what();
  // The "At Most" test comes first, so a repeated option reads as given too often, not as lacking
  // a value.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    if (Has(what, kCli11AtMost)) return "option " + OptionOf(what) + " may be given only once";
    if (Has(what, kCli11Missing) || Has(what, kCli11RequiresArgument)) {
      return "option " + OptionOf(what) + " needs a value";
    }
  }
  // Other error types with the same phrase get the same wording; any other error keeps CLI11's own
  // text.
  if (Has(what, kCli11RequiresArgument)) return "option " + OptionOf(what) + " needs a value";
  return what;
}

std::string UnexpectedText(const std::string& word, WordPlace place) {
  // A word is shown as a file name would be: it may be one.
  const std::string shown = NameInUtf8(word);
  const bool option_place = place == WordPlace::kBeforeCommand || place == WordPlace::kAfterCommand;
  // A lone "-" names a standard stream, not an option, so in an option place it falls through to
  // the command or argument wording.
  if (option_place && !word.empty() && word[0] == '-' && word != "-") {
    return "unknown option '" + shown + "'";
  }
  // For example, "frob" before any command gives "unknown command 'frob'".
  if (place == WordPlace::kBeforeCommand || place == WordPlace::kCommandName) {
    return "unknown command '" + shown + "'";
  }
  return "unexpected argument '" + shown + "'";
}

int OptionsEnd(int argc, const char* const* argv) {
  for (int k = 1; k < argc; ++k) {
    const std::string_view word = argv[k];
    // Skipping each option's value means "-o --" takes "--" as the output's name, not as the end
    // of options.
    if (word == "--") return k;
    if (TakesValue(word)) ++k;
  }
  return argc;
}

std::optional<std::string> ForeignWordText(int argc, const char* const* argv) {
  const int end = OptionsEnd(argc, argv);
  // Stops before the "--" that OptionsEnd found, so words after it, such as a file named "-d", are
  // never matched.
  for (int k = 1; k < end; ++k) {
    const std::string_view word = argv[k];
    // A value such as "-in" after -i is a name, not another tool's option.
    if (TakesValue(word)) {
      ++k;
      continue;
    }
    for (const ForeignWord& foreign : kForeignWords) {
      if (word == foreign.word) {
        return "unknown option '" + std::string(word) + "': " + std::string(foreign.instead);
      }
    }
  }
  return std::nullopt;
}

}  // namespace linecipher::cli
