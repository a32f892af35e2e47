#include "platform/system/console.hpp"

#include "platform/system/file_access.hpp"

#include <windows.h>

#include <string>
#include <utility>

namespace linecipher::platform {

void UseUtf8Console() { ::SetConsoleOutputCP(CP_UTF8); }

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::string ChangeFolder(const std::string& folder) {
  if (::SetCurrentDirectoryA(folder.c_str())) return {};
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8;
  if (length) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                            nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(bytes));
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes, nullptr,
                          nullptr);
    ::LocalFree(text);
  }
  utf8 = CleanSystemText(std::move(utf8));
  return utf8.empty() ? "Error " + std::to_string(code) : utf8;
}

}  // namespace linecipher::platform
