#include "commands/outcome_message.hpp"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "commands/messages.hpp"
#include "text/cp1251.hpp"

namespace linecipher {

namespace {

using Kind = CommandOutcome::Kind;
using platform::MessageIcon;
using platform::MessageText;

// Stands for a name in a message until it is put in, in the form it is shown.
constexpr std::string_view kName = "\x01";

// `message` (code page 1251, holding kName where each name goes) with `names` put in, in
// order.
MessageText Filled(std::string_view message, std::initializer_list<const MessageText*> names) {
  MessageText text;
  for (const MessageText* name : names) {
    const std::size_t at = message.find(kName);
    if (at == std::string_view::npos) break;
    text += MessageText(message.substr(0, at));
    text += *name;
    message.remove_prefix(at + kName.size());
  }
  text += MessageText(message);
  return text;
}

OutcomeMessage Failure(MessageText text) {
  return {.text = std::move(text),
          .caption = messages::ErrorCaption(),
          .icon = MessageIcon::kError,
          .failed = true};
}

// The note on the output's old content, which went to the trash at `trashed`.
MessageText TrashNote(const std::string& trashed, const OutcomeSubject& subject) {
  const MessageText path = MessageText::Name(trashed);
  const std::string place =
      trashed.empty() ? std::string(messages::InTheRecycleBin()) : messages::InTheTrash(kName);
  if (subject.input_shown.Empty()) {
    return Filled(messages::TrashNote(kName, {}, place), {&subject.output_shown, &path});
  }
  return Filled(messages::TrashNote(kName, kName, place),
                {&subject.output_shown, &subject.input_shown, &path});
}

OutcomeMessage Done(const CommandOutcome& outcome, const OutcomeSubject& subject) {
  OutcomeMessage out{.caption = messages::InformationCaption(), .trashed = outcome.trashed};
  if (subject.output_shown.Empty()) {
    out.text = MessageText(messages::DoneToStandardOutput(subject.encrypted));
  } else {
    out.text = Filled(messages::DoneInFile(subject.encrypted, kName), {&subject.output_shown});
  }
  if (subject.audience == Audience::kBox) {
    // Only where something went to the trash does the box say one sentence more.
    if (outcome.trashed && !subject.input_shown.Empty()) {
      const MessageText path = MessageText::Name(*outcome.trashed);
      out.text +=
          MessageText("\n") +
          Filled(messages::BoxTrashSentence(kName, kName, outcome.trashed->empty() ? "" : kName),
                 {&subject.output_shown, &subject.input_shown, &path});
    }
    return out;
  }
  if (outcome.kept_utf8) {
    out.line = outcome.line + 1;
    out.column = outcome.column;
    out.kept_utf8_warning = cp1251::ToUtf8(messages::KeptUtf8(CodePointText(outcome.code_point)));
  }
  if (outcome.trashed) out.trash_note = TrashNote(*outcome.trashed, subject).Utf8();
  return out;
}

OutcomeMessage NoLines(const OutcomeSubject& subject) {
  if (subject.input_shown.Empty()) {
    return Failure(MessageText(messages::StandardInputEmpty()));
  }
  return Failure(Filled(messages::FileEmpty(kName), {&subject.input_shown}));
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
      OutcomeMessage out = Failure(MessageText(messages::NulByteReason()));
      out.place = OutcomeMessage::Place::kOffset;
      out.offset = outcome.offset;
      return out;
    }
    case Kind::kNotCp1251:
      return AtLine(
          Failure(outcome.code_point == 0
                      ? MessageText(messages::NotUtf8())
                      : MessageText(messages::NotInCp1251(CodePointText(outcome.code_point)))),
          outcome, true);
    default:
      return AtLine(Failure(MessageText(messages::MixedText(
                        outcome.retry == CommandOutcome::Retry::kUtf8 ? "--encoding utf-8"
                                                                      : "--encoding cp1251"))),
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
      return WithLongLines(AtLine(Failure(MessageText(messages::LineTooLong())), outcome, false),
                           outcome);
    case Kind::kCipherLineTooLong:
      return AtLine(Failure(MessageText(messages::CipherLineTooLong())), outcome, false);
    case Kind::kNulByte:
    case Kind::kNotCp1251:
    case Kind::kMixedText:
      if (!box) return CommandLineFailure(outcome);
      // The window and the page recognise the encoding over the whole file before the first
      // line and can read it again, so only the NUL byte reaches them; were either of the
      // others to, the file would be as unfit as one with a NUL byte.
      return Failure(Filled(messages::NulByte(kName, outcome.offset), {&subject.input_shown}));
  }
  return Failure(MessageText(messages::ErrorCaption()));
}

OutcomeMessage PresentFailure(const platform::Error& error, Audience audience) {
  MessageText message = error.Message();
  // No trash could take the old text: the command line's option that replaces it anyway.
  if (audience == Audience::kCommandLine && error.GetKind() == platform::Error::Kind::kNoTrash) {
    message += "; use --no-trash to replace it anyway";
  }
  MessageText text = MessageText::OfForms(platform::StandardErrorText(message.Box()),
                                          platform::StandardErrorText(message.Utf8()));
  // The window shows "Stream write error" alone; the command line adds the system's reason.
  if (audience == Audience::kCommandLine && !error.Detail().Empty()) {
    text += MessageText(" ") + error.Detail();
  }
  return {.text = std::move(text), .icon = MessageIcon::kError, .failed = true};
}

}  // namespace linecipher
