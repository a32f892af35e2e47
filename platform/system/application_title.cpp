/*
 * Derives a window title from the program's path, lowering the case of code page 1251 letters byte
 * by byte.
 */
#include "platform/system/application_title.hpp"

namespace linecipher::platform {

namespace {

// Lower case in code page 1251: Latin, Cyrillic, and Ё.
char ToLower(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return static_cast<char>(c + 0x20);
  if (c == 0xA8) return static_cast<char>(0xB8);
  return ch;
}

}  // namespace

std::string TitleFromProgramPath(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  // Starts at 1, so the first letter keeps its case. For example, "/opt/x/MYTOOL.BIN" becomes
  // "MYTOOL" and then "Mytool".
  for (std::size_t i = 1; i < title.size(); ++i) title[i] = ToLower(title[i]);
  return title;
}

}  // namespace linecipher::platform
