#include "cli/outcome_text.hpp"

#include <cstdio>

#include "cli/cli_host.hpp"
#include "commands/messages.hpp"
#include "text/cp1251.hpp"

namespace linecipher::cli {

namespace {

// A file name as the command line's texts show it (code page 1251).
std::string NameInText(const std::string& name) {
#ifdef _WIN32
  return name;  // the program's names are code page 1251 there
#else
  return cp1251::FromUtf8(name);
#endif
}

// A file name in a location such as "notes.txt:2:", UTF-8.
std::string NameShown(const std::string& name, bool input) {
  if (name == kStandardStream) return input ? "standard input" : "standard output";
#ifdef _WIN32
  return cp1251::ToUtf8(name);
#else
  return name;
#endif
}

std::string CodeOf(char32_t code_point) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(code_point));
  return code;
}

}  // namespace

OutcomeText TextOfOutcome(const CommandOutcome& outcome, const OutcomeNames& names) {
  const std::string input = NameShown(names.input, true);
  const std::string line = input + ':' + std::to_string(outcome.line + 1) + ':';
  const std::string at = line + std::to_string(outcome.column) + ": ";
  auto failed = [](const std::string& text) { return OutcomeText{true, text, {}}; };
  using Kind = CommandOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kDone: {
      OutcomeText text;
      if (outcome.kept_utf8) {
        text.error = at + cp1251::ToUtf8(messages::KeptUtf8(CodeOf(outcome.code_point)));
      }
      text.done =
          cp1251::ToUtf8(names.output == kStandardStream
                             ? std::string(messages::DoneToStandardOutput(names.encrypts))
                             : messages::DoneInFile(names.encrypts, NameInText(names.output)));
      return text;
    }
    case Kind::kNoLines:
      return failed(cp1251::ToUtf8(names.input == kStandardStream
                                       ? std::string(messages::StandardInputEmpty())
                                       : messages::FileEmpty(NameInText(names.input))));
    case Kind::kLineTooLong:
      return failed(line + ' ' + cp1251::ToUtf8(messages::LineTooLong()));
    case Kind::kCipherLineTooLong:
      return failed(line + ' ' + cp1251::ToUtf8(messages::CipherLineTooLong()));
    case Kind::kNulByte:
      return failed(input + ": offset " + std::to_string(outcome.offset) + ": " +
                    cp1251::ToUtf8(messages::NulByteReason()));
    case Kind::kNotCp1251:
      return failed(at + cp1251::ToUtf8(outcome.code_point == 0
                                            ? std::string(messages::NotUtf8())
                                            : messages::NotInCp1251(CodeOf(outcome.code_point))));
    case Kind::kMixedText:
      return failed(at + cp1251::ToUtf8(messages::MixedText(
                             outcome.retry == CommandOutcome::Retry::kUtf8 ? "--encoding utf-8"
                                                                           : "--encoding cp1251")));
  }
  return failed("the command ended in an unknown way");
}

}  // namespace linecipher::cli
