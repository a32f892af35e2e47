#include "cli/outcome_text.hpp"

#include "cli/cli_host.hpp"
#include "cli/status.hpp"
#include "commands/outcome_message.hpp"
#include "platform/system/error.hpp"
#include "text/file_name.hpp"

namespace linecipher::cli {

namespace {

// The input's name in a location such as "notes.txt:2:", UTF-8.
std::string InputShown(const std::string& name) {
  return name == kStandardStream ? std::string("standard input") : NameInUtf8(name);
}

// A name as the presenter shows it: none for a standard stream, which it names itself.
platform::MessageText SubjectName(const std::string& name) {
  return name == kStandardStream ? platform::MessageText() : platform::MessageText::Name(name);
}

// "notes.txt:2:7: ", "notes.txt:2: " or "notes.txt: " for a place in the input.
std::string Location(const std::string& input, std::uint64_t line, std::uint64_t column) {
  std::string at = input + ':';
  if (line > 0) at += std::to_string(line) + ':';
  if (column > 0) at += std::to_string(column) + ':';
  return at + ' ';
}

// Where the message is about, in front of it.
std::string PlaceOf(const OutcomeMessage& message, const std::string& input) {
  using Place = OutcomeMessage::Place;
  switch (message.place) {
    case Place::kNone:
      return {};
    case Place::kLine:
      return Location(input, message.line, 0);
    case Place::kLineColumn:
      return Location(input, message.line, message.column);
    case Place::kOffset:
      return input + ": offset " + std::to_string(message.offset) + ": ";
  }
  return {};
}

}  // namespace

OutcomeText TextOfOutcome(const CommandOutcome& outcome, const OutcomeNames& names) {
  const OutcomeMessage message = PresentOutcome(outcome, {.encrypted = names.encrypts,
                                                          .input_shown = SubjectName(names.input),
                                                          .output_shown = SubjectName(names.output),
                                                          .audience = Audience::kCommandLine});
  const std::string input = InputShown(names.input);
  if (!message.failed) {
    OutcomeText text{.failed = false,
                     .error = {},
                     .trash_note = message.trash_note,
                     .done = message.text.Utf8()};
    if (!message.kept_utf8_warning.empty()) {
      text.error = Location(input, message.line, message.column) + message.kept_utf8_warning;
    }
    return text;
  }
  OutcomeText text{.failed = true,
                   .error = PlaceOf(message, input) + message.text.Utf8(),
                   .trash_note = {},
                   .done = {}};
  // Each further line is a message of its own, about its own place.
  for (const OutcomeMessage::Detail& detail : message.details) {
    text.error += '\n';
    text.error += kProgram;
    text.error += Location(input, detail.line, detail.column) + detail.utf8;
  }
  return text;
}

}  // namespace linecipher::cli
