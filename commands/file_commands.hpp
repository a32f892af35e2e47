#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/alphabet_table.hpp"
#include "commands/line_list.hpp"
#include "platform/system/file_access.hpp"
#include "text/text_encoding.hpp"

namespace linecipher {

/// What the window needs of a command beyond what every host gets: it shows every line the
/// command produces, and its progress bar counts lines. With a view, the command counts the
/// input's lines before it works on the first, sets the maximum to the count less one, and sets
/// the position to each line's index, in order, before that line is worked on; and a failure to
/// create or write the output is raised only once every line has been worked on, so that the
/// user sees them all.
class ResultView {
 public:
  virtual ~ResultView() = default;
  /// The list that receives every line a command produces, in order.
  virtual LineList& Results() = 0;
  virtual void SetProgressMax(std::int32_t max) = 0;
  virtual void SetProgressPosition(std::int32_t position) = 0;
};

/// What the two file commands need of the program that runs them: the window, which offers a
/// result view, or the command line and the page, which keep nothing and count bytes.
class CommandHost {
 public:
  virtual ~CommandHost() = default;

  /// The complete alphabet table.
  virtual const AlphabetTable& Table() const = 0;
  virtual platform::FileAccess& Files() = 0;

  /// The view that shows every line and counts lines; none when null.
  virtual ResultView* View() { return nullptr; }
  /// Without a view: the number of input bytes read so far, and the size of the input (0
  /// where it has none, as a pipe).
  virtual void InputRead(std::uint64_t /*bytes*/, std::uint64_t /*size*/) {}
};

/// How a file command ended, when the platform raised no failure.
struct CommandOutcome {
  enum class Kind {
    kDone,               ///< the output holds one line for every input line
    kNoLines,            ///< the input has no lines; the output is untouched
    kLineTooLong,        ///< `line` is longer than 150 characters; the output file is untouched
    kNulByte,            ///< the input holds a NUL byte at `offset`; the output file is untouched
    kNotCp1251,          ///< strict UTF-8 input: `line` holds at `column` a character that code
                         ///< page 1251 lacks (`code_point`), or bytes that are not UTF-8
                         ///< (`code_point` 0)
    kMixedText,          ///< the text changes its encoding at `line` and `column`, after output
                         ///< was written that cannot be taken back and from an input that cannot
                         ///< be read again; `retry` is the encoding that reads it whole
    kCipherLineTooLong,  ///< decryption: `line` is longer than kMaxCipherLineBytes, far longer
                         ///< than any cipher line; the output file is untouched
  };
  Kind kind = Kind::kDone;
  std::uint64_t line = 0;    ///< the index of the line that `column` and `code_point` are about
  std::uint64_t offset = 0;  ///< where the NUL byte stands, from the file's first byte
  std::uint64_t column = 0;  ///< the character's place in the line, from 1
  char32_t code_point = 0;
  /// kDone: the plaintext was UTF-8 or UTF-16 with characters that code page 1251 lacks, the
  /// first at `line`, `column` (`code_point`), so it was encrypted byte for byte as UTF-8.
  bool kept_utf8 = false;
  enum class Retry { kNone, kCp1251, kUtf8 } retry = Retry::kNone;
  /// An over-long line: its index and its length in characters.
  struct LongLine {
    std::uint64_t line = 0;
    std::uint64_t characters = 0;
    /// The line is longer than the command gathers (kMaxCipherLineBytes bytes): `characters`
    /// counts its first part only.
    bool cut = false;
    friend bool operator==(const LongLine&, const LongLine&) = default;
  };
  /// kLineTooLong under CommandSettings::name_every_long_line: the first kNamedLongLines
  /// over-long lines of the input, in order, and how many more there are.
  std::vector<LongLine> long_lines{};
  std::uint64_t more_long_lines = 0;
  /// kLineTooLong in a text that is encrypted byte for byte as UTF-8: its first character that
  /// code page 1251 lacks, which made it so.
  std::optional<TextPlace> first_foreign{};
  /// kDone under CommandSettings::keep_newer_in_trash: the file replaced was newer than the
  /// input and held other text, and went to the system's trash; here is its copy there (empty
  /// where the trash gives it no path of its own, as the Recycle Bin).
  std::optional<std::string> trashed{};
  friend bool operator==(const CommandOutcome&, const CommandOutcome&) = default;
};

/// The over-long lines that an outcome names at most.
inline constexpr std::size_t kNamedLongLines = 10;

/// The longest line that the decrypt command takes, in bytes: a cipher line holds at most
/// 2 * 150 + 4 characters, so a longer line is no cipher line, and gathering it could take
/// any amount of memory.
inline constexpr std::size_t kMaxCipherLineBytes = std::size_t{1} << 20;

/// The plaintext file, read by the encrypt command and written by the decrypt command.
inline constexpr const char* kPlainFileName = "1.txt";
/// The ciphertext file, written by the encrypt command and read by the decrypt command.
inline constexpr const char* kCipherFileName = "2.txt";

/// Whether the system's text is UTF-8: everywhere but on Windows, where it is code page 1251.
#ifdef _WIN32
inline constexpr bool kSystemTextIsUtf8 = false;
#else
inline constexpr bool kSystemTextIsUtf8 = true;
#endif

/// How the lines of decrypted text end; the cipher file's lines always end with CR LF.
enum class LineEnd { kCrLf, kLf };

/// The line end of the system's text for decrypted text written as `encoding` (`utf8_output`
/// under kAuto): LF where it is UTF-8 outside Windows; CR LF on Windows and for code page 1251
/// bytes.
constexpr LineEnd SystemLineEnd(TextEncoding encoding, bool utf8_output) {
  const bool utf8 =
      encoding == TextEncoding::kUtf8 || (encoding == TextEncoding::kAuto && utf8_output);
  return kSystemTextIsUtf8 && utf8 ? LineEnd::kLf : LineEnd::kCrLf;
}

/// What a command reads and writes, and how it shares the work.
struct CommandSettings {
  std::string input;
  std::string output;
  /// The bytes read with one call; the input is worked on a block at a time.
  std::size_t block_size = std::size_t{2} << 20;
  /// The threads that work on lines, the calling one included; 0 for one per core (at most 4).
  unsigned line_threads = 0;
  /// The plaintext's encoding: the encrypt command's input, the decrypt command's output. A
  /// byte-order mark is dropped; the 150-character limit counts the characters that reach the
  /// cipher.
  TextEncoding plain_encoding = TextEncoding::kAuto;
  /// Whether the decrypt command writes UTF-8 under kAuto: text converted from code page 1251,
  /// except where the decrypted text is already UTF-8 with a multi-byte sequence (text that
  /// was encrypted byte for byte), which is written as it is. Otherwise code page 1251 bytes.
  bool utf8_output = kSystemTextIsUtf8;
  /// Whether the encrypt command, on a line longer than 150 characters, reads on to name every
  /// over-long line in its outcome (the command line) rather than stopping at once (the window
  /// and the page). It writes nothing more either way.
  bool name_every_long_line = false;
  /// How the decrypt command ends the plaintext's lines (the window's: SystemSettings).
  LineEnd plain_line_end = LineEnd::kCrLf;
  /// Whether an output file that is newer than the input, and whose text would be lost (the
  /// decrypt command: other bytes than the new ones; the encrypt command: cipher text of
  /// another text), goes to the system's trash as it is replaced. A re-run that writes the
  /// same text, and an output older than the input, are replaced as they are.
  bool keep_newer_in_trash = true;
};

/// What a command without settings reads and writes, as the window runs it: 1.txt and 2.txt,
/// and decrypted text as the system's text, its line ends included (SystemLineEnd).
CommandSettings SystemSettings(bool encrypt);

/// The encrypt command: every line of the input (1.txt) becomes one cipher line of the output
/// (2.txt). It reads the input a block at a time and writes the output as the lines are done;
/// the output appears whole when the last line is written, or not at all. A line of more than
/// 150 characters, a NUL byte and an input without lines stop it with the output file
/// untouched; an output that is a stream (standard output, a pipe) keeps what was written to it
/// before the stop.
/// Where a later byte contradicts the encoding recognised, the input is read again from its
/// first byte and the unfinished output thrown away.
/// Failures of the platform are thrown as platform::Error; where the host keeps the results, a
/// failure to create or write the output is thrown only once every line has been worked on.
CommandOutcome EncryptFile(CommandHost& host);
CommandOutcome EncryptFile(CommandHost& host, const CommandSettings& settings);

/// The decrypt command: every line of the input (2.txt) becomes one plaintext line of the
/// output (1.txt), as the encrypt command does it. A line longer than kMaxCipherLineBytes
/// stops it with the output untouched.
CommandOutcome DecryptFile(CommandHost& host);
CommandOutcome DecryptFile(CommandHost& host, const CommandSettings& settings);

/// The encrypt (`encrypt`) or decrypt command run a step at a time by a host without a view
/// whose reads and writes must each be made ready before the command calls them (the page: the
/// browser reads and writes only while no command runs): each step reads the input once (one
/// Read call) and works on what that gave, and the host prepares the next read, and takes the
/// writes, between the steps.
class SteppedCommand {
 public:
  SteppedCommand(CommandHost& host, const CommandSettings& settings, bool encrypt);
  SteppedCommand(const SteppedCommand&) = delete;
  SteppedCommand& operator=(const SteppedCommand&) = delete;
  ~SteppedCommand();

  /// The next step; the command's outcome once it has ended, as EncryptFile and DecryptFile
  /// give it. Failures of the platform are thrown as platform::Error, and end the command.
  std::optional<CommandOutcome> Step();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace linecipher
