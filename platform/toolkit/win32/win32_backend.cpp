#include "platform/toolkit/win32/win32_backend.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace linecipher::platform {

std::unique_ptr<Application> CreateApplication(int& /*argc*/, char** /*argv*/) {
  // Every library loaded from now on comes from the system's folder, never from the program's
  // folder or the current one, where anybody may have put a DLL of the same name. The program
  // file imports only libraries that the system always takes from there (its known DLLs).
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  return std::make_unique<win32::Win32Application>();
}

void ReportFatalError(const char* text) noexcept {
  std::fputs("linecipher: ", stderr);
  std::fputs(text, stderr);
  std::fputs(".\n", stderr);
  ::MessageBoxA(nullptr, text, "linecipher", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

namespace win32 {

namespace {

constexpr int kIconResource = 1;
constexpr wchar_t kTaskbarClass[] = L"TApplication";

HICON LoadProgramIcon(int size) {
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                         MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size,
                                         LR_DEFAULTCOLOR));
}

// A window class of the program's, `name` with `procedure`, and the program's icons.
WNDCLASSEXW ProgramWindowClass(WNDPROC procedure, const wchar_t* name) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hIcon = LoadProgramIcon(32);
  window_class.hIconSm = LoadProgramIcon(16);
  window_class.lpszClassName = name;
  return window_class;
}

// The common controls (for the progress bar), loaded from the system's folder only: comctl32
// is not one of the known DLLs, so an import of it would be looked for beside the program
// first.
void InitCommonControls() {
  HMODULE library = ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) return;
  using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init = reinterpret_cast<Init>(
      reinterpret_cast<void*>(::GetProcAddress(library, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  if (init) init(&controls);
}

}  // namespace

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

void Win32ListBox::ShowCount(int count) {
  ::SendMessageW(window_, LB_SETCOUNT, static_cast<WPARAM>(count), 0);
}

void Win32ListBox::Draw(const DRAWITEMSTRUCT& item) const {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const auto line =
      item.itemID == static_cast<UINT>(-1) ? std::nullopt : LineAt(std::size_t{item.itemID});
  if (line) {
    const std::wstring text = Wide(*line);
    RECT area = item.rcItem;
    area.left += 2;
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
  }
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
}

void Win32EditBox::ShowText(const std::string& text) {
  ::SetWindowTextW(window_, Wide(text).c_str());
}

Win32ProgressBar::Win32ProgressBar(const ComponentLayout& layout, HWND window)
    : ProgressBarBase(layout), window_(window) {
  Sync();
}

void Win32ProgressBar::ShowProgress(std::int32_t max, std::int32_t position) {
  ::SendMessageW(window_, PBM_SETRANGE32, 0, max);
  ::SendMessageW(window_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  // Painted now: a running command does not return to the message loop.
  ::UpdateWindow(window_);
}

Win32Form::Win32Form(const FormLayout& layout, Win32Application& application)
    : FormBase(layout, application), application_(application) {
  const std::wstring class_name = Wide(layout.class_name);
  application.RegisterFormClass(class_name);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD ex_style = layout.tool_window ? WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT : 0;
  RECT frame{0, 0, layout.client_width, layout.client_height};
  ::AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  // Owned by the application's taskbar window, which stands for it in the taskbar: a tool
  // window has no taskbar button of its own.
  window_ =
      ::CreateWindowExW(ex_style, class_name.c_str(), Wide(layout.caption).c_str(), style, 0, 0,
                        frame.right - frame.left, frame.bottom - frame.top,
                        application.TaskbarWindow(), nullptr, ::GetModuleHandleW(nullptr), this);
  // 11 pixels: 8 points at 96 pixels per inch. The Cyrillic character set, which is the
  // default one on a Russian system, so that the captions are readable on every other too.
  font_ = ::CreateFontW(-layout.font_pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, Wide(layout.font_family).c_str());
}

Win32Form::~Win32Form() {
  if (window_) ::DestroyWindow(window_);
  if (font_) ::DeleteObject(font_);
}

HWND Win32Form::CreateControl(const wchar_t* window_class, DWORD style, DWORD ex_style,
                              const ComponentLayout& layout) {
  const int id = next_id_++;
  const Bounds& bounds = layout.bounds;
  HWND control = ::CreateWindowExW(ex_style, window_class, Wide(layout.caption).c_str(),
                                   WS_CHILD | style | (layout.visible ? WS_VISIBLE : 0),
                                   bounds.left, bounds.top, bounds.width, bounds.height, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

Button& Win32Form::CreateButton(const ComponentLayout& layout) {
  HWND control = CreateControl(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, layout);
  return Keep(std::make_unique<Win32Button>(layout, control, application_), layout, control, true);
}

ListBox& Win32Form::CreateListBox(const ComponentLayout& layout) {
  HWND control = CreateControl(
      L"LISTBOX", LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | WS_TABSTOP,
      WS_EX_CLIENTEDGE, layout);
  // Rows as high as the list's inside: a one-line list shows one whole row.
  RECT inside{};
  ::GetClientRect(control, &inside);
  ::SendMessageW(control, LB_SETITEMHEIGHT, 0, std::max<LONG>(inside.bottom, 13));
  return Keep(std::make_unique<Win32ListBox>(layout, control), layout, control, true);
}

EditBox& Win32Form::CreateEditBox(const ComponentLayout& layout) {
  HWND control = CreateControl(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, layout);
  return Keep(std::make_unique<Win32EditBox>(layout, control), layout, control, true);
}

ProgressBar& Win32Form::CreateProgressBar(const ComponentLayout& layout) {
  HWND control = CreateControl(PROGRESS_CLASSW, 0, 0, layout);
  return Keep(std::make_unique<Win32ProgressBar>(layout, control), layout, control, false);
}

void Win32Form::ApplyTabOrder(const std::vector<HWND>& order) {
  // The dialog manager moves the focus in the order of the children: put them in tab order.
  HWND previous = HWND_TOP;
  for (HWND control : order) {
    ::SetWindowPos(control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = control;
  }
}

void Win32Form::AcceptDrops() { ::DragAcceptFiles(window_, TRUE); }

void Win32Form::ShowWindow() {
  application_.ShowTaskbarWindow();
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);
}

Bounds Win32Form::DesktopBounds() const {
  return {::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
          ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

Bounds Win32Form::FrameBounds() const {
  RECT frame{};
  ::GetWindowRect(window_, &frame);
  return {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
}

void Win32Form::MoveFrame(int left, int top) {
  ::SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK Win32Form::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<Win32Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form && form->window_ == window) return form->Handle(message, wparam, lparam);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Form::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      const auto control = reinterpret_cast<HWND>(lparam);
      if (LOWORD(wparam) == IDOK && control == nullptr) {
        // Enter: the dialog manager asks for the default button; there is none, so Enter
        // clicks the focused button, as Space does.
        if (auto* button = ComponentOf<Win32Button>(::GetFocus())) button->Click();
        return 0;
      }
      if (HIWORD(wparam) == BN_CLICKED) {
        if (auto* button = ComponentOf<Win32Button>(control)) button->Click();
        return 0;
      }
      return 0;  // IDCANCEL (Escape) and the rest do nothing
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (auto* list = ComponentOf<Win32ListBox>(item.hwndItem)) list->Draw(item);
      return TRUE;
    }
    case WM_ACTIVATE:
      // A plain window forgets which control had the focus when it is deactivated (by a
      // message box, say): keep it, and give it back on activation.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focused = ::GetFocus();
        if (focused && ::IsChild(window_, focused)) focused_ = focused;
      } else if (focused_ && ::IsWindowVisible(focused_)) {
        ::SetFocus(focused_);
        return 0;
      }
      return ::DefWindowProcW(window_, message, wparam, lparam);
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wparam);
      std::string path;
      const UINT length = ::DragQueryFileA(drop, 0, nullptr, 0);
      if (length != 0 && length != 0xFFFFFFFF) {
        path.resize(length + 1);
        ::DragQueryFileA(drop, 0, path.data(), length + 1);
        path.resize(length);
      }
      POINT at{};
      ::DragQueryPoint(drop, &at);
      ::DragFinish(drop);
      Dropped(path, ::ChildWindowFromPointEx(window_, at, CWP_SKIPINVISIBLE));
      return 0;
    }
    case WM_CLOSE:
      application_.Terminate();
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}

Win32Application::Win32Application() {
  std::string path(MAX_PATH, '\0');
  const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  SetProgramPath(path);
  SetProgramFolder(
      path.substr(0, path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/")));
}

void Win32Application::Initialize() {
  InitCommonControls();
  // The taskbar window: no size, in the middle of the screen, with the title and the icon.
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const WNDCLASSEXW taskbar_class =
      ProgramWindowClass(&Win32Application::TaskbarWindowProc, kTaskbarClass);
  ::RegisterClassExW(&taskbar_class);
  taskbar_window_ =
      ::CreateWindowExW(0, kTaskbarClass, Wide(Title()).c_str(),
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                        ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                        0, nullptr, nullptr, instance, this);
}

void Win32Application::ShowTaskbarWindow() {
  if (taskbar_window_ && !::IsWindowVisible(taskbar_window_)) {
    ::ShowWindow(taskbar_window_, SW_SHOWNOACTIVATE);
  }
}

LRESULT CALLBACK Win32Application::TaskbarWindowProc(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* application =
      reinterpret_cast<Win32Application*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_ACTIVATE:
      // Reached from the taskbar or Alt+Tab: the main window (or the box that it has open)
      // takes the activation.
      if (LOWORD(wparam) != WA_INACTIVE && application) {
        if (auto* main = static_cast<Win32Form*>(application->MainForm())) {
          HWND popup = ::GetLastActivePopup(main->window());
          if (!popup || !::IsWindowEnabled(popup)) popup = main->window();
          if (::IsWindowVisible(popup) && ::IsWindowEnabled(popup)) {
            ::SetActiveWindow(popup);
            return 0;
          }
        }
      }
      break;
    case WM_CLOSE:
      // Closed from the taskbar: the same as closing the main window.
      if (application) application->Terminate();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void Win32Application::RegisterFormClass(const std::wstring& name) {
  if (std::find(form_classes_.begin(), form_classes_.end(), name) != form_classes_.end()) return;
  form_classes_.push_back(name);
  WNDCLASSEXW form_class = ProgramWindowClass(&Win32Form::WindowProc, form_classes_.back().c_str());
  form_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  form_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  ::RegisterClassExW(&form_class);
}

std::unique_ptr<ShownForm> Win32Application::NewForm(const FormLayout& layout) {
  return std::make_unique<Win32Form>(layout, *this);
}

int Win32Application::RunLoop() {
  // Every form of this application is a Win32Form.
  auto* main = static_cast<Win32Form*>(MainForm());
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The dialog manager gives Tab, Space and Enter their meaning among the controls.
    if (main && ::IsDialogMessageW(main->window(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

void Win32Application::Terminate() {
  // The quit message is taken only once the queue holds nothing else.
  ::PostQuitMessage(0);
}

namespace {

// Owned by the main window once it is visible, which the box then disables and activates again
// when it closes; before that, task-modal. Either way the program's every window is disabled
// while the box is open.
int ShowSystemBox(ShownForm* owner, std::string_view text, std::string_view caption, UINT type) {
  // Every form of this application is a Win32Form.
  HWND window = owner ? static_cast<Win32Form*>(owner)->window() : nullptr;
  return ::MessageBoxW(window, Wide(text).c_str(), Wide(caption).c_str(),
                       type | (window ? MB_APPLMODAL : MB_TASKMODAL));
}

}  // namespace

void Win32Application::ShowMessageBox(std::string_view text, std::string_view caption,
                                      MessageIcon icon, ShownForm* owner) {
  ShowSystemBox(owner, text, caption,
                MB_OK | (icon == MessageIcon::kError ? MB_ICONERROR : MB_ICONINFORMATION));
}

bool Win32Application::ShowQuestionBox(std::string_view text, std::string_view caption,
                                       ShownForm* owner) {
  // The system's buttons, in the system's language; Enter takes the second, No. Without a
  // Cancel button the system's box cannot be closed or left with Escape: it is answered.
  return ShowSystemBox(owner, text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace win32
}  // namespace linecipher::platform
