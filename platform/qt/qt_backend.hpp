/*
 * Declares the Qt Widgets side of the toolkit layer: an application that owns its forms, and forms
 * that own their buttons, lists, edit boxes and progress bars as components. A form keeps
 * non-owning pointers to its lists and progress bars beside the owning component list, so that
 * QtForm::Sync can bring just those widgets up to date after handlers have run. Lists reach Qt
 * through LinesModel, which holds a pointer to the caller's lines rather than its own rows.
 * Closing a form's window terminates the whole application.
 */
#pragma once

// The Qt 6 Widgets backend of the toolkit layer. Only this folder includes Qt headers.

#include <QAbstractListModel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/application_base.hpp"

namespace linecipher::platform::qt {

class QtApplication;

/// Code page 1251 to a QString, with Qt's own codec.
QString FromCp1251(std::string_view text);

// The pointer given to SetLines is kept, not copied, so those lines must stay alive for as long as
// the view may ask for rows.
class LinesModel final : public QAbstractListModel {
 public:
  void SetLines(const TextLines* lines);
  /// Takes the current lines; until then the view sees the count of the last reset, and rows
  /// that have gone since read as empty.
  void Reset();
  int rowCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const TextLines* lines_ = nullptr;
  // This is the only row count the view is told of. It changes only in Reset, so the view's idea
  // of the size stays fixed between resets.
  int count_ = 0;
};

class QtListBox final : public ListBox {
 public:
  QtListBox(const ComponentSpec& desc, QWidget* parent);
  const std::string& Name() const override { return name_; }
  bool Visible() const override { return view_->isVisible(); }
  void SetLines(const TextLines& lines) override;
  // QtForm::Sync calls this for every list the form created.
  void Sync() { model_.Reset(); }
  QListView* widget() const { return view_; }

 private:
  std::string name_;
  LinesModel model_;
  QListView* view_;
};

class QtButton final : public Button {
 public:
  QtButton(const ComponentSpec& desc, QWidget* parent, QtApplication& application);
  const std::string& Name() const override { return name_; }
  bool Visible() const override { return button_->isVisible(); }
  void SetOnClick(std::function<void()> handler) override { handler_ = std::move(handler); }
  // QPushButton::click emits the same signals as a press by the user, so a click from code and a
  // click from the mouse take the same path.
  void Click() override { button_->click(); }
  QPushButton* widget() const { return button_; }

 private:
  std::string name_;
  QPushButton* button_;
  std::function<void()> handler_;
};

class QtEditBox final : public EditBox {
 public:
  QtEditBox(const ComponentSpec& desc, QWidget* parent);
  const std::string& Name() const override { return name_; }
  bool Visible() const override { return edit_->isVisible(); }
  void SetText(std::string_view text) override;
  const std::string& Text() const override { return text_; }
  QLineEdit* widget() const { return edit_; }

 private:
  std::string name_;
  // A copy of the text as std::string, so that Text can hand out a reference; the QLineEdit itself
  // holds a QString.
  std::string text_;
  QLineEdit* edit_;
};

class QtProgressBar final : public ProgressBar {
 public:
  QtProgressBar(const ComponentSpec& desc, QWidget* parent);
  const std::string& Name() const override { return name_; }
  bool Visible() const override { return bar_->isVisible(); }
  void SetMax(std::int32_t max) override {
    if (state_.SetMax(max)) Sync();
  }
  void SetPosition(std::int32_t position) override {
    if (state_.SetPosition(position)) Sync();
  }
  std::int32_t Max() const override { return state_.Max(); }
  std::int32_t Position() const override { return state_.Position(); }
  /// Shows the current range and position now.
  void Sync();
  QProgressBar* widget() const { return bar_; }

 private:
  std::string name_;
  QProgressBar* bar_;
  // Holds the range and position, so that Max and Position are answered from here without reading
  // bar_.
  ProgressState state_;
};

class FormWidget;

class QtForm final : public Form {
 public:
  QtForm(const FormSpec& desc, QtApplication& application);
  // Defined out of line, where FormWidget is a complete type, so that widget_'s unique_ptr can
  // destroy it.
  ~QtForm() override;
  void SetOnShow(std::function<void()> handler) override { on_show_ = std::move(handler); }
  Button& CreateButton(const ComponentSpec& desc) override;
  ListBox& CreateListBox(const ComponentSpec& desc) override;
  EditBox& CreateEditBox(const ComponentSpec& desc) override;
  ProgressBar& CreateProgressBar(const ComponentSpec& desc) override;
  bool Visible() const override;

  /// Raises the show event, then makes the window visible, centred when so specified.
  void Show();
  /// Brings lists and progress bars up to date with what the handlers changed.
  void Sync();
  QWidget* widget() const;

 private:
  void Centre();

  QtApplication& application_;
  // A copy of the spec, because Show reads desktop_centre long after construction.
  FormSpec desc_;
  std::unique_ptr<FormWidget> widget_;
  std::function<void()> on_show_;
  // Owns every component. lists_ and bars_ point into it and live exactly as long as it does.
  std::vector<std::unique_ptr<Component>> components_;
  // Each entry pairs a tab_order with its widget. Show sorts them stably, so equal orders keep
  // their creation order. Progress bars are never added here.
  std::vector<std::pair<int, QWidget*>> tab_stops_;
  std::vector<QtListBox*> lists_;
  std::vector<QtProgressBar*> bars_;
  // Set after the first Show, so a window that is hidden and shown again is not moved back to the
  // centre.
  bool centred_ = false;
};

class QtApplication final : public ApplicationBase {
 public:
  explicit QtApplication(char* program);
  void Initialize() override;
  Form& CreateForm(const FormSpec& desc) override;
  int Run() override;
  void Terminate() override;
  void MessageBox(std::string_view text, std::string_view caption, MessageIcon icon) override;
  const std::string& Title() const override { return title_; }
  // The first form created, or null before any form exists.
  QtForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

 protected:
  void SyncForms() override;

 private:
  // QApplication keeps a reference to argc, so the count must outlive app_; that is why it is a
  // member and not a local.
  int argc_ = 1;
  char* argv_[2];
  std::unique_ptr<QApplication> app_;
  std::vector<std::unique_ptr<QtForm>> forms_;
  std::string title_;
};

}  // namespace linecipher::platform::qt
