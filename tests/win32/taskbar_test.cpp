// The window's place in the Windows taskbar and in Alt+Tab, on the real Win32 backend: while
// the main window shows, the program has one window that the taskbar and Alt+Tab list (visible,
// owned by no other, not a tool window) with the application title and the icon, and it owns
// the main window, which stays a tool window with its own caption. And files dropped on the
// window (as Explorer drops them) reach the form with the button they were dropped on.
#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/toolkit/toolkit.hpp"
#include "win32/backend_check.hpp"

namespace {

using linecipher::testing_support::Check;
using linecipher::testing_support::failures;
using linecipher::testing_support::TextOf;

// The windows of this process that the taskbar shows: visible top-level windows that are not
// tool windows and have no owner, or that ask for a button.
BOOL CALLBACK Collect(HWND window, LPARAM found) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window)) return TRUE;
  const LONG_PTR ex_style = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  const bool listed = (ex_style & WS_EX_APPWINDOW) ||
                      (!(ex_style & WS_EX_TOOLWINDOW) && !::GetWindow(window, GW_OWNER));
  if (listed) reinterpret_cast<std::wstring*>(found)->append(TextOf(window) + L"|");
  return TRUE;
}

std::string dropped_path;
const linecipher::platform::Component* dropped_onto = nullptr;
int drops = 0;

// Drops `path` at `at` (client coordinates) on `window`, as Explorer does.
void Drop(HWND window, const char* path, POINT at) {
  const std::size_t length = std::strlen(path);
  HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + length + 2);
  auto* files = static_cast<DROPFILES*>(::GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->pt = at;
  files->fNC = FALSE;
  files->fWide = FALSE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path, length);
  ::GlobalUnlock(memory);
  ::SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

}  // namespace

int main(int argc, char** argv) {
  auto application = linecipher::platform::CreateApplication(argc, argv);
  application->Initialize();
  linecipher::platform::FormLayout layout;
  layout.class_name = "TForm1";
  layout.caption =
      "\xFA\xF5"
      "0\xCA\xFF"
      "5";  // the main window's caption, code page 1251
  layout.client_width = 520;
  layout.client_height = 54;
  layout.font_family = "MS Sans Serif";
  linecipher::platform::Form& form = application->CreateForm(layout);
  linecipher::platform::ComponentLayout button_layout{"BPlim", {4, 4, 85, 25}, "x", 1, true};
  static const linecipher::platform::Component* button = &form.CreateButton(button_layout);
  form.SetOnFileDrop([](const std::string& path, const linecipher::platform::Component* onto) {
    dropped_path = path;
    dropped_onto = onto;
    ++drops;
  });

  static linecipher::platform::Application* running = application.get();
  ::SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    std::wstring listed;
    ::EnumWindows(&Collect, reinterpret_cast<LPARAM>(&listed));
    std::printf("listed: %ls\n", listed.c_str());
    Check("one window in the taskbar, titled with the application title",
          listed == L"taskbar_test|");
    HWND main = ::FindWindowW(L"TForm1", nullptr);
    Check("the main window shows", main && ::IsWindowVisible(main));
    Check("the main window keeps its caption", TextOf(main) ==
                                                   L"\x44A\x445"
                                                   L"0\x41A\x44F"
                                                   L"5");
    Check("the main window stays a tool window",
          (::GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0);
    HWND owner = ::GetWindow(main, GW_OWNER);
    std::printf("owner: %p %ls\n", static_cast<void*>(owner), owner ? TextOf(owner).c_str() : L"");
    Check("the taskbar window owns the main window", owner && TextOf(owner) == L"taskbar_test");
    Check("the taskbar window has the icon", owner && ::GetClassLongPtrW(owner, GCLP_HICON) != 0 &&
                                                 ::GetClassLongPtrW(owner, GCLP_HICONSM) != 0);
    RECT place{};
    ::GetWindowRect(owner, &place);
    Check("the taskbar window itself takes no room on screen",
          place.right == place.left && place.bottom == place.top);
    // Alt+Tab or a click on the button activates it: the main window takes the activation.
    ::SetActiveWindow(owner);
    Check("activating it activates the main window", ::GetActiveWindow() == main);
    Drop(main, "C:\\texts\\notes.txt", POINT{40, 15});
    Check("a file dropped on a button reaches the form with the button",
          drops == 1 && dropped_path == "C:\\texts\\notes.txt" && dropped_onto == button);
    Drop(main, "C:\\texts\\other.txt", POINT{300, 40});
    Check("dropped elsewhere, with no component",
          drops == 2 && dropped_path == "C:\\texts\\other.txt" && dropped_onto == nullptr);
    running->Terminate();
  });
  const int code = application->Run();
  Check("the program ends normally", code == 0);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
