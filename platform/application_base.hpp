#pragma once

#include <functional>
#include <string_view>

#include "platform/toolkit.hpp"

namespace linecipher::platform {

/// What every backend's application object shares: the event boundary and the standard error
/// box.
class ApplicationBase : public Application {
 public:
  void ShowStandardError(std::string_view message) override;

  /// Runs `handler` inside the event boundary: an exception that leaves it is shown in the
  /// standard error box. Then brings every form up to date.
  void Dispatch(const std::function<void()>& handler);

 protected:
  /// Shows the forms' lists and progress bars as the handlers left them.
  virtual void SyncForms() = 0;
};

/// A progress bar's range and position exactly as set, and when to show them: a repaint costs
/// a fraction of a millisecond, too much for every line, so at most every 30 ms while a handler
/// runs, and always when the backend syncs its forms (before a message box, after an event).
class ProgressState {
 public:
  /// Each gives true when the change is due to be shown now.
  bool SetMax(std::int32_t max);
  bool SetPosition(std::int32_t position);
  std::int32_t Max() const { return max_; }
  std::int32_t Position() const { return position_; }
  /// Records that the values have been shown.
  void Shown();

 private:
  bool Due() const;

  std::int32_t max_ = 100;
  std::int32_t position_ = 0;
  std::int64_t shown_at_ms_ = -1000;
};

}  // namespace linecipher::platform
