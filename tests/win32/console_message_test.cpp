// The Windows message writer: a console gets each message whole, as UTF-16, whatever its code
// page, so Russian text reads right; a file gets the UTF-8 bytes as they are.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/system/console.hpp"

namespace {

int failures = 0;

void Check(const char* what, bool ok) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

}  // namespace

int main() {
  // "Файл  1.txt  пуст! «ё»" in UTF-8: two- and three-byte sequences.
  const std::string message =
      "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB  1.txt  \xD0\xBF\xD1\x83\xD1\x81\xD1\x82! "
      "\xC2\xAB\xD1\x91\xC2\xBB \xE2\x80\x94";
  const std::wstring expected =
      L"\x424\x430\x439\x43B  1.txt  \x43F\x443\x441\x442! \xAB\x451\xBB \x2014";

  // The console that the test runs in (its runner gives it a terminal), else a new one.
  HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (!::GetConsoleMode(screen, &mode)) {
    ::AllocConsole();
    screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  Check("a console", ::GetConsoleMode(screen, &mode) != 0);
  ::SetConsoleOutputCP(437);  // a code page without Cyrillic: the text must not depend on it
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetStdHandle(STD_ERROR_HANDLE, screen);
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ::GetConsoleScreenBufferInfo(screen, &before);
  const bool written = linecipher::platform::WriteMessage(2, message);
  wchar_t shown[64] = {};
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(screen, shown, static_cast<DWORD>(expected.size()),
                                before.dwCursorPosition, &read);
  ::SetStdHandle(STD_ERROR_HANDLE, error);
  Check("the message is written", written);
  const std::wstring seen(shown, read);
  Check("the console shows the message's characters", seen == expected);

  wchar_t path[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, path);
  const std::wstring file = std::wstring(path) + L"linecipher-message-test.txt";
  HANDLE out = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY, nullptr);
  ::SetStdHandle(STD_ERROR_HANDLE, out);
  Check("the message is written to a file", linecipher::platform::WriteMessage(2, message));
  ::SetFilePointer(out, 0, nullptr, FILE_BEGIN);
  char bytes[64] = {};
  DWORD got = 0;
  ::ReadFile(out, bytes, sizeof bytes, &got, nullptr);
  ::CloseHandle(out);
  ::DeleteFileW(file.c_str());
  Check("a file gets the UTF-8 bytes as they are", std::string(bytes, got) == message);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
