#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace linecipher::platform {

/// A failure raised by the platform while a command runs. Its message is code-page-1251 text;
/// the application object shows it in the standard error box.
class Error : public std::runtime_error {
 public:
  /// What a failure left behind.
  enum class Kind {
    kFailed,  ///< nothing was done: an output keeps its old content
    /// The output has its complete new content, but a step after it took the output's place
    /// failed (closing it, flushing the folder to disk): the save happened, yet a crash of the
    /// system may still lose it. Redoing or undoing the save would be wrong.
    kReplacedUnflushed,
  };

  using std::runtime_error::runtime_error;
  /// An error whose message the window shows as it is, and whose `detail` (the system's
  /// reason) the command line prints beneath it.
  Error(const std::string& message, std::string detail)
      : std::runtime_error(message), detail_(std::move(detail)) {}
  Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  const std::string& Detail() const { return detail_; }
  Kind GetKind() const { return kind_; }

 private:
  std::string detail_;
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
