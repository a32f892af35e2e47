#pragma once

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace linecipher::platform {

/// The operating system's side of loading and saving a text file.
class FileAccess {
 public:
  virtual ~FileAccess() = default;

  /// All bytes of the file `name`, read while other processes may read but not write it.
  /// Throws Error "Cannot open file "<full path>". <system text>" when it cannot be read.
  virtual std::string ReadAll(const std::string& name) = 0;

  /// Makes `data` the whole content of the file `name`, which no other process may hold open
  /// meanwhile. The old content stays until the new one is complete on disk, so a failure never
  /// leaves a half-written file. Throws Error "Cannot create file "<full path>". <system text>"
  /// when the file cannot be created or written there, and Error "Stream write error" when
  /// writing the data fails.
  virtual void Replace(const std::string& name, std::string_view data) = 0;
};

/// The file access of this operating system.
FileAccess& SystemFiles();

/// The system's description of an error, without trailing spaces, control characters and
/// periods.
std::string CleanSystemText(std::string text);

/// "Cannot open file "<full_path>". <reason>".
Error OpenError(const std::string& full_path, const std::string& reason);

/// "Cannot create file "<full_path>". <reason>".
Error CreateError(const std::string& full_path, const std::string& reason);

/// "Stream write error".
Error WriteError();

}  // namespace linecipher::platform
