#pragma once

// What every backend's form and components share: names, handlers, texts and progress values
// as set, the lines a list shows, the tab order, the first focus and the centring. A backend
// derives from these and adds only the widget calls.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/toolkit/application_base.hpp"

namespace linecipher::platform {

/// Where a window of `width` by `height` pixels stands when centred on `desktop`: in the
/// middle, or along an axis where the window is the larger, at the desktop's near edge.
Bounds CentredOn(const Bounds& desktop, int width, int height);

template <class Interface>
class ComponentBase : public Interface {
 public:
  const std::string& Name() const final { return name_; }

 protected:
  explicit ComponentBase(const ComponentLayout& layout) : name_(layout.name) {}

 private:
  std::string name_;
};

class ButtonBase : public ComponentBase<Button> {
 public:
  void SetOnClick(std::function<void()> handler) final { handler_ = std::move(handler); }
  void Click() override { Clicked(); }

 protected:
  ButtonBase(const ComponentLayout& layout, ApplicationBase& application)
      : ComponentBase(layout), application_(application) {}
  /// What a click does: runs the handler inside the event boundary.
  void Clicked() { application_.Dispatch(handler_); }

 private:
  ApplicationBase& application_;
  std::function<void()> handler_;
};

class ListBoxBase : public ComponentBase<ListBox> {
 public:
  void SetLines(const TextLines& lines) final {
    lines_ = &lines;
    Sync();
  }
  /// Shows as many rows as there are lines now (the widget's count is an int).
  void Sync() { ShowCount(static_cast<int>(std::min<std::size_t>(Count(), INT_MAX))); }
  /// The number of lines now, which may differ from the rows shown until the next Sync.
  std::size_t Count() const { return lines_ ? lines_->Count() : 0; }
  /// Line `i` as it is now; nothing for a row whose line has gone since the last Sync.
  std::optional<std::string_view> LineAt(std::size_t i) const {
    if (i >= Count()) return std::nullopt;
    return lines_->Line(i);
  }

 protected:
  using ComponentBase::ComponentBase;
  virtual void ShowCount(int count) = 0;

 private:
  const TextLines* lines_ = nullptr;
};

class EditBoxBase : public ComponentBase<EditBox> {
 public:
  void SetText(std::string_view text) final {
    text_ = std::string(text);
    ShowText(text_);
  }
  const std::string& Text() const final { return text_; }

 protected:
  using ComponentBase::ComponentBase;
  virtual void ShowText(const std::string& text) = 0;

 private:
  std::string text_;
};

class ProgressBarBase : public ComponentBase<ProgressBar> {
 public:
  void SetMax(std::int32_t max) final {
    if (state_.SetMax(max)) Sync();
  }
  void SetPosition(std::int32_t position) final {
    if (state_.SetPosition(position)) Sync();
  }
  std::int32_t Max() const final { return state_.Max(); }
  std::int32_t Position() const final { return state_.Position(); }
  /// Shows the current range and position now: a maximum below 0 as 0, the position within
  /// the range.
  void Sync() {
    state_.Shown();
    const std::int32_t max = std::max(state_.Max(), 0);
    ShowProgress(max, std::clamp(state_.Position(), 0, max));
  }

 protected:
  explicit ProgressBarBase(const ComponentLayout& layout) : ComponentBase(layout) {}
  ProgressBarBase(const ComponentLayout& layout, ProgressState::Clock clock)
      : ComponentBase(layout), state_(std::move(clock)) {}
  /// `max` is at least 0, and `position` from 0 to `max`.
  virtual void ShowProgress(std::int32_t max, std::int32_t position) = 0;

 private:
  ProgressState state_;
};

/// A form's bookkeeping. `Widget` is what the backend's widget calls take: a QWidget*, an HWND.
template <typename Widget>
class FormBase : public ShownForm {
 public:
  void SetOnShow(std::function<void()> handler) final { on_show_ = std::move(handler); }
  void SetOnFileDrop(FileDropHandler handler) final {
    on_drop_ = std::move(handler);
    AcceptDrops();
  }
  const FormLayout& Layout() const { return layout_; }
  /// The component named `name` if it is a `T`, or null.
  template <class T>
  T* Find(std::string_view name) const {
    for (const KeptComponent& kept : components_) {
      if (kept.component->Name() == name) return dynamic_cast<T*>(kept.component.get());
    }
    return nullptr;
  }
  /// The component that `widget` shows if it is a `T`, or null.
  template <class T>
  T* ComponentOf(Widget widget) const {
    for (const KeptComponent& kept : components_) {
      if (kept.widget == widget) return dynamic_cast<T*>(kept.component.get());
    }
    return nullptr;
  }

