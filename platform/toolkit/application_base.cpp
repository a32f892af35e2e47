#include "platform/toolkit/application_base.hpp"

#include <chrono>
#include <ctime>
#include <exception>
#include <new>
#include <utility>

#include "platform/system/error.hpp"

namespace linecipher::platform {

namespace {

// Read at every line that a command works on: on Linux the coarse clock, which ticks every
// few milliseconds and costs a tenth of the precise one (30 ns a read on this VM), ample for a
// showing every 30 ms.
std::int64_t SteadyMilliseconds() {
#if defined(__linux__) && defined(CLOCK_MONOTONIC_COARSE)
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
  }
#endif
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Form& ApplicationBase::CreateForm(const FormLayout& layout) {
  return *forms_.emplace_back(NewForm(layout));
}

int ApplicationBase::Run() {
  if (ShownForm* main = MainForm()) main->Show();
  return RunLoop();
}

void ApplicationBase::MessageBox(std::string_view text, std::string_view caption,
                                 MessageIcon icon) {
  ShowMessageBox(text, caption, icon, BoxOwner());
}

bool ApplicationBase::AskYesNo(std::string_view text, std::string_view caption) {
  return ShowQuestionBox(text, caption, BoxOwner());
}

void ApplicationBase::ShowStandardError(std::string_view message) {
  MessageBox(StandardErrorText(message), Title(), MessageIcon::kError);
}

void ApplicationBase::Dispatch(const std::function<void()>& handler) {
  try {
    try {
      if (handler) handler();
    } catch (const std::bad_alloc&) {
      // Memory ran out in the handler: the list's message, not the library's name for it.
      ShowStandardError(kOutOfMemoryMessage);
    } catch (const std::exception& e) {
      ShowStandardError(e.what());
    }
    SyncForms();
  } catch (const std::bad_alloc&) {
    // Not even the box could be made: said without the application, and the program goes on.
    ReportFatalError(kOutOfMemoryMessage);
  }
}

void ApplicationBase::SyncForms() {
  for (const auto& form : forms_) form->Sync();
}

ShownForm* ApplicationBase::BoxOwner() {
  SyncForms();
  ShownForm* main = MainForm();
  return main && main->Visible() ? main : nullptr;
}

ProgressState::ProgressState() : ProgressState(&SteadyMilliseconds) {}

// The first change is due at once, whatever the clock reads.
ProgressState::ProgressState(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(&SteadyMilliseconds)),
      shown_at_ms_(clock_() - kShowEveryMs) {}

bool ProgressState::SetMax(std::int32_t max) {
  max_ = max;
  return Due();
}

bool ProgressState::SetPosition(std::int32_t position) {
  position_ = position;
  return Due();
}

void ProgressState::Shown() { shown_at_ms_ = clock_(); }

bool ProgressState::Due() const { return clock_() - shown_at_ms_ >= kShowEveryMs; }

}  // namespace linecipher::platform
