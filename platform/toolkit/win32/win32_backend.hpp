#pragma once

// The Win32 backend of the toolkit layer: plain Win32 controls through the wide-character API,
// the widget calls only, on the bookkeeping of platform/form_base.hpp.

#include <windows.h>
#undef MessageBox  // the layer's own operation, not the Windows macro

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/form_base.hpp"

namespace linecipher::platform::win32 {

/// Code page 1251 to UTF-16.
std::wstring Wide(std::string_view text);

class Win32Application;

class Win32Button final : public ButtonBase {
 public:
  Win32Button(const ComponentLayout& layout, HWND window, ApplicationBase& application)
      : ButtonBase(layout, application), window_(window) {}
  bool Visible() const override { return ::IsWindowVisible(window_); }
  HWND window() const { return window_; }

 private:
  HWND window_;
};

/// A no-data owner-drawn list box: it holds only a count and draws each visible line from the
/// lines it shows, so millions of lines cost the control nothing.
class Win32ListBox final : public ListBoxBase {
 public:
  Win32ListBox(const ComponentLayout& layout, HWND window) : ListBoxBase(layout), window_(window) {}
  bool Visible() const override { return ::IsWindowVisible(window_); }
  void Draw(const DRAWITEMSTRUCT& item) const;
  HWND window() const { return window_; }

 protected:
  void ShowCount(int count) override;

 private:
  HWND window_;
};

class Win32EditBox final : public EditBoxBase {
 public:
  Win32EditBox(const ComponentLayout& layout, HWND window) : EditBoxBase(layout), window_(window) {}
  bool Visible() const override { return ::IsWindowVisible(window_); }

 protected:
  void ShowText(const std::string& text) override;

 private:
  HWND window_;
};

class Win32ProgressBar final : public ProgressBarBase {
 public:
  Win32ProgressBar(const ComponentLayout& layout, HWND window);
  bool Visible() const override { return ::IsWindowVisible(window_); }

 protected:
  void ShowProgress(std::int32_t max, std::int32_t position) override;

 private:
  HWND window_;
};

class Win32Form final : public FormBase<HWND> {
 public:
  Win32Form(const FormLayout& layout, Win32Application& application);
  ~Win32Form() override;
  Button& CreateButton(const ComponentLayout& layout) override;
  ListBox& CreateListBox(const ComponentLayout& layout) override;
  EditBox& CreateEditBox(const ComponentLayout& layout) override;
  ProgressBar& CreateProgressBar(const ComponentLayout& layout) override;
  bool Visible() const override { return ::IsWindowVisible(window_); }

  HWND window() const { return window_; }
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  void AcceptDrops() override;
  void ApplyTabOrder(const std::vector<HWND>& order) override;
  void ShowWindow() override;
  void Focus(HWND control) override { ::SetFocus(control); }
  Bounds DesktopBounds() const override;
  Bounds FrameBounds() const override;
  void MoveFrame(int left, int top) override;

 private:
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  HWND CreateControl(const wchar_t* window_class, DWORD style, DWORD ex_style,
                     const ComponentLayout& layout);

  Win32Application& application_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HWND focused_ = nullptr;
  int next_id_ = 100;  // clear of IDOK and IDCANCEL
};

class Win32Application final : public ApplicationBase {
 public:
  Win32Application();
  void Initialize() override;
  void Terminate() override;
  /// Registers the window class `name` for forms, once.
  void RegisterFormClass(const std::wstring& name);
  /// The application's own window, which owns the forms: never seen itself, it stands for
  /// the program in the taskbar and in Alt+Tab, with the application title and the icon, while
  /// the main window shows. Null before Initialize.
  HWND TaskbarWindow() const { return taskbar_window_; }
  /// Shows the taskbar window, once the main window shows.
  void ShowTaskbarWindow();

 protected:
  std::unique_ptr<ShownForm> NewForm(const FormLayout& layout) override;
  int RunLoop() override;
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                      ShownForm* owner) override;
  bool ShowQuestionBox(std::string_view text, std::string_view caption, ShownForm* owner) override;

 private:
  static LRESULT CALLBACK TaskbarWindowProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);

  std::vector<std::wstring> form_classes_;
  HWND taskbar_window_ = nullptr;
};

}  // namespace linecipher::platform::win32
