#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace linecipher::platform {

/// A failure raised by the platform while a command runs. Its message is code-page-1251 text;
/// the application object shows it in the standard error box.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  /// An error whose message the window shows as it is, and whose `detail` (the system's
  /// reason) the command line prints beneath it.
  Error(const std::string& message, std::string detail)
      : std::runtime_error(message), detail_(std::move(detail)) {}

  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

/// The text of the standard error box for `message`: a full stop is appended when the last
/// byte sorts after the full stop.
inline std::string StandardErrorText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace linecipher::platform
