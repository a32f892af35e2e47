#pragma once

#include <cstdint>
#include <string_view>

#include "app/line_list.hpp"
#include "cipher/alphabet_table.hpp"
#include "platform/file_access.hpp"
#include "platform/message_icon.hpp"

namespace linecipher {

/// What the two file commands need of the window that runs them.
class CommandHost {
 public:
  virtual ~CommandHost() = default;

  /// The list that holds the lines of the input file while a command runs.
  virtual LineList& InputList() = 0;
  /// The list that receives the lines a command produces.
  virtual LineList& ResultList() = 0;
  /// The complete alphabet table.
  virtual const AlphabetTable& Table() const = 0;
  virtual void SetProgressMax(std::int32_t max) = 0;
  virtual void SetProgressPosition(std::int32_t position) = 0;
  /// A modal box with an OK button only; returns when it is closed.
  virtual void ShowMessage(std::string_view text, std::string_view caption,
                           platform::MessageIcon icon) = 0;
  virtual platform::FileAccess& Files() = 0;
};

/// The plaintext file, read by the encrypt command and written by the decrypt command.
inline constexpr const char* kPlainFileName = "1.txt";
/// The ciphertext file, written by the encrypt command and read by the decrypt command.
inline constexpr const char* kCipherFileName = "2.txt";

/// The encrypt command: every line of 1.txt becomes one cipher line of 2.txt. A line of more
/// than 150 characters stops it with an error box before 2.txt is touched; so does an input
/// without lines. Failures of the platform are thrown as platform::Error.
void EncryptFile(CommandHost& host);

/// The decrypt command: every line of 2.txt becomes one plaintext line of 1.txt. An input
/// without lines stops it with an error box and leaves 1.txt alone.
void DecryptFile(CommandHost& host);

/// The texts of the commands' message boxes (code page 1251).
namespace messages {
std::string_view LineTooLong();
std::string_view EncryptDone();
std::string_view DecryptDone();
std::string_view PlainFileEmpty();
std::string_view CipherFileEmpty();
std::string_view ErrorCaption();
std::string_view InformationCaption();
}  // namespace messages

}  // namespace linecipher
