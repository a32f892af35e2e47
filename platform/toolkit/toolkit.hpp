#pragma once

// The small toolkit layer that the window is built from: an application object, a form, and
// the component kinds the form holds. Nothing here names a toolkit; a backend implements it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/application_title.hpp"
#include "platform/system/message_icon.hpp"

namespace linecipher::platform {

/// Lines that a list box shows; the list box only reads them.
class TextLines {
 public:
  virtual ~TextLines() = default;
  virtual std::size_t Count() const = 0;
  /// Line `i` (code page 1251), for i < Count().
  virtual std::string_view Line(std::size_t i) const = 0;
};

/// Position and size of a component within the form's client area, in pixels.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

/// Where one component of a form stands and what it shows when the form is created.
struct ComponentLayout {
  std::string name;
  Bounds bounds;
  std::string caption;  // code page 1251; buttons only
  int tab_order = 0;
  bool visible = true;
};

class Component {
 public:
  virtual ~Component() = default;
  virtual const std::string& Name() const = 0;
  virtual bool Visible() const = 0;
};

class Button : public Component {
 public:
  virtual void SetOnClick(std::function<void()> handler) = 0;
  /// Clicks the button as the user would, hidden or not; errors reach the standard error box.
  virtual void Click() = 0;
};

class ListBox : public Component {
 public:
  /// The lines to show; they must outlive the list box. The list box shows them as they are
  /// after each event and before each box; handlers change them freely meanwhile.
  virtual void SetLines(const TextLines& lines) = 0;
};

class EditBox : public Component {
 public:
  /// Replaces the whole content (code page 1251).
  virtual void SetText(std::string_view text) = 0;
  virtual const std::string& Text() const = 0;
};

class ProgressBar : public Component {
 public:
  virtual void SetMax(std::int32_t max) = 0;
  virtual void SetPosition(std::int32_t position) = 0;
  virtual std::int32_t Max() const = 0;
  virtual std::int32_t Position() const = 0;
};

/// Fixed properties of a form.
struct FormLayout {
  /// The name of the form's kind, which the system knows its windows by (the Win32 window
  /// class, the Qt object name).
  std::string class_name;
  std::string caption;  // code page 1251
  int client_width = 0;
  int client_height = 0;
  /// A tool window: small caption bar, close box only, fixed size.
  bool tool_window = true;
  std::string font_family;
  int font_pixels = 11;
  /// Centred on the whole desktop when first shown.
  bool desktop_centre = true;
};

class Form {
 public:
  virtual ~Form() = default;
  /// Called each time the form changes from hidden to shown, before it is visible on screen.
  virtual void SetOnShow(std::function<void()> handler) = 0;

  virtual Button& CreateButton(const ComponentLayout& layout) = 0;
  virtual ListBox& CreateListBox(const ComponentLayout& layout) = 0;
  virtual EditBox& CreateEditBox(const ComponentLayout& layout) = 0;
  virtual ProgressBar& CreateProgressBar(const ComponentLayout& layout) = 0;

  virtual bool Visible() const = 0;

  /// What a file dropped on the form calls: `path` is the file's (or folder's) path as file
  /// names take it, `onto` the component it was dropped on, or null for the rest of the form.
  /// Only the first of several files dropped at once is given.
  using FileDropHandler = std::function<void(const std::string& path, const Component* onto)>;
  /// Accepts files dropped on the form; before this is set, the form takes none.
  virtual void SetOnFileDrop(FileDropHandler handler) = 0;
};

/// The application object. Every handler that it calls (click, show) runs inside its event
/// boundary: an exception that leaves the handler ends it there and is shown in the standard
/// error box, and the application goes on.
class Application {
 public:
  virtual ~Application() = default;

  /// Prepares the platform.
  virtual void Initialize() = 0;
  /// Creates a form, invisible; the first form created is the main window, and closing it
  /// terminates the application.
  virtual Form& CreateForm(const FormLayout& layout) = 0;
  /// Shows the main window (raising its show event before it becomes visible) and dispatches
  /// events until Terminate. Returns the exit code, 0 after Terminate.
  virtual int Run() = 0;
  /// Ends the dispatch loop once the events already waiting have been handled.
  virtual void Terminate() = 0;

  /// A modal box over all the application's windows, with an OK button only; returns when it
  /// is closed. `text` and `caption` are code page 1251.
  virtual void MessageBox(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
  /// A modal question box over all the application's windows, with the question icon and the
  /// buttons Yes and No, No the default: Enter on the open box answers No, and so do Escape and
  /// the close box where the system's box has them (the Windows one has neither: it must be
  /// answered). Returns true when the answer is Yes. `text` and `caption` are code page 1251.
  virtual bool AskYesNo(std::string_view text, std::string_view caption) = 0;
  /// The standard error box for `message`: the title as caption, the error icon.
  virtual void ShowStandardError(std::string_view message) = 0;
  /// The program file's name up to its first dot, every letter after the first in lower case.
  virtual const std::string& Title() const = 0;
  /// The folder that holds the program file, as file names take it.
  virtual const std::string& ProgramFolder() const = 0;
};

/// The application object of the toolkit this program is built with; `argc` and `argv` are
/// the process's own, passed to the toolkit only. Null, after a message on stderr, when the
/// toolkit cannot start (no display).
std::unique_ptr<Application> CreateApplication(int& argc, char** argv);

/// Tells the user, without the application object (which may not exist or be usable), that
/// the program cannot go on: on stderr, and on Windows in a message box too. Allocates nothing,
/// so that it works when memory has run out. `text` is ASCII.
void ReportFatalError(const char* text) noexcept;

/// The message when memory runs out in the window, outside a command.
inline constexpr const char* kOutOfMemoryMessage = "Unable to insert a line";

}  // namespace linecipher::platform
