#pragma once

// A backend without widgets, for tests: it keeps what a toolkit would show (visibility, place,
// focus, tab order, rows, texts, progress) and records every message and question box, which it
// answers at once (a question as the test scripted it), so that a window's handlers and start
// order run and can be checked anywhere.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/form_base.hpp"

namespace linecipher::platform::headless {

class HeadlessApplication;
class HeadlessForm;

/// A message or question box as it was shown, with the main window's state while it was open.
struct ShownBox {
  std::string text;     // code page 1251
  std::string caption;  // code page 1251
  MessageIcon icon;     // a message box's; a question box has the question icon, not this
  bool window_visible;
  /// A question box, with Yes and No, rather than a message box with OK.
  bool question = false;
  /// The answer that the question box was given: true for Yes.
  bool yes = false;
};

/// What every headless component keeps: its layout and the form it belongs to.
class HeadlessComponent {
 public:
  HeadlessComponent(const ComponentLayout& layout, const HeadlessForm& form)
      : layout_(layout), form_(form) {}
  virtual ~HeadlessComponent() = default;
  const ComponentLayout& Layout() const { return layout_; }
  /// Shown when the form is and the layout shows it.
  bool Shown() const;

 private:
  ComponentLayout layout_;
  const HeadlessForm& form_;
};

class HeadlessButton final : public ButtonBase, public HeadlessComponent {
 public:
  HeadlessButton(const ComponentLayout& layout, const HeadlessForm& form,
                 ApplicationBase& application)
      : ButtonBase(layout, application), HeadlessComponent(layout, form) {}
  bool Visible() const override { return Shown(); }
};

class HeadlessListBox final : public ListBoxBase, public HeadlessComponent {
 public:
  HeadlessListBox(const ComponentLayout& layout, const HeadlessForm& form)
      : ListBoxBase(layout), HeadlessComponent(layout, form) {}
  bool Visible() const override { return Shown(); }
  /// The number of rows as the last sync left it.
  int ShownRows() const { return rows_; }

 protected:
  void ShowCount(int count) override { rows_ = count; }

 private:
  int rows_ = 0;
};

class HeadlessEditBox final : public EditBoxBase, public HeadlessComponent {
 public:
  HeadlessEditBox(const ComponentLayout& layout, const HeadlessForm& form)
      : EditBoxBase(layout), HeadlessComponent(layout, form) {}
  bool Visible() const override { return Shown(); }
  const std::string& ShownText() const { return shown_; }

 protected:
  void ShowText(const std::string& text) override { shown_ = text; }

 private:
  std::string shown_;
};

class HeadlessProgressBar final : public ProgressBarBase, public HeadlessComponent {
 public:
  HeadlessProgressBar(const ComponentLayout& layout, const HeadlessForm& form,
                      ProgressState::Clock clock);
  bool Visible() const override { return Shown(); }
  std::int32_t ShownMax() const { return shown_max_; }
  std::int32_t ShownPosition() const { return shown_position_; }

 protected:
  void ShowProgress(std::int32_t max, std::int32_t position) override {
    shown_max_ = max;
    shown_position_ = position;
  }

 private:
  std::int32_t shown_max_ = -1;
  std::int32_t shown_position_ = -1;
};

class HeadlessForm final : public FormBase<const HeadlessComponent*> {
 public:
  HeadlessForm(const FormLayout& layout, HeadlessApplication& application);
  Button& CreateButton(const ComponentLayout& layout) override;
  ListBox& CreateListBox(const ComponentLayout& layout) override;
  EditBox& CreateEditBox(const ComponentLayout& layout) override;
  ProgressBar& CreateProgressBar(const ComponentLayout& layout) override;
  bool Visible() const override { return visible_; }

  /// The component named `name`, or null.
  const HeadlessComponent* Find(std::string_view name) const {
    return FormBase::Find<const HeadlessComponent>(name);
  }
  /// The component named `name` if it is a `T`, or null.
  template <class T>
  const T* Find(std::string_view name) const {
    return FormBase::Find<const T>(name);
  }
  /// The outer place and size; there is no frame, so the size is the client area's.
  const Bounds& Frame() const { return frame_; }
  /// The names of the tab stops, in the order Tab visits them.
  const std::vector<std::string>& TabOrder() const { return tab_order_; }
  /// The name of the component with the focus; empty when none has it.
  const std::string& Focused() const { return focused_; }
  /// How often the window was moved.
  int Moves() const { return moves_; }
  /// Drops the file `path` on the component named `onto`, or on the form itself when no
  /// component has that name, as the user would.
  void Drop(const std::string& path, std::string_view onto = {}) { Dropped(path, Find(onto)); }
  /// Whether the form takes dropped files.
  bool TakesFiles() const { return TakesDrops(); }

 protected:
  void ApplyTabOrder(const std::vector<const HeadlessComponent*>& order) override;
  void ShowWindow() override { visible_ = true; }
  void Focus(const HeadlessComponent* component) override { focused_ = component->Layout().name; }
  Bounds DesktopBounds() const override;
  Bounds FrameBounds() const override { return frame_; }
  void MoveFrame(int left, int top) override;

 private:
  template <class T>
  T& KeepHeadless(std::unique_ptr<T> component, const ComponentLayout& layout, bool tab_stop) {
    const HeadlessComponent* widget = component.get();
    return Keep(std::move(component), layout, widget, tab_stop);
  }

  HeadlessApplication& application_;
  std::vector<std::string> tab_order_;
  std::string focused_;
  Bounds frame_;
  bool visible_ = false;
  int moves_ = 0;
};

class HeadlessApplication final : public ApplicationBase {
 public:
  /// The title and the program folder come from `program_path`, as from the program file's
  /// path.
  explicit HeadlessApplication(std::string_view program_path = "linecipher");

  void Initialize() override {}
  /// Queues the end of the dispatch loop behind the events already waiting.
  void Terminate() override;

  /// Queues `event` (a click, say) for the dispatch loop, which runs the queued events in order
  /// until it reaches the end that Terminate queued.
  void Post(std::function<void()> event) { events_.push_back(std::move(event)); }
  /// Called while each box is open, before it is closed: a message box with its OK button, a
  /// question box with the answer it was given.
  void SetOnMessageBox(std::function<void(const ShownBox&)> handler) {
    on_box_ = std::move(handler);
  }
  /// Queues the answer to a question box, true for Yes: each question box takes the first
  /// answer queued. With none queued, it is answered No, as its default button does.
  void QueueAnswer(bool yes) { answers_.push_back(yes); }
  /// Every message and question box shown so far, in order.
  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  /// The main window, once created.
  HeadlessForm* Main() const { return static_cast<HeadlessForm*>(MainForm()); }

  /// The desktop that forms are centred on.
  Bounds desktop{0, 0, 1024, 768};
  /// The clock of the progress bars created from now on.
  ProgressState::Clock progress_clock;

  /// What Run gives when the queued events run out before Terminate: a real loop would wait.
  static constexpr int kOutOfEvents = -1;

 protected:
  std::unique_ptr<ShownForm> NewForm(const FormLayout& layout) override;
  int RunLoop() override;
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                      ShownForm* owner) override;
  bool ShowQuestionBox(std::string_view text, std::string_view caption, ShownForm* owner) override;

 private:
  void Record(const ShownBox& box);

  std::deque<std::function<void()>> events_;
  std::deque<bool> answers_;
  std::function<void(const ShownBox&)> on_box_;
  std::vector<ShownBox> boxes_;
  bool terminated_ = false;
};

}  // namespace linecipher::platform::headless
