/*
 * Runs event handlers inside a boundary that shows any std::exception escaping them in the
 * standard error box and then syncs the forms, and paces progress-bar repaints by the steady
 * clock, due at most every 30 ms after Shown records one.
 */
#include "platform/application_base.hpp"

#include <chrono>
#include <exception>

#include "platform/error.hpp"

namespace linecipher::platform {

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void ApplicationBase::ShowStandardError(std::string_view message) {
  MessageBox(StandardErrorText(message), Title(), MessageIcon::kError);
}

void ApplicationBase::Dispatch(const std::function<void()>& handler) {
  try {
    if (handler) handler();
  } catch (const std::exception& e) {
    ShowStandardError(e.what());
  }
  SyncForms();
}

bool ProgressState::SetMax(std::int32_t max) {
  max_ = max;
  return Due();
}

bool ProgressState::SetPosition(std::int32_t position) {
  position_ = position;
  return Due();
}

void ProgressState::Shown() { shown_at_ms_ = NowMs(); }

// The starting shown_at_ms_ of -1000 makes the first change due at once.
bool ProgressState::Due() const { return NowMs() - shown_at_ms_ >= 30; }

}  // namespace linecipher::platform
