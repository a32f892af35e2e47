// The Win32 backend's question box, on the real backend: the system's box with the caption and
// the text as given, the question icon, Yes and No with No the default and the focus, owned by
// the main window once it shows (which it disables meanwhile), and the answers Yes and No.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "platform/toolkit/toolkit.hpp"
#include "win32/backend_check.hpp"

namespace {

using linecipher::testing_support::Check;
using linecipher::testing_support::failures;
using linecipher::testing_support::TextOf;

// What the open box showed.
struct SeenBox {
  std::wstring caption;
  bool text_shown = false;
  bool question_icon = false;
  bool yes_and_no_only = false;
  bool no_is_default = false;
  bool focus_on_no = false;
  HWND owner = nullptr;
  bool owner_enabled = true;
};

constexpr char kText[] = "\xC7\xE0\xEC\xE5\xED\xE8\xF2\xFC 1.txt?";  // code page 1251
constexpr wchar_t kWideText[] = L"\x417\x430\x43C\x435\x43D\x438\x442\x44C 1.txt?";
constexpr char kCaption[] = "\xC2\xEE\xEF\xF0\xEE\xF1";
constexpr wchar_t kWideCaption[] = L"\x412\x43E\x43F\x440\x43E\x441";

// What answers the next box, and what the last box showed.
std::function<void(HWND box)> answer;
SeenBox seen;

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

BOOL CALLBACK LookAtChild(HWND child, LPARAM /*unused*/) {
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
  if (TextOf(child) == kWideText && ::IsWindowVisible(child)) seen.text_shown = true;
  if ((style & SS_TYPEMASK) == SS_ICON && ::IsWindowVisible(child)) {
    const auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    seen.question_icon =
        icon && icon == ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_QUESTION));
  }
  return TRUE;
}

bool Shows(HWND box, int id) {
  HWND button = ::GetDlgItem(box, id);
  return button && ::IsWindowVisible(button);
}

// Every 20 ms: the open box, once, looked at and then answered.
void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD) {
  if (!answer) return;
  HWND box = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  seen = {};
  seen.caption = TextOf(box);
  ::EnumChildWindows(box, &LookAtChild, 0);
  seen.yes_and_no_only =
      Shows(box, IDYES) && Shows(box, IDNO) && !Shows(box, IDOK) && !Shows(box, IDCANCEL);
  // The default button is drawn as one: what Enter presses while no other button has the focus.
  const auto kind = [box](int id) {
    return static_cast<DWORD>(::GetWindowLongPtrW(::GetDlgItem(box, id), GWL_STYLE)) & BS_TYPEMASK;
  };
  seen.no_is_default = kind(IDNO) == BS_DEFPUSHBUTTON && kind(IDYES) == BS_PUSHBUTTON;
  seen.focus_on_no = ::GetFocus() == ::GetDlgItem(box, IDNO);
  seen.owner = ::GetWindow(box, GW_OWNER);
  seen.owner_enabled = seen.owner && ::IsWindowEnabled(seen.owner);
  const auto answering = std::move(answer);
  answer = nullptr;
  answering(box);
}

// Enter, as the user presses it on the open box.
void PressEnter(HWND box) {
  HWND focus = ::GetFocus();
  ::PostMessageW(focus ? focus : box, WM_KEYDOWN, VK_RETURN, 0);
  ::PostMessageW(focus ? focus : box, WM_KEYUP, VK_RETURN, 0);
}

void ClickYes(HWND box) { ::SendMessageW(::GetDlgItem(box, IDYES), BM_CLICK, 0, 0); }
void ClickNo(HWND box) { ::SendMessageW(::GetDlgItem(box, IDNO), BM_CLICK, 0, 0); }

bool Ask(linecipher::platform::Application& application, void (*answering)(HWND)) {
  answer = answering;
  return application.AskYesNo(kText, kCaption);
}

void CheckTheBox(const char* when) {
  std::printf("%s:\n", when);
  Check("  the caption as given", seen.caption == kWideCaption);
  Check("  the text as given", seen.text_shown);
  Check("  the question icon", seen.question_icon);
  Check("  the buttons Yes and No only", seen.yes_and_no_only);
  Check("  No is the default button", seen.no_is_default);
  Check("  and has the focus", seen.focus_on_no);
}

linecipher::platform::Application* running = nullptr;
linecipher::platform::Form* main_form = nullptr;

}  // namespace

int main(int argc, char** argv) {
  auto application = linecipher::platform::CreateApplication(argc, argv);
  application->Initialize();
  ::SetTimer(nullptr, 0, 20, &Poll);

  Check("before the main window, Enter answers No", !Ask(*application, &PressEnter));
  CheckTheBox("the box before the main window");
  Check("  owned by no window", seen.owner == nullptr);
  Check("Yes answers Yes", Ask(*application, &ClickYes));
  Check("No answers No", !Ask(*application, &ClickNo));

  linecipher::platform::FormLayout layout;
  layout.class_name = "TForm1";
  layout.client_width = 520;
  layout.client_height = 54;
  main_form = &application->CreateForm(layout);
  running = application.get();
  ::SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    HWND main = ::FindWindowW(L"TForm1", nullptr);
    Check("over the main window, Yes answers Yes", Ask(*running, &ClickYes));
    CheckTheBox("the box over the main window");
    Check("  owned by the main window", main && seen.owner == main);
    Check("  which it disables while open", !seen.owner_enabled);
    Check("and Enter answers No", !Ask(*running, &PressEnter));
    Check("the main window is enabled again", ::IsWindowEnabled(main) && main_form->Visible());
    running->Terminate();
  });
  const int code = application->Run();
  Check("the program ends normally", code == 0);
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
