/*
 * Builds a Qt window from a FormLayout and adds the form's components to it. FormWidget is the
 * top-level QWidget: its drag and drop handlers pass the first local file, with the child under
 * the cursor, through on_drop to the form's Dropped, and closing it terminates the application.
 * Each Create method parents a Qt component to that widget and passes it to Keep. The remaining
 * methods carry out the form's tab order, showing, and positioning.
 */
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <functional>
#include <utility>

#include "platform/toolkit/qt/qt_backend.hpp"

namespace linecipher::platform::qt {

namespace {

// The first local file of a drag, as file names take it; empty when it has none.
std::string DraggedFile(const QMimeData* data) {
  // A null payload or one without URLs yields an empty path.
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    // Remote URLs are skipped; the local path is converted with QFile's 8-bit file name encoding.
    if (url.isLocalFile()) return QFile::encodeName(url.toLocalFile()).toStdString();
  }
  return {};
}

}  // namespace

// The window itself: closing it terminates the application, as the exit command does; a file
// dropped on it goes to the form, with the child widget it was dropped on.
class FormWidget final : public QWidget {
 public:
  explicit FormWidget(QtApplication& application) : application_(application) {}
  std::function<void(const std::string&, QWidget*)> on_drop;

 protected:
  // Accepting lets the window close, and Terminate ends the dispatch loop.
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    application_.Terminate();
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Without this acceptance Qt treats the drag as refused, so dropEvent never runs for drags
    // without a local file.
    if (!DraggedFile(event->mimeData()).empty()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    const std::string path = DraggedFile(event->mimeData());
    // The drop is left unaccepted when there is no path or no handler.
    if (path.empty() || !on_drop) return;
    event->acceptProposedAction();
    // childAt returns null when the point lies on the form itself rather than on a child.
    on_drop(path, childAt(event->position().toPoint()));
  }

 private:
  QtApplication& application_;
};

QtForm::QtForm(const FormLayout& layout, QtApplication& application)
    : FormBase(layout, application), widget_(std::make_unique<FormWidget>(application)) {
  QWidget* w = widget_.get();
  w->setObjectName(QString::fromStdString(layout.class_name));
  w->setWindowTitle(FromCp1251(layout.caption));
  if (layout.tool_window) {
    // These flags replace any earlier ones, so the window gets only a title and a close button.
    w->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint);
    // Qt switches this off for tool windows; the main window's close must end the program.
    w->setAttribute(Qt::WA_QuitOnClose, true);
  }
  w->setFixedSize(layout.client_width, layout.client_height);
  QFont font(QString::fromStdString(layout.font_family));
  font.setPixelSize(layout.font_pixels);
  font.setStyleHint(QFont::SansSerif);  // the family may be missing; any sans with Cyrillic
  w->setFont(font);
  QPalette palette = w->palette();
  // The window background takes the button colour.
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  w->setPalette(palette);
  // Without this, the Window colour set above might not be painted behind the children.
  w->setAutoFillBackground(true);
  // Capturing this is bounded by widget_, which this form owns.
  widget_->on_drop = [this](const std::string& path, QWidget* target) { Dropped(path, target); };
}

// Until this is called, dragEnterEvent never runs.
void QtForm::AcceptDrops() { widget_->setAcceptDrops(true); }

QtForm::~QtForm() = default;

QWidget* QtForm::widget() const { return widget_.get(); }

bool QtForm::Visible() const { return widget_->isVisible(); }

Button& QtForm::CreateButton(const ComponentLayout& layout) {
  auto button = std::make_unique<QtButton>(layout, widget_.get(), Application());
  QWidget* widget = button->widget();
  return Keep(std::move(button), layout, widget, true);
}

ListBox& QtForm::CreateListBox(const ComponentLayout& layout) {
  auto list = std::make_unique<QtListBox>(layout, widget_.get());
  QWidget* widget = list->widget();
  return Keep(std::move(list), layout, widget, true);
}

EditBox& QtForm::CreateEditBox(const ComponentLayout& layout) {
  auto edit = std::make_unique<QtEditBox>(layout, widget_.get());
  QWidget* widget = edit->widget();
  return Keep(std::move(edit), layout, widget, true);
}

ProgressBar& QtForm::CreateProgressBar(const ComponentLayout& layout) {
  auto bar = std::make_unique<QtProgressBar>(layout, widget_.get());
  QWidget* widget = bar->widget();
  return Keep(std::move(bar), layout, widget, false);
}

void QtForm::ApplyTabOrder(const std::vector<QWidget*>& order) {
  // Each adjacent pair is chained, so {a, b, c} gives a→b and b→c; fewer than two widgets does
  // nothing.
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void QtForm::ShowWindow() {
  widget_->show();
  // Activation follows show, because a hidden window cannot become active.
  widget_->activateWindow();
}

Bounds QtForm::DesktopBounds() const {
  // This spans every screen, so left and top can be negative.
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  return {desktop.left(), desktop.top(), desktop.width(), desktop.height()};
}

Bounds QtForm::FrameBounds() const {
  // Unlike geometry, frameGeometry includes the title bar and borders.
  const QRect frame = widget_->frameGeometry();
  return {frame.left(), frame.top(), frame.width(), frame.height()};
}

void QtForm::MoveFrame(int left, int top) { widget_->move(left, top); }

}  // namespace linecipher::platform::qt
