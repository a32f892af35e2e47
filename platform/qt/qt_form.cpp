#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/qt/qt_backend.hpp"

namespace linecipher::platform::qt {

// The window itself: closing it terminates the application, as the exit command does.
class FormWidget final : public QWidget {
 public:
  explicit FormWidget(QtApplication& application) : application_(application) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    application_.Terminate();
  }

 private:
  QtApplication& application_;
};

QtForm::QtForm(const FormSpec& desc, QtApplication& application)
    : application_(application), desc_(desc), widget_(std::make_unique<FormWidget>(application)) {
  QWidget* w = widget_.get();
  w->setWindowTitle(FromCp1251(desc.caption));
  if (desc.tool_window) {
    w->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint);
    // Qt switches this off for tool windows; the main window's close must end the program.
    w->setAttribute(Qt::WA_QuitOnClose, true);
  }
  w->setFixedSize(desc.client_width, desc.client_height);
  QFont font(QString::fromStdString(desc.font_family));
  font.setPixelSize(desc.font_pixels);
  font.setStyleHint(QFont::SansSerif);  // the family may be missing; any sans with Cyrillic
  w->setFont(font);
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

QtForm::~QtForm() = default;

QWidget* QtForm::widget() const { return widget_.get(); }

bool QtForm::Visible() const { return widget_->isVisible(); }

Button& QtForm::CreateButton(const ComponentSpec& desc) {
  auto button = std::make_unique<QtButton>(desc, widget_.get(), application_);
  tab_stops_.emplace_back(desc.tab_order, button->widget());
  return static_cast<Button&>(*components_.emplace_back(std::move(button)));
}

ListBox& QtForm::CreateListBox(const ComponentSpec& desc) {
  auto list = std::make_unique<QtListBox>(desc, widget_.get());
  tab_stops_.emplace_back(desc.tab_order, list->widget());
  lists_.push_back(list.get());
  return static_cast<ListBox&>(*components_.emplace_back(std::move(list)));
}

EditBox& QtForm::CreateEditBox(const ComponentSpec& desc) {
  auto edit = std::make_unique<QtEditBox>(desc, widget_.get());
  tab_stops_.emplace_back(desc.tab_order, edit->widget());
  return static_cast<EditBox&>(*components_.emplace_back(std::move(edit)));
}

ProgressBar& QtForm::CreateProgressBar(const ComponentSpec& desc) {
  auto bar = std::make_unique<QtProgressBar>(desc, widget_.get());
  bars_.push_back(bar.get());
  return static_cast<ProgressBar&>(*components_.emplace_back(std::move(bar)));
}

void QtForm::Sync() {
  for (QtListBox* list : lists_) list->Sync();
  for (QtProgressBar* bar : bars_) bar->Sync();
}

void QtForm::Show() {
  if (widget_->isVisible()) return;
  application_.Dispatch(on_show_);

  std::stable_sort(tab_stops_.begin(), tab_stops_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < tab_stops_.size(); ++i) {
    QWidget::setTabOrder(tab_stops_[i - 1].second, tab_stops_[i].second);
  }
  // The focus goes to the first component in tab order that can take it.
  for (const auto& [order, stop] : tab_stops_) {
    if (!stop->isHidden()) {
      stop->setFocus(Qt::ActiveWindowFocusReason);
      break;
    }
  }
  // Centred by the outer size: known before showing where the platform draws no frame, and
  // otherwise taken again once the window is shown.
  if (desc_.desktop_centre && !centred_) Centre();
  widget_->show();
  if (desc_.desktop_centre && !centred_) Centre();
  centred_ = true;
  widget_->activateWindow();
}

void QtForm::Centre() {
  // The desktop is all screens together.
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  const QSize size = widget_->frameGeometry().size();
  const QPoint place(desktop.left() + std::max(0, (desktop.width() - size.width()) / 2),
                     desktop.top() + std::max(0, (desktop.height() - size.height()) / 2));
  if (widget_->frameGeometry().topLeft() != place) widget_->move(place);
}

}  // namespace linecipher::platform::qt
