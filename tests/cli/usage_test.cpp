// The usage errors that CLI11 finds, in the program's words: CLI11's own wording is pinned here,
// so that a CLI11 that words its errors otherwise fails these tests instead of reaching users
// as raw CLI11 messages.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/usage_errors.hpp"

namespace linecipher::cli {
namespace {

struct Case {
  std::vector<const char*> words;         // after the program's name
  std::vector<std::string_view> phrases;  // one of them is in CLI11's message
  std::string usage;                      // what the program says
};

TEST(Cli11Wording, TheErrorsWordedOtherwiseAreTheOnesCli11Gives) {
  const std::vector<std::string_view> missing = {kCli11Missing, kCli11RequiresArgument};
  const Case cases[] = {
      {{"encrypt", "-o"}, missing, "option --output needs a value"},
      {{"decrypt", "--input"}, missing, "option --input needs a value"},
      {{"encrypt", "--encoding"}, missing, "option --encoding needs a value"},
      {{"-C"}, missing, "option -C needs a value"},
      {{"encrypt", "--input="}, missing, "option --input needs a value"},
      {{"encrypt", "-i", "a", "-i", "b"}, {kCli11AtMost}, "option --input may be given only once"},
      {{"decrypt", "-o", "a", "--output", "b"},
       {kCli11AtMost},
       "option --output may be given only once"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"linecipher-cli"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    const auto line = MakeCommandLine();
    std::string what;
    std::string usage;
    try {
      line->app.parse(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    } catch (const CLI::ParseError& e) {
      what = e.what();
      usage = UsageText(e);
    }
    bool known = false;
    for (const std::string_view phrase : c.phrases) known |= what.find(phrase) != std::string::npos;
    EXPECT_TRUE(known) << c.usage << ": CLI11 now says \"" << what << '"';
    EXPECT_EQ(c.usage, usage) << "CLI11 said \"" << what << '"';
  }
}

TEST(ForeignWords, AreNamedWithTheRightSpelling) {
  const struct {
    std::vector<const char*> words;
    const char* text;  // empty: none
  } cases[] = {
      {{"encrypt", "-in", "notes.txt"},
       "unknown option '-in': to name the input, use -i FILE, or the file name alone"},
      {{"encrypt", "-out", "x"}, "unknown option '-out': to name the output, use -o FILE"},
      {{"-d"}, "unknown option '-d': to decrypt, use the command decrypt"},
      {{"encrypt", "-e"}, "unknown option '-e': to encrypt, use the command encrypt"},
      {{"encrypt", "-k", "secret"},
       "unknown option '-k': no command takes a key: the key is built in (see 'linecipher-cli "
       "help key')"},
      // A value of an option and a name after -- are file names, whatever they look like.
      {{"encrypt", "-i", "-d"}, ""},
      {{"encrypt", "-o", "-in", "-C", "-e"}, ""},
      {{"encrypt", "--", "-d"}, ""},
      {{"encrypt", "-i", "in.txt"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"linecipher-cli"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    const auto text = ForeignWordText(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(c.text, text.value_or("")) << c.words.back();
  }
}

}  // namespace
}  // namespace linecipher::cli