  /// The start order: the show event while the form is still hidden, the tab order, the
  /// window shown (centred on the desktop the first time, if its layout says so), then the
  /// focus on the first component in tab order that the layout shows. Nothing when visible.
  void Show() final {
    if (Visible()) return;
    application_.Dispatch(on_show_);
    std::stable_sort(tab_stops_.begin(), tab_stops_.end(),
                     [](const TabStop& a, const TabStop& b) { return a.order < b.order; });
    std::vector<Widget> order;
    for (const TabStop& stop : tab_stops_) order.push_back(stop.widget);
    ApplyTabOrder(order);
    const bool centre = layout_.desktop_centre && !centred_;
    centred_ = true;
    // Centred by the outer size: known before showing where the platform draws no frame, and
    // otherwise taken again once the window is shown.
    if (centre) Centre();
    ShowWindow();
    if (centre) Centre();
    for (const TabStop& stop : tab_stops_) {
      if (stop.shown) {
        Focus(stop.widget);
        break;
      }
    }
  }

  void Sync() final {
    for (ListBoxBase* list : lists_) list->Sync();
    for (ProgressBarBase* bar : bars_) bar->Sync();
  }

 protected:
  FormBase(const FormLayout& layout, ApplicationBase& application)
      : layout_(layout), application_(application) {}
  ApplicationBase& Application() const { return application_; }

  /// Keeps `component`, which `widget` shows, for the form's life; a tab stop at its layout's
  /// place when `tab_stop`.
  template <class T>
  T& Keep(std::unique_ptr<T> component, const ComponentLayout& layout, Widget widget,
          bool tab_stop) {
    T& kept = *component;
    if (tab_stop) tab_stops_.push_back({layout.tab_order, widget, layout.visible});
    if constexpr (std::is_base_of_v<ListBoxBase, T>) lists_.push_back(&kept);
    if constexpr (std::is_base_of_v<ProgressBarBase, T>) bars_.push_back(&kept);
    components_.push_back({std::move(component), widget});
    return kept;
  }

  /// What a file dropped on `target` (a component's widget, or anything else for the form)
  /// does: runs the drop handler inside the event boundary.
  void Dropped(const std::string& path, Widget target) {
    if (!on_drop_ || path.empty()) return;
    const Component* onto = ComponentOf<Component>(target);
    application_.Dispatch([&] { on_drop_(path, onto); });
  }
  bool TakesDrops() const { return static_cast<bool>(on_drop_); }

  // The widget calls.
  /// Lets the window take files dropped on it.
  virtual void AcceptDrops() {}
  /// Makes Tab move through `order`, first to last.
  virtual void ApplyTabOrder(const std::vector<Widget>& order) = 0;
  /// Makes the window visible and active.
  virtual void ShowWindow() = 0;
  virtual void Focus(Widget widget) = 0;
  /// The whole desktop, all screens together.
  virtual Bounds DesktopBounds() const = 0;
  /// The window's outer place and size, frame included.
  virtual Bounds FrameBounds() const = 0;
  /// Moves the window's outer top left corner to (`left`, `top`).
  virtual void MoveFrame(int left, int top) = 0;

 private:
  struct TabStop {
    int order;
    Widget widget;
    bool shown;
  };
  struct KeptComponent {
    std::unique_ptr<Component> component;
    Widget widget;
  };

  void Centre() {
    const Bounds frame = FrameBounds();
    const Bounds place = CentredOn(DesktopBounds(), frame.width, frame.height);
    if (place.left != frame.left || place.top != frame.top) MoveFrame(place.left, place.top);
  }

  FormLayout layout_;
  ApplicationBase& application_;
  std::function<void()> on_show_;
  FileDropHandler on_drop_;
  std::vector<KeptComponent> components_;
  std::vector<TabStop> tab_stops_;
  std::vector<ListBoxBase*> lists_;
  std::vector<ProgressBarBase*> bars_;
  bool centred_ = false;
};

}  // namespace linecipher::platform
