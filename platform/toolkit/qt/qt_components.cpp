#include <QKeyEvent>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/toolkit/qt/qt_backend.hpp"
#include "text/cp1251.hpp"

namespace linecipher::platform::qt {

namespace {

QString Decode(std::string_view text) {
  static QStringDecoder decoder("windows-1251");
  if (decoder.isValid()) return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
  // A Qt built without that codec: the program's own table gives the same characters.
  return QString::fromStdString(cp1251::ToUtf8(text));
}

void Place(QWidget* widget, const ComponentLayout& layout) {
  widget->setObjectName(QString::fromStdString(layout.name));
  const Bounds& bounds = layout.bounds;
  widget->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
  if (!layout.visible) widget->hide();  // explicitly hidden: showing the form leaves it hidden
}

// A push button that Enter clicks too, like Space, when it has the focus.
class PushButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
      event->accept();
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// Rows as high as the list's inside, so that a one-line list shows one whole row and nothing
// of the next.
class OneRowDelegate final : public QStyledItemDelegate {
 public:
  explicit OneRowDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    return {hint.width(), std::max(hint.height(), view_->height() - 2 * view_->frameWidth())};
  }

 private:
  QListView* view_;
};

}  // namespace

QString FromCp1251(std::string_view text) { return Decode(text); }

void LinesModel::Reset(int count) {
  beginResetModel();
  count_ = count;
  endResetModel();
}

int LinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant LinesModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || index.row() < 0) return {};
  const auto line = list_.LineAt(static_cast<std::size_t>(index.row()));
  return line ? QVariant(Decode(*line)) : QVariant();
}

QtListBox::QtListBox(const ComponentLayout& layout, QWidget* parent)
    : ListBoxBase(layout), view_(new QListView(parent)) {
  view_->setModel(&model_);
  view_->setUniformItemSizes(true);
  // Laid out a batch of rows at a time while the application waits for events, so that a
  // result list of a million lines shows at once: all at once, the layout takes a pass over
  // every row before the completion box can appear.
  view_->setLayoutMode(QListView::Batched);
  view_->setBatchSize(1000);
  view_->setItemDelegate(new OneRowDelegate(view_));
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setFocusPolicy(Qt::StrongFocus);
  Place(view_, layout);
}

QtButton::QtButton(const ComponentLayout& layout, QWidget* parent, ApplicationBase& application)
    : ButtonBase(layout, application), button_(new PushButton(Decode(layout.caption), parent)) {
  button_->setAutoDefault(false);
  button_->setDefault(false);
  button_->setFocusPolicy(Qt::StrongFocus);
  Place(button_, layout);
  QObject::connect(button_, &QPushButton::clicked, [this] { Clicked(); });
}

QtEditBox::QtEditBox(const ComponentLayout& layout, QWidget* parent)
    : EditBoxBase(layout), edit_(new QLineEdit(parent)) {
  Place(edit_, layout);
}

void QtEditBox::ShowText(const std::string& text) { edit_->setText(Decode(text)); }

QtProgressBar::QtProgressBar(const ComponentLayout& layout, QWidget* parent)
    : ProgressBarBase(layout), bar_(new QProgressBar(parent)) {
  bar_->setOrientation(Qt::Horizontal);
  bar_->setTextVisible(false);
  bar_->setFocusPolicy(Qt::NoFocus);
  Place(bar_, layout);
  Sync();
}

void QtProgressBar::ShowProgress(std::int32_t max, std::int32_t position) {
  // A range of 0 to 0 would turn the widget into a busy indicator: show it empty instead.
  if (max == 0) {
    bar_->setRange(0, 1);
    bar_->setValue(0);
    return;
  }
  bar_->setRange(0, max);
  bar_->setValue(position);
}

}  // namespace linecipher::platform::qt
