#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_vocabulary.hpp"
#include "platform/system/error.hpp"
#include "platform/system/message_icon.hpp"

namespace linecipher {

/// Who is told how a command ended: a message box (the window and the page, with the window's
/// exact texts), or the command line, which names its files and the places in them.
enum class Audience { kBox, kCommandLine };

/// What the presenter needs to know of a run besides its outcome.
struct OutcomeSubject {
  bool encrypted = true;
  /// The input's and the output's names as the messages show them: MessageText::Name of the
  /// name as it came in (the file system's bytes, code page 1251 on Windows), or the window's
  /// full path of it once a file was opened. For the command line empty where the file is a
  /// standard stream.
  platform::MessageText input_shown{};
  platform::MessageText output_shown{};
  Audience audience = Audience::kBox;
};

/// How a command ended, as it is told.
struct OutcomeMessage {
  /// The text: code page 1251 for a box, and UTF-8 for the command line and the page.
  platform::MessageText text{};
  /// The box's caption (code page 1251); empty for the program's own title, which the standard
  /// error box of a failure that the platform raised bears.
  std::string_view caption{};
  platform::MessageIcon icon = platform::MessageIcon::kInformation;
  bool failed = false;
  /// What the text is about, for the command line, which puts "FILE:LINE:COLUMN: ",
  /// "FILE:LINE: " or "FILE: offset N: " in front.
  enum class Place { kNone, kLine, kLineColumn, kOffset } place = Place::kNone;
  std::uint64_t line = 0;  ///< from 1
  std::uint64_t column = 0;
  std::uint64_t offset = 0;
  /// The command line's warning (UTF-8) at `line` and `column` that came before a done text: the
  /// input was encrypted byte for byte for a character that code page 1251 lacks.
  std::string kept_utf8_warning{};
  /// A done command whose output replaced a newer one with other text: where the old one went
  /// in the system's trash, as CommandOutcome::trashed says (empty for the Recycle Bin, which
  /// gives it no path of its own); none where nothing went there.
  std::optional<std::string> trashed{};
  /// The command line's note on it (UTF-8), beside the done text: "the old 1.txt, newer than
  /// 2.txt and different, is in the trash: <path>". A box says nothing of it yet.
  std::string trash_note{};
  /// The command line's further lines (UTF-8) after the text, each about `line` (from 1; 0 for
  /// none) and `column` (0 for none): every over-long line named with its length, how many
  /// more there are, and the character that made the text byte for byte.
  struct Detail {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string utf8{};
    friend bool operator==(const Detail&, const Detail&) = default;
  };
  std::vector<Detail> details{};
};

/// The one presenter of a command's outcome: its text, caption and icon, for a box or the
/// command line.
OutcomeMessage PresentOutcome(const CommandOutcome& outcome, const OutcomeSubject& subject);

/// The one presenter of a failure that the platform raised while a command ran: the standard
/// error box's text (a full stop after a last byte that sorts after it, as StandardErrorText
/// gives it) with the error icon, and the program's title for its caption; for the command
/// line the system's reason follows the message, after a space.
OutcomeMessage PresentFailure(const platform::Error& error, Audience audience);

/// A code point as "U+1F600".
std::string CodePointText(char32_t code_point);

}  // namespace linecipher
