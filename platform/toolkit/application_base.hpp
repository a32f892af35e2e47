#pragma once

// What every backend shares, so that a backend is only the widget calls: the application's
// event boundary, its standard error box, its forms and its dispatch start; the progress
// throttle. The forms' and components' share is in platform/form_base.hpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/toolkit/toolkit.hpp"

namespace linecipher::platform {

/// A form as its application handles it: shown by the dispatch start, brought up to date
/// after every event.
class ShownForm : public Form {
 public:
  /// Raises the show event, then makes the form visible.
  virtual void Show() = 0;
  /// Shows the lists and progress bars as the handlers left them.
  virtual void Sync() = 0;
};

/// The application object's bookkeeping: the forms, the first of which is the main window;
/// the event boundary; the title; the message and question boxes, always shown over up-to-date
/// forms.
class ApplicationBase : public Application {
 public:
  Form& CreateForm(const FormLayout& layout) final;
  int Run() final;
  void MessageBox(std::string_view text, std::string_view caption, MessageIcon icon) final;
  bool AskYesNo(std::string_view text, std::string_view caption) final;
  void ShowStandardError(std::string_view message) final;
  const std::string& Title() const final { return title_; }
  const std::string& ProgramFolder() const final { return program_folder_; }

  /// Runs `handler` inside the event boundary: an exception that leaves it is shown in the
  /// standard error box. Then brings every form up to date.
  void Dispatch(const std::function<void()>& handler);

 protected:
  /// The main window, once created.
  ShownForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
  /// Takes the application title from the program file's path.
  void SetProgramPath(std::string_view path) { title_ = TitleFromProgramPath(path); }
  /// Takes the folder of the program file, as file names take it.
  void SetProgramFolder(std::string folder) { program_folder_ = std::move(folder); }
  /// Destroys the forms now, for a toolkit whose widgets must go before the toolkit itself.
  void DestroyForms() { forms_.clear(); }

  // The toolkit's calls.
  virtual std::unique_ptr<ShownForm> NewForm(const FormLayout& layout) = 0;
  /// Dispatches events until Terminate; the main window is shown by then.
  virtual int RunLoop() = 0;
  /// The modal box itself; `owner` is the main window when it is visible, else null.
  virtual void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                              ShownForm* owner) = 0;
  /// The modal question box itself, Yes and No with No the default; true for Yes. `owner` as
  /// for ShowMessageBox.
  virtual bool ShowQuestionBox(std::string_view text, std::string_view caption,
                               ShownForm* owner) = 0;

 private:
  void SyncForms();
  /// Brings every form up to date for a box, and gives the box's owner: the main window when
  /// it is visible, else null.
  ShownForm* BoxOwner();

  std::vector<std::unique_ptr<ShownForm>> forms_;
  std::string title_;
  std::string program_folder_;
};

/// A progress bar's range and position exactly as set, and when to show them: a repaint costs
/// a fraction of a millisecond, too much for every line, so at most every 30 ms while a handler
/// runs, and always when the backend syncs its forms (before a message box, after an event).
class ProgressState {
 public:
  /// Milliseconds from any fixed start.
  using Clock = std::function<std::int64_t()>;
  /// The time between two showings while a handler runs, in milliseconds.
  static constexpr std::int64_t kShowEveryMs = 30;

  /// A state timed by the steady clock, or by `clock` when one is given.
  ProgressState();
  explicit ProgressState(Clock clock);

  /// Each gives true when the change is due to be shown now.
  bool SetMax(std::int32_t max);
  bool SetPosition(std::int32_t position);
  std::int32_t Max() const { return max_; }
  std::int32_t Position() const { return position_; }
  /// Records that the values have been shown.
  void Shown();

 private:
  bool Due() const;

  Clock clock_;
  std::int32_t max_ = 100;
  std::int32_t position_ = 0;
  std::int64_t shown_at_ms_;
};

}  // namespace linecipher::platform
