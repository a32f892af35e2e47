#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "text/cp1251.hpp"
#include "text/file_name.hpp"

namespace linecipher::platform {

/// A message in the two forms it is shown in: code page 1251 for a box (the window's), and
/// UTF-8 for the command line, with the names in it shown by each as NameIn1251 and NameInUtf8
/// give them, so that the command line shows any file name exactly.
class MessageText {
 public:
  MessageText() = default;
  /// The program's own text, in code page 1251 (ASCII, mostly).
  MessageText(std::string_view text) : box_(text), utf8_(cp1251::ToUtf8(text)) {}
  MessageText(const std::string& text) : MessageText(std::string_view(text)) {}
  MessageText(const char* text) : MessageText(std::string_view(text)) {}

  /// A name in the system's form (see text/file_name.hpp): a file's, a folder's, a user's.
  static MessageText Name(std::string_view name) {
    MessageText text;
    text.box_ = NameIn1251(name);
    text.utf8_ = NameInUtf8(name);
    return text;
  }

  /// The text given in its two forms.
  static MessageText OfForms(std::string box, std::string utf8) {
    MessageText text;
    text.box_ = std::move(box);
    text.utf8_ = std::move(utf8);
    return text;
  }

  const std::string& Box() const { return box_; }
  const std::string& Utf8() const { return utf8_; }
  bool Empty() const { return box_.empty() && utf8_.empty(); }

  MessageText& operator+=(const MessageText& more) {
    box_ += more.box_;
    utf8_ += more.utf8_;
    return *this;
  }
  friend MessageText operator+(MessageText text, const MessageText& more) {
    text += more;
    return text;
  }

 private:
  std::string box_;
  std::string utf8_;
};

/// A failure raised by the platform while a command runs. Its message is a MessageText: what()
/// gives its code-page-1251 form, which the application object shows in the standard error box;
/// Utf8() the command line's, with the file names in it exactly as they came.
class Error : public std::runtime_error {
 public:
  /// What a failure left behind.
  enum class Kind {
    kFailed,  ///< nothing was done: an output keeps its old content
    /// The output has its complete new content, but a step after it took the output's place
    /// failed (closing it, flushing the folder to disk): the save happened, yet a crash of the
    /// system may still lose it. Redoing or undoing the save would be wrong.
    kReplacedUnflushed,
    /// Nothing was done: the output holds other text that was to go to the trash before it is
    /// replaced, and no trash could take it. The caller may ask whether to replace it anyway.
    kNoTrash,
  };

  /// An error of the program's own words (code page 1251), or one whose message names files
  /// or users.
  explicit Error(const MessageText& message) : Error(Kind::kFailed, message) {}
  Error(Kind kind, const MessageText& message)
      : std::runtime_error(message.Box()), message_(message), kind_(kind) {}
  /// An error whose message the window shows as it is, and whose `detail` (the system's
  /// reason) the command line prints beneath it.
  Error(const MessageText& message, const MessageText& detail)
      : std::runtime_error(message.Box()), message_(message), detail_(detail) {}

  const MessageText& Message() const { return message_; }
  /// The message as UTF-8, with its names as they came.
  const std::string& Utf8() const { return message_.Utf8(); }
  /// The system's reason that the command line adds; empty for none.
  const MessageText& Detail() const { return detail_; }
  Kind GetKind() const { return kind_; }

 private:
  MessageText message_;
  MessageText detail_;
  Kind kind_ = Kind::kFailed;
};

/// The text of the standard error box for `message`: a full stop is appended when the last
/// byte sorts after the full stop.
inline std::string StandardErrorText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace linecipher::platform
