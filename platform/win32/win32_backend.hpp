/*
 * Declares the Win32 implementations of the toolkit's form, control and application interfaces.
 * Each control class joins a toolkit interface with Control, which holds the spec's name and the
 * native window. Win32Form creates its controls, owns them through unique_ptr vectors and numbers
 * child ids from 100 upward. Win32Application owns the forms, and the first one is its main form.
 * Progress bars keep their values in ProgressState and update the window only when a setter
 * reports a change.
 */
#pragma once

// The Win32 backend of the toolkit layer: plain Win32 controls through the wide-character API.

#include <windows.h>
#undef MessageBox  // the layer's own operation, not the Windows macro

#include <memory>
#include <string>
#include <vector>

#include "platform/application_base.hpp"

namespace linecipher::platform::win32 {

/// Code page 1251 to UTF-16.
std::wstring Wide(std::string_view text);

// Declared ahead because buttons and forms hold a reference to the application.
class Win32Application;

/// What every control shares: its name, its window, its place in the tab order.
class Control {
 public:
  // Copies the spec's name; the window handle is kept as given.
  Control(const ComponentSpec& desc, HWND window) : name_(desc.name), window_(window) {}
  const std::string& ControlName() const { return name_; }
  HWND window() const { return window_; }

 protected:
  std::string name_;
  HWND window_;
};

class Win32Button final : public Button, public Control {
 public:
  Win32Button(const ComponentSpec& desc, HWND window, Win32Application& application)
      : Control(desc, window), application_(application) {}
  const std::string& Name() const override { return name_; }
  // IsWindowVisible also reports false when an ancestor window is hidden, not only when this
  // control is.
  bool Visible() const override { return ::IsWindowVisible(window_); }
  void SetOnClick(std::function<void()> handler) override { handler_ = std::move(handler); }
  void Click() override;

 private:
  // Held by reference, so the application must outlive the button.
  Win32Application& application_;
  std::function<void()> handler_;
};

/// A no-data owner-drawn list box: it holds only a count and draws each visible line from the
/// lines it shows, so millions of lines cost the control nothing.
class Win32ListBox final : public ListBox, public Control {
 public:
  using Control::Control;
  const std::string& Name() const override { return name_; }
  bool Visible() const override { return ::IsWindowVisible(window_); }
  void SetLines(const TextLines& lines) override;
  void Sync();
  void Draw(const DRAWITEMSTRUCT& item) const;

 private:
  // Points at the caller's lines without owning them; it stays null until SetLines, and the lines
  // must outlive the control.
  const TextLines* lines_ = nullptr;
};

class Win32EditBox final : public EditBox, public Control {
 public:
  using Control::Control;
  const std::string& Name() const override { return name_; }
  bool Visible() const override { return ::IsWindowVisible(window_); }
  void SetText(std::string_view text) override;
  const std::string& Text() const override { return text_; }

 private:
  // Text returns this string by reference, so it stays valid only until the next SetText.
  std::string text_;
};

class Win32ProgressBar final : public ProgressBar, public Control {
 public:
  Win32ProgressBar(const ComponentSpec& desc, HWND window);
  const std::string& Name() const override { return name_; }
  bool Visible() const override { return ::IsWindowVisible(window_); }
  void SetMax(std::int32_t max) override {
    // The window is touched only when ProgressState reports that the value actually changed.
    if (state_.SetMax(max)) Sync();
  }
  void SetPosition(std::int32_t position) override {
    if (state_.SetPosition(position)) Sync();
  }
  std::int32_t Max() const override { return state_.Max(); }
  std::int32_t Position() const override { return state_.Position(); }
  void Sync();

 private:
  ProgressState state_;
};

class Win32Form final : public Form {
 public:
  Win32Form(const FormSpec& desc, Win32Application& application);
  ~Win32Form() override;
  void SetOnShow(std::function<void()> handler) override { on_show_ = std::move(handler); }
  Button& CreateButton(const ComponentSpec& desc) override;
  ListBox& CreateListBox(const ComponentSpec& desc) override;
  EditBox& CreateEditBox(const ComponentSpec& desc) override;
  ProgressBar& CreateProgressBar(const ComponentSpec& desc) override;
  bool Visible() const override { return ::IsWindowVisible(window_); }

  void Show();
  void Sync();
  HWND window() const { return window_; }
  // Static, as a Win32 window procedure must be a plain function; Handle is the per-form member.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  HWND CreateControl(const wchar_t* window_class, DWORD style, DWORD ex_style,
                     const ComponentSpec& desc);
  void Centre();

  Win32Application& application_;
  FormSpec desc_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HWND focused_ = nullptr;
  std::function<void()> on_show_;
  std::vector<std::pair<int, HWND>> tab_stops_;
  // Each control is held through unique_ptr, so the references that the Create methods return stay
  // valid while the vectors grow.
  std::vector<std::unique_ptr<Win32Button>> buttons_;
  std::vector<std::unique_ptr<Win32ListBox>> lists_;
  std::vector<std::unique_ptr<Win32EditBox>> edits_;
  std::vector<std::unique_ptr<Win32ProgressBar>> bars_;
  int next_id_ = 100;  // clear of IDOK and IDCANCEL
  bool centred_ = false;
};

class Win32Application final : public ApplicationBase {
 public:
  Win32Application();
  void Initialize() override;
  Form& CreateForm(const FormSpec& desc) override;
  int Run() override;
  void Terminate() override;
  void MessageBox(std::string_view text, std::string_view caption, MessageIcon icon) override;
  const std::string& Title() const override { return title_; }
  // The first form created, or null before any form exists.
  Win32Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

 protected:
  void SyncForms() override;

 private:
  // Held through unique_ptr, so a Form& from CreateForm stays valid as more forms are added.
  std::vector<std::unique_ptr<Win32Form>> forms_;
  std::string title_;
};

}  // namespace linecipher::platform::win32
