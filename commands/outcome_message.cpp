#include "commands/outcome_message.hpp"

#include <cstdio>

#include "commands/messages.hpp"
#include "text/cp1251.hpp"
#include "text/file_name.hpp"

namespace linecipher {

namespace {

using Kind = CommandOutcome::Kind;
using platform::MessageIcon;

// Stands for the file name in a message until it is put in, in the form it came in.
constexpr std::string_view kName = "\x01";

// `message` (code page 1251, holding kName where the file name goes) with the name put in.
void Fill(OutcomeMessage& out, const std::string& message, std::string_view name) {
  const std::size_t at = message.find(kName);
  if (at == std::string::npos) {
    out.text = message;
    out.utf8 = cp1251::ToUtf8(message);
    return;
  }
  const std::string_view before = std::string_view(message).substr(0, at);
  const std::string_view after = std::string_view(message).substr(at + kName.size());
  out.text = std::string(before) + NameIn1251(name) + std::string(after);
  out.utf8 = cp1251::ToUtf8(before) + NameInUtf8(name) + cp1251::ToUtf8(after);
}

OutcomeMessage Failure(const std::string& message, std::string_view name = {}) {
  OutcomeMessage out{
      .caption = messages::ErrorCaption(), .icon = MessageIcon::kError, .failed = true};
  Fill(out, message, name);
  return out;
}

OutcomeMessage Done(const CommandOutcome& outcome, const OutcomeSubject& subject) {
  OutcomeMessage out{.caption = messages::InformationCaption()};
  if (subject.audience == Audience::kBox) {
    Fill(out, std::string(subject.encrypted ? messages::EncryptDone() : messages::DecryptDone()),
         {});
    return out;
  }
  if (outcome.kept_utf8) {
    out.line = outcome.line + 1;
    out.column = outcome.column;
    out.kept_utf8_warning = cp1251::ToUtf8(messages::KeptUtf8(CodePointText(outcome.code_point)));
  }
  if (subject.output_name.empty()) {
    Fill(out, std::string(messages::DoneToStandardOutput(subject.encrypted)), {});
  } else {
    Fill(out, messages::DoneInFile(subject.encrypted, kName), subject.output_name);
  }
  return out;
}

OutcomeMessage NoLines(const OutcomeSubject& subject) {
  if (subject.audience == Audience::kBox) {
    return Failure(
        std::string(subject.encrypted ? messages::PlainFileEmpty() : messages::CipherFileEmpty()));
  }
  if (subject.input_name.empty()) return Failure(std::string(messages::StandardInputEmpty()));
  return Failure(messages::FileEmpty(kName), subject.input_name);
}

OutcomeMessage AtLine(OutcomeMessage out, const CommandOutcome& outcome, bool with_column) {
  out.place = with_column ? OutcomeMessage::Place::kLineColumn : OutcomeMessage::Place::kLine;
  out.line = outcome.line + 1;
  out.column = outcome.column;
  return out;
}

// The command line's lines about every over-long line, when the command read on to find them.
OutcomeMessage WithLongLines(OutcomeMessage out, const CommandOutcome& outcome) {
  for (const CommandOutcome::LongLine& long_line : outcome.long_lines) {
    out.details.push_back(
        {.line = long_line.line + 1,
         .utf8 = cp1251::ToUtf8(messages::LongLineLength(long_line.characters, long_line.cut))});
  }
  if (outcome.more_long_lines > 0) {
    out.details.push_back(
        {.utf8 = cp1251::ToUtf8(messages::MoreLongLines(outcome.more_long_lines))});
  }
  if (const auto& foreign = outcome.first_foreign) {
    out.details.push_back(
        {.line = foreign->line + 1,
         .column = foreign->column,
         .utf8 = cp1251::ToUtf8(messages::ByteForByteBecause(CodePointText(foreign->code_point)))});
  }
  return out;
}

// The text for the command line of an outcome that only it meets: the window and the page
// recognise the encoding over the whole file before the first line and read files only, which
// they can start again.
OutcomeMessage CommandLineFailure(const CommandOutcome& outcome) {
  switch (outcome.kind) {
    case Kind::kNulByte: {
      OutcomeMessage out = Failure(std::string(messages::NulByteReason()));
      out.place = OutcomeMessage::Place::kOffset;
      out.offset = outcome.offset;
      return out;
    }
    case Kind::kNotCp1251:
      return AtLine(Failure(outcome.code_point == 0
                                ? std::string(messages::NotUtf8())
                                : messages::NotInCp1251(CodePointText(outcome.code_point))),
                    outcome, true);
    default:
      return AtLine(Failure(messages::MixedText(outcome.retry == CommandOutcome::Retry::kUtf8
                                                    ? "--encoding utf-8"
                                                    : "--encoding cp1251")),
                    outcome, true);
  }
}

}  // namespace

std::string CodePointText(char32_t code_point) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(code_point));
  return code;
}

OutcomeMessage PresentOutcome(const CommandOutcome& outcome, const OutcomeSubject& subject) {
  const bool box = subject.audience == Audience::kBox;
  switch (outcome.kind) {
    case Kind::kDone:
      return Done(outcome, subject);
    case Kind::kNoLines:
      return NoLines(subject);
    case Kind::kLineTooLong:
      return WithLongLines(AtLine(Failure(std::string(messages::LineTooLong())), outcome, false),
                           outcome);
    case Kind::kCipherLineTooLong:
      return AtLine(Failure(std::string(messages::CipherLineTooLong())), outcome, false);
    case Kind::kNulByte:
    case Kind::kNotCp1251:
    case Kind::kMixedText:
      if (!box) return CommandLineFailure(outcome);
      // The window and the page recognise the encoding over the whole file before the first
      // line and can read it again, so only the NUL byte reaches them; were either of the
      // others to, the file would be as unfit as one with a NUL byte.
      return Failure(messages::NulByte(kName, outcome.offset), subject.input_name);
  }
  return Failure(std::string(messages::ErrorCaption()));
}

}  // namespace linecipher
