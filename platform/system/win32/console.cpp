#include "platform/system/console.hpp"

#include "platform/system/file_access.hpp"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace linecipher::platform {

namespace {
bool g_closed[3];
}  // namespace

// A process started without a standard handle has none to be taken by a file opened later,
// as descriptors are taken on POSIX systems; it is only noted, so that - is refused there.
void MakeStandardStreamsValid() {
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int stream = 0; stream < 3; ++stream) {
    const HANDLE handle = ::GetStdHandle(which[stream]);
    g_closed[stream] = handle == nullptr || handle == INVALID_HANDLE_VALUE;
  }
}

bool StandardStreamWasClosed(int stream) { return stream >= 0 && stream < 3 && g_closed[stream]; }

namespace {
UINT g_code_page = 0;  // the console's output code page before the program changed it

void RestoreCodePage() {
  if (g_code_page != 0) ::SetConsoleOutputCP(g_code_page);
}

// Ctrl+C and the like end the program without the exit handlers: the console gets its code
// page back here, and the default handling follows.
BOOL WINAPI RestoreOnControl(DWORD) {
  RestoreCodePage();
  return FALSE;
}
}  // namespace

// The console is shared with the shell that started the program: its code page is put back
// when the program ends.
void UseUtf8Console() {
  const UINT previous = ::GetConsoleOutputCP();
  if (previous == 0 || previous == CP_UTF8 || !::SetConsoleOutputCP(CP_UTF8)) return;
  if (g_code_page == 0) {
    g_code_page = previous;
    std::atexit(RestoreCodePage);
    ::SetConsoleCtrlHandler(RestoreOnControl, TRUE);
  }
}

void RestoreConsole() { RestoreCodePage(); }

bool WriteMessage(int stream, std::string_view utf8) {
  const HANDLE handle = ::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    // A console: the whole message as UTF-16, whatever the console's code page.
    std::wstring wide;
    if (!utf8.empty()) {
      const int length =
          ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
      wide.resize(static_cast<std::size_t>(length));
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
    }
    const wchar_t* data = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD written = 0;
      if (!::WriteConsoleW(handle, data, left, &written, nullptr) || written == 0) return false;
      data += written;
      left -= written;
    }
    return true;
  }
  // A file or a pipe: the bytes as they are.
  while (!utf8.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    utf8.remove_prefix(written);
  }
  return true;
}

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
