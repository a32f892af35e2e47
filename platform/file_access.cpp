/*
 * Builds the platform's file error messages, trimming the system's reason text first.
 */
#include "platform/file_access.hpp"

namespace linecipher::platform {

std::string CleanSystemText(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    // Trailing spaces, full stops and control bytes (below 0x20, or DEL) are dropped, so "Access
    // denied.\r\n" becomes "Access denied".
    if (last != ' ' && last != '.' && last >= 0x20 && last != 0x7F) break;
    text.pop_back();
  }
  return text;
}

Error OpenError(const std::string& full_path, const std::string& reason) {
  return Error("Cannot open file \"" + full_path + "\". " + CleanSystemText(reason));
}

Error CreateError(const std::string& full_path, const std::string& reason) {
  return Error("Cannot create file \"" + full_path + "\". " + CleanSystemText(reason));
}

Error WriteError() { return Error("Stream write error"); }

}  // namespace linecipher::platform
