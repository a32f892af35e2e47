/*
 * Declares the Qt Widgets backend. Each component wraps one Qt widget whose parent is the form's
 * widget, so Qt deletes it with the form. The shared base keeps the values, and these classes only
 * show them. A list box shows its lines through LinesModel, which holds only a row count and asks
 * the list for a line whenever Qt draws that row.
 */
#pragma once

// The Qt 6 Widgets backend of the toolkit layer: the widget calls only, on the bookkeeping of
// platform/form_base.hpp. Only this folder includes Qt headers.

#include <QAbstractListModel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "platform/toolkit/form_base.hpp"

namespace linecipher::platform::qt {

class QtApplication;

/// Code page 1251 to a QString, with Qt's own codec.
QString FromCp1251(std::string_view text);

class QtListBox;

/// The rows of a list box: as many as at its last sync, each read from its lines when drawn.
class LinesModel final : public QAbstractListModel {
 public:
  // Keeps only a reference to its list, so the list must outlive the model; QtListBox holds the
  // model as a member.
  explicit LinesModel(const QtListBox& list) : list_(list) {}
  void Reset(int count);
  int rowCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const QtListBox& list_;
  // Stays as the last Reset left it, even when the lines change in between.
  int count_ = 0;
};

class QtListBox final : public ListBoxBase {
 public:
  QtListBox(const ComponentLayout& layout, QWidget* parent);
  bool Visible() const override { return view_->isVisible(); }
  QListView* widget() const { return view_; }

 protected:
  void ShowCount(int count) override { model_.Reset(count); }

 private:
  LinesModel model_{*this};
  QListView* view_;
};

class QtButton final : public ButtonBase {
 public:
  QtButton(const ComponentLayout& layout, QWidget* parent, ApplicationBase& application);
  bool Visible() const override { return button_->isVisible(); }
  /// Through the widget, which then emits its clicked signal as for the user's click.
  void Click() override { button_->click(); }
  QPushButton* widget() const { return button_; }

 private:
  QPushButton* button_;
};

class QtEditBox final : public EditBoxBase {
 public:
  QtEditBox(const ComponentLayout& layout, QWidget* parent);
  bool Visible() const override { return edit_->isVisible(); }
  QLineEdit* widget() const { return edit_; }

 protected:
  void ShowText(const std::string& text) override;

 private:
  QLineEdit* edit_;
};

class QtProgressBar final : public ProgressBarBase {
 public:
  QtProgressBar(const ComponentLayout& layout, QWidget* parent);
  bool Visible() const override { return bar_->isVisible(); }
  QProgressBar* widget() const { return bar_; }

 protected:
  void ShowProgress(std::int32_t max, std::int32_t position) override;

 private:
  QProgressBar* bar_;
};

class FormWidget;

class QtForm final : public FormBase<QWidget*> {
 public:
  QtForm(const FormLayout& layout, QtApplication& application);
  ~QtForm() override;
  Button& CreateButton(const ComponentLayout& layout) override;
  ListBox& CreateListBox(const ComponentLayout& layout) override;
  EditBox& CreateEditBox(const ComponentLayout& layout) override;
  ProgressBar& CreateProgressBar(const ComponentLayout& layout) override;
  bool Visible() const override;
  QWidget* widget() const;

 protected:
  void AcceptDrops() override;
  void ApplyTabOrder(const std::vector<QWidget*>& order) override;
  void ShowWindow() override;
  // Show calls this right after activating the window, hence the active-window reason.
  void Focus(QWidget* widget) override { widget->setFocus(Qt::ActiveWindowFocusReason); }
  Bounds DesktopBounds() const override;
  Bounds FrameBounds() const override;
  void MoveFrame(int left, int top) override;

 private:
  // A unique pointer lets FormWidget stay incomplete here, which is why the destructor is declared
  // out of line.
  std::unique_ptr<FormWidget> widget_;
};

class QtApplication final : public ApplicationBase {
 public:
  explicit QtApplication(char* program);
  ~QtApplication() override;
  void Initialize() override;
  void Terminate() override;

 protected:
  std::unique_ptr<ShownForm> NewForm(const FormLayout& layout) override;
  // Blocks in Qt's event loop until the exit that Terminate queued.
  int RunLoop() override { return QApplication::exec(); }
  void ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                      ShownForm* owner) override;
  bool ShowQuestionBox(std::string_view text, std::string_view caption, ShownForm* owner) override;

 private:
  // QApplication keeps references to this count and array, so they must live as long as app_; they
  // hold the program name and a closing null.
  int argc_ = 1;
  char* argv_[2];
  // Declared last, so it is built after argc_ and argv_ and destroyed before them.
  std::unique_ptr<QApplication> app_;
};

}  // namespace linecipher::platform::qt
