/*
 * Implements the headless test backend. Forms keep their components as plain objects and record
 * frame, tab order and focus in fields a test can read. The application runs posted events from a
 * queue until it reaches a queued terminate or the queue runs empty. It records each message or
 * question box instead of showing it, answering questions from a scripted queue.
 */
#include "platform/toolkit/headless/headless_backend.hpp"

#include <cstdio>
#include <filesystem>
#include <utility>

namespace linecipher::platform {

void ReportFatalError(const char* text) noexcept {
  std::fputs("linecipher: ", stderr);
  std::fputs(text, stderr);
  std::fputs(".\n", stderr);
}

}  // namespace linecipher::platform

namespace linecipher::platform::headless {

// Reads as hidden until the form's Show has run, even for a component whose layout shows it.
bool HeadlessComponent::Shown() const { return form_.Visible() && layout_.visible; }

HeadlessProgressBar::HeadlessProgressBar(const ComponentLayout& layout, const HeadlessForm& form,
                                         ProgressState::Clock clock)
    : ProgressBarBase(layout, std::move(clock)), HeadlessComponent(layout, form) {
  // Synced at once, so the shown maximum and position replace their -1 start values with the
  // clamped state.
  Sync();
}

HeadlessForm::HeadlessForm(const FormLayout& layout, HeadlessApplication& application)
    : FormBase(layout, application),
      application_(application),
      frame_{0, 0, layout.client_width, layout.client_height} {}

Button& HeadlessForm::CreateButton(const ComponentLayout& layout) {
  return KeepHeadless(std::make_unique<HeadlessButton>(layout, *this, application_), layout, true);
}

ListBox& HeadlessForm::CreateListBox(const ComponentLayout& layout) {
  return KeepHeadless(std::make_unique<HeadlessListBox>(layout, *this), layout, true);
}

EditBox& HeadlessForm::CreateEditBox(const ComponentLayout& layout) {
  return KeepHeadless(std::make_unique<HeadlessEditBox>(layout, *this), layout, true);
}

ProgressBar& HeadlessForm::CreateProgressBar(const ComponentLayout& layout) {
  // Progress bars are no tab stops, and they take whatever clock the application holds when each
  // bar is created.
  return KeepHeadless(
      std::make_unique<HeadlessProgressBar>(layout, *this, application_.progress_clock), layout,
      false);
}

void HeadlessForm::ApplyTabOrder(const std::vector<const HeadlessComponent*>& order) {
  tab_order_.clear();
  for (const HeadlessComponent* component : order) tab_order_.push_back(component->Layout().name);
}

Bounds HeadlessForm::DesktopBounds() const { return application_.desktop; }

void HeadlessForm::MoveFrame(int left, int top) {
  frame_.left = left;
  frame_.top = top;
  ++moves_;
}

HeadlessApplication::HeadlessApplication(std::string_view program_path) {
  SetProgramPath(program_path);
  SetProgramFolder(std::filesystem::path(program_path).parent_path().string());
}

std::unique_ptr<ShownForm> HeadlessApplication::NewForm(const FormLayout& layout) {
  return std::make_unique<HeadlessForm>(layout, *this);
}

void HeadlessApplication::Terminate() {
  Post([this] { terminated_ = true; });
}

int HeadlessApplication::RunLoop() {
  // Reset on every run, so a terminate used up by an earlier run does not end this one.
  terminated_ = false;
  while (!terminated_) {
    if (events_.empty()) return kOutOfEvents;
    // Moved out and popped before it runs, so an event that posts more events leaves the running
    // one intact.
    const std::function<void()> event = std::move(events_.front());
    events_.pop_front();
    event();
  }
  return 0;
}

void HeadlessApplication::ShowMessageBox(std::string_view text, std::string_view caption,
                                         MessageIcon icon, ShownForm* owner) {
  Record({std::string(text), std::string(caption), icon, owner != nullptr});
}

bool HeadlessApplication::ShowQuestionBox(std::string_view text, std::string_view caption,
                                          ShownForm* owner) {
  bool yes = false;
  // Example: with true and then false queued, the first question gets Yes, the second No, and a
  // third No by default.
  if (!answers_.empty()) {
    yes = answers_.front();
    answers_.pop_front();
  }
  Record({std::string(text), std::string(caption), MessageIcon::kInformation, owner != nullptr,
          true, yes});
  return yes;
}

void HeadlessApplication::Record(const ShownBox& box) {
  boxes_.push_back(box);
  // The handler runs after the box is stored, so Boxes() already ends with it.
  if (on_box_) on_box_(box);
}

}  // namespace linecipher::platform::headless
