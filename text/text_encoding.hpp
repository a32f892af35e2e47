#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linecipher {

/// How the plaintext is written in its file.
enum class TextEncoding {
  /// The encrypt command recognises code page 1251, UTF-8 and UTF-16 (TextRecognizer); the
  /// decrypt command writes the system's text (see CommandSettings::utf8_output).
  kAuto,
  kCp1251,  ///< code page 1251 bytes exactly, as the cipher takes them: nothing is converted
  kUtf8,    ///< UTF-8, strictly converted to code page 1251, and every decrypted line to UTF-8
};

/// A place in a text: the line's index from 0 and the character's column from 1.
struct TextPlace {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  char32_t code_point = 0;  ///< the character there, or 0 for bytes that are no character
  friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

/// How the bytes of a plaintext file reach the cipher, which takes code page 1251.
struct TextPlan {
  enum class Source {
    kUndecided,  ///< nothing but ASCII so far, which every encoding here reads the same way
    kCp1251,     ///< code page 1251, or anything that is not UTF-8 or UTF-16: bytes as they are
    kUtf8,       ///< UTF-8, with or without a byte-order mark
    kUtf16Le,    ///< UTF-16 with its byte-order mark
    kUtf16Be,
  };
  Source source = Source::kUndecided;
  /// UTF-8 and UTF-16 only: the text holds characters that code page 1251 lacks, so it reaches
  /// the cipher as UTF-8 bytes, byte for byte; otherwise it is converted to code page 1251.
  bool keeps_utf8 = false;
  friend bool operator==(const TextPlan&, const TextPlan&) = default;
};

/// Recognises the encoding of a plaintext file, fed a block at a time from its first byte, and
/// gives its text as the cipher takes it. A byte-order mark (UTF-8, UTF-16 LE or BE) decides at
/// once and is dropped; otherwise the first block with a byte beyond ASCII decides: valid UTF-8
/// with a multi-byte sequence is UTF-8, anything else code page 1251. UTF-8 and UTF-16 text is
/// converted to code page 1251 when the deciding block's characters all exist there, and kept
/// as UTF-8 bytes when not. A later byte can contradict that decision (invalid UTF-8, a
/// character that the code page lacks): then the text must be read again from the first byte
/// with the new Plan(), as nothing given so far may be used. A NUL character ends the text.
class TextRecognizer {
 public:
  /// Recognises the text; with a decided plan, reads by it from the first byte (a byte-order
  /// mark of that encoding is still dropped).
  explicit TextRecognizer(TextPlan plan = {});

  TextRecognizer(const TextRecognizer&) = delete;
  TextRecognizer& operator=(const TextRecognizer&) = delete;

  /// The text of `block` for the line splitter; valid until the second next call of Feed or
  /// Finish, so that its lines can be worked on while the next block is split. Bytes of a
  /// character that the block cuts are held back for the next one.
  std::string_view Feed(std::string_view block);
  /// The end of the data: the text of the bytes still held back, valid as Feed's is.
  std::string_view Finish();

  TextPlan Plan() const { return plan_; }
  /// Whether a byte contradicts the plan by which earlier blocks were given; Feed and Finish
  /// give nothing more then.
  bool Contradicted() const { return contradicted_; }
  /// Whether a later byte can still contradict the plan and change how the text given so far
  /// reads: the text is UTF-8 or UTF-16 and has not ended. Code page 1251 takes every byte, and
  /// text still undecided is ASCII, which reads alike in every plan.
  bool CanChangePlan() const {
    const bool unicode =
        plan_.source != TextPlan::Source::kUndecided && plan_.source != TextPlan::Source::kCp1251;
    return unicode && !contradicted_ && !ended_;
  }
  /// Where the contradicting byte or character stands.
  const TextPlace& ContradictionPlace() const { return contradiction_; }
  /// The first character that code page 1251 lacks, in a text that keeps its UTF-8.
  const std::optional<TextPlace>& FirstForeign() const { return first_foreign_; }
  /// Where the NUL that ended the text stands, from the file's first byte, when the recognizer
  /// has seen it (the splitter's count holds where the bytes pass unchanged).
  const std::optional<std::uint64_t>& NulOffset() const { return nul_offset_; }

 private:
  // Counts lines and columns as the line splitter ends lines.
  struct Tracker {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    bool after_cr = false;
    void Take(char32_t c) {
      if (c == '\r') {
        ++line;
        column = 0;
        after_cr = true;
        return;
      }
      if (c == '\n') {
        if (!after_cr) {
          ++line;
          column = 0;
        }
        after_cr = false;
        return;
      }
      after_cr = false;
      ++column;
    }
  };

  std::string_view Take(std::string_view data, std::uint64_t offset, bool at_end);
  std::string_view TakeUndecided(std::string_view data, std::size_t from, std::uint64_t offset,
                                 bool at_end);
  // Converts data[from, end) by the plan, trying the next plan until one holds for all of it.
  // True where that is code page 1251, which takes the bytes as they are: the caller gives them
  // from the data itself, and the output keeps only what it held before.
  bool Decide(std::string_view data, std::size_t from, std::uint64_t offset, bool at_end);
  void Convert(std::string_view data, std::size_t from, std::uint64_t offset, bool at_end);
  void ConvertUtf8(std::string_view data, std::size_t from, std::uint64_t offset, bool at_end);
  void ConvertUtf16(std::string_view data, std::size_t from, std::uint64_t offset, bool at_end);
  // Gives `cp` to the output; false when the plan does not hold for it.
  bool Put(char32_t cp, std::string_view utf8);
  void Contradict(TextPlan plan, TextPlace place);

  TextPlan plan_;
  bool at_start_;
  bool contradicted_ = false;
  bool ended_ = false;
  Tracker tracker_;
  TextPlace contradiction_;
  std::optional<TextPlace> first_foreign_;
  std::optional<std::uint64_t> nul_offset_;
  std::uint64_t fed_ = 0;  // bytes fed so far
  // Moves on to the other pair of buffers, leaving what the last call gave untouched.
  void Turn();

  std::string pending_;  // bytes held back: a cut character, or the start of the file
  // Two of each, used in turn: the held-back bytes followed by a block, and the text given.
  std::string joined_buffers_[2];
  std::string out_buffers_[2];
  int turn_ = 0;
  std::string* joined_ = &joined_buffers_[0];
  std::string* out_ = &out_buffers_[0];
};

/// Where the first bytes of `text` that are not well-formed UTF-8 begin, or npos; `multi_byte`
/// tells whether a multi-byte sequence came before.
std::size_t FirstNonUtf8(std::string_view text, bool& multi_byte);

/// Decides how decrypted text is written where the system's text is UTF-8: as it is when it is
/// already UTF-8 with a multi-byte sequence (text that was encrypted byte for byte), converted
/// from code page 1251 otherwise. The first text with a byte beyond ASCII decides.
class DecryptedTextJudge {
 public:
  enum class Choice { kUndecided, kAsItIs, kConvert };
  explicit DecryptedTextJudge(Choice choice = Choice::kUndecided) : choice_(choice) {}

  /// Looks at the next decrypted text. Gives false, with `bad_at` the index in `text` of the
  /// first bytes that are not UTF-8, when they contradict the choice to write the text as it
  /// is; the choice is then kConvert, and the text must be made again from the start.
  bool Look(std::string_view text, std::size_t& bad_at);
  Choice choice() const { return choice_; }

 private:
  Choice choice_;
};

}  // namespace linecipher
