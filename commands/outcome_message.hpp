#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_vocabulary.hpp"
#include "platform/system/message_icon.hpp"

namespace linecipher {

/// Who is told how a command ended: a message box (the window and the page, with the window's
/// exact texts), or the command line, which names its files and the places in them.
enum class Audience { kBox, kCommandLine };

/// What the presenter needs to know of a run besides its outcome.
struct OutcomeSubject {
  bool encrypted = true;
  /// The input's and the output's names, in the form they came in (the file system's bytes,
  /// code page 1251 on Windows), shown as text/file_name.hpp says; for the command line empty
  /// where the file is a standard stream.
  std::string_view input_name{};
  std::string_view output_name{};
  Audience audience = Audience::kBox;
};

/// How a command ended, as it is told.
struct OutcomeMessage {
  /// The text in code page 1251 (for a box), and the same as UTF-8 with the file names
  /// exactly as they came in (for the command line and the page): NameIn1251, NameInUtf8.
  std::string text{};
  std::string utf8{};
  std::string_view caption{};  ///< the box's caption (code page 1251)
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

/// A code point as "U+1F600".
std::string CodePointText(char32_t code_point);

}  // namespace linecipher
