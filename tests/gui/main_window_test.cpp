// Drives the real window and its real message boxes on Qt's offscreen platform.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "cipher/key_tools.hpp"
#include "cipher/line_cipher.hpp"
#include "commands/messages.hpp"
#include "lib/temp_folder.hpp"
#include "platform/system/native_file_access.hpp"
#include "text/cp1251.hpp"
#include "window/main_form.hpp"

using namespace linecipher;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

// A snapshot of an open message box, and of the main window's state, taken when the closer timer
// found the box.
struct SeenBox {
  QString text;
  QString caption;
  QMessageBox::Icon icon;
  bool window_visible;  // the main window, while the box was open
  // The count of LB1Items when the box was seen.
  int table_entries;
  // -1 when the window or its bar is not found.
  int progress_position;  // as the widget showed it
  int progress_max;
};

// Converts code page 1251 bytes to a QString through UTF-8, for comparison with widget texts.
QString Qs(std::string_view cp1251_text) {
  return QString::fromStdString(cp1251::ToUtf8(cp1251_text));
}

}  // namespace

// QtTest runs the private slots in declaration order, and they share one application, form and
// window. Later tests rely on `window_` being set by startupShowsTheNoticeBeforeTheWindow, and
// closeBoxEndsTheProgram, the last slot, ends the program.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<platform::Application> application_;
  std::unique_ptr<TForm1> form_;
  QWidget* window_ = nullptr;
  // Fires in any running event loop, including a box's own modal loop, so a box is answered while
  // the call that opened it is still blocked.
  QTimer closer_;
  std::vector<SeenBox> boxes_;
  // A one-shot hook run after the next box is closed; it ends the first Run once the startup
  // notice has been answered.
  std::function<void()> after_first_box_;

  // Looks up a child by object name and stops the whole run when it is missing, instead of leaving
  // a null pointer for the test to dereference.
  template <typename T>
  T* Find(const char* name) {
    T* found = window_->findChild<T*>(name);
    if (!found) qFatal("no component %s", name);
    return found;
  }

  // Every 10 ms: records the open modal box, with what the window showed meanwhile, and
  // presses its OK button.
  void CloseBoxes() {
    // Only a modal QMessageBox counts; any other modal widget is left alone.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // `window_` is still null until the startup test picks it.
    auto* bar = window_ ? window_->findChild<QProgressBar*>("ProgressBar1") : nullptr;
    boxes_.push_back({box->text(), box->windowTitle(), box->icon(), window_ && window_->isVisible(),
                      form_->LB1Items.Count(), bar ? bar->value() : -1, bar ? bar->maximum() : -1});
    // Every box in these tests has exactly one button; a box with more fails the comparison.
    QCOMPARE(box->buttons().size(), 1);
    box->button(QMessageBox::Ok)->click();
    // std::exchange clears the hook before calling it, so it runs only once, even if calling it
    // opens another box.
    if (after_first_box_) std::exchange(after_first_box_, nullptr)();
  }

  void Click(const char* name) { Find<QPushButton>(name)->click(); }

  // The first row as the list view shows it, or an empty string when the view has no rows.
  QString FirstShownLine() {
    auto* list = Find<QListView>("ListBox2");
    return list->model()->rowCount() ? list->model()->index(0, 0).data().toString() : QString();
  }

 private slots:
  // argc and argv are static because the Qt application keeps using them after this function
  // returns. The timer starts before any event loop runs, and it works from the first loop onward.
  void initTestCase() {
    static int argc = 1;
    static char name[] = "linecipher_gui_tests";
    static char* argv[] = {name, nullptr};
    application_ = platform::CreateApplication(argc, argv);
    QVERIFY(application_);
    application_->Initialize();
    form_ = std::make_unique<TForm1>(*application_);
    Form1 = form_.get();
    connect(&closer_, &QTimer::timeout, this, [this] { CloseBoxes(); });
    closer_.start(10);
  }

  void startupShowsTheNoticeBeforeTheWindow() {
    // Falls back to the first top-level widget, but the loop below prefers the one that holds the
    // encrypt button.
    window_ = QApplication::topLevelWidgets().value(0);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->findChild<QPushButton*>("BPlim")) window_ = w;
    }
    QVERIFY(!window_->isVisible());
    QCOMPARE(form_->LB1Items.Count(), 0);  // nothing built before the show event

    // Run returns once the startup notice is closed, because the hook then calls Terminate.
    after_first_box_ = [this] { application_->Terminate(); };
    QCOMPARE(application_->Run(), 0);
    QCOMPARE(boxes_.size(), std::size_t{1});
    const SeenBox& notice = boxes_[0];
    QCOMPARE(notice.text, Qs(messages::StartupNotice()));
    QCOMPARE(messages::StartupNotice().size(), std::size_t{200});
    QCOMPARE(notice.caption, QString("Информация"));
    QCOMPARE(notice.icon, QMessageBox::Information);
    QVERIFY(!notice.window_visible);
    // The table of 162 entries is already built while the notice is open, and the window is still
    // hidden at that point.
    QCOMPARE(notice.table_entries, 162);

    QVERIFY(window_->isVisible());
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("BPlim"));
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QRect frame = window_->frameGeometry();
    // Centred on the desktop. For example, a desktop 1024 wide with a frame 520 wide gives a left
    // edge of (1024 - 520) / 2 = 252. The max with 0 pins a frame larger than the screen to the
    // screen's edge.
    QCOMPARE(frame.left(), desktop.left() + std::max(0, (desktop.width() - frame.width()) / 2));
    QCOMPARE(frame.top(), desktop.top() + std::max(0, (desktop.height() - frame.height()) / 2));
  }

  void windowProperties() {
    QCOMPARE(window_->windowTitle(), QString("ъх0Кя5"));
    QVERIFY(window_->windowFlags() & Qt::Tool);
    QVERIFY(window_->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window_->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window_->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(window_->minimumSize(), QSize(520, 54));
    QCOMPARE(window_->maximumSize(), QSize(520, 54));
    QCOMPARE(window_->size(), QSize(520, 54));
    QCOMPARE(window_->font().pixelSize(), 11);
    QCOMPARE(window_->palette().color(QPalette::Window),
             window_->palette().color(QPalette::Button));
  }

  // Each row holds a component's name, its geometry, its caption and whether it shows; hidden
  // components still have their place.
  void componentsAsLaidOut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("shown");
    QTest::newRow("LB1") << "LB1" << QRect(0, 88, 281, 69) << "" << false;
    QTest::newRow("BPlim") << "BPlim" << QRect(4, 4, 85, 25) << "Шифрование" << true;
    QTest::newRow("BRPlim") << "BRPlim" << QRect(96, 4, 85, 25) << "Расшифровка" << true;
    QTest::newRow("Bkluch") << "Bkluch" << QRect(376, 28, 75, 25) << "Ключ" << false;
    QTest::newRow("BQuit") << "BQuit" << QRect(460, 4, 57, 25) << "Выход" << true;
    QTest::newRow("ListBox1") << "ListBox1" << QRect(284, 88, 233, 69) << "" << false;
    QTest::newRow("ListBox2") << "ListBox2" << QRect(0, 32, 517, 21) << "" << true;
    QTest::newRow("BMKey") << "BMKey" << QRect(280, 28, 91, 25) << "Создфть Ключ" << false;
    QTest::newRow("E1") << "E1" << QRect(0, 64, 517, 21) << "" << false;
    QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(188, 8, 265, 17) << "" << true;
  }

  void componentsAsLaidOut() {
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    QFETCH(QString, caption);
    QFETCH(bool, shown);
    auto* widget = Find<QWidget>(name.toUtf8().constData());
    QCOMPARE(widget->geometry(), bounds);
    QCOMPARE(widget->isVisible(), shown);
    // Only buttons carry a caption. None of them is a default button, so Enter acts only on the
    // button that has the focus.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      QCOMPARE(button->text(), caption);
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
    }
  }

  void resultListIsOneRowHigh() {
    auto* list = Find<QListView>("ListBox2");
    QVERIFY(list->uniformItemSizes());
    QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // With two lines, the first row fills the list's inside and the second starts below it.
    form_->ListBox2Items.Clear();
    form_->ListBox2Items.Append("first");
    form_->ListBox2Items.Append("second");
    // This click also puts a new key into E1, as hiddenKeyTools shows.
    form_->BMKey.Click();  // any event: the list shows its lines after it
    QCOMPARE(list->model()->rowCount(), 2);
    // For example, a list 21 pixels high with a frame 1 pixel wide leaves 19 pixels inside.
    const int inside = list->height() - 2 * list->frameWidth();
    QCOMPARE(list->viewport()->height(), inside);
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QCOMPARE(first.top(), 0);
    QCOMPARE(first.height(), inside);
    QVERIFY(list->visualRect(list->model()->index(1, 0)).top() >= inside);
    form_->ListBox2Items.Clear();
    form_->BMKey.Click();
    QCOMPARE(list->model()->rowCount(), 0);
    auto* bar = Find<QProgressBar>("ProgressBar1");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
  }

  // Five Tab presses from the encrypt button visit only the visible controls and wrap around to
  // it; the hidden ones are skipped.
  void tabCyclesTheVisibleControls() {
    QApplication::setActiveWindow(window_);
    Find<QWidget>("BPlim")->setFocus();
    QStringList order;
    for (int i = 0; i < 5; ++i) {
      order << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"BPlim", "BRPlim", "BQuit", "ListBox2", "BPlim"}));
  }

  // Escape on the focused button neither closes the window nor opens a box. Return and Space each
  // run the encryption once, and each shows one box.
  void escapeDoesNothingAndEnterClicks() {
    TempFolder folder;
    WriteFile("1.txt", "x\r\n");
    boxes_.clear();
    QApplication::setActiveWindow(window_);
    auto* encrypt = Find<QWidget>("BPlim");
    encrypt->setFocus();
    QTest::keyClick(encrypt, Qt::Key_Escape);
    QVERIFY(window_->isVisible());
    QVERIFY(boxes_.empty());
    QTest::keyClick(encrypt, Qt::Key_Return);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].text, Qs(messages::EncryptDone()));
    QTest::keyClick(encrypt, Qt::Key_Space);
    QCOMPARE(boxes_.size(), std::size_t{2});
  }

  void encryptAndDecryptRoundTrip() {
    TempFolder folder;
    // The text has an LF, an empty line, a bare CR and no final line end.
    const std::string plain = cp1251::FromUtf8("Шифр\tи текст\n\n  пробелы  \rlast");
    WriteFile("1.txt", plain);
    boxes_.clear();
    Click("BPlim");
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].caption, QString("Информация"));
    QCOMPARE(boxes_[0].icon, QMessageBox::Information);
    // While the box is open the bar sits at its maximum of 3; after it closes, the bar is back at
    // 0.
    QCOMPARE(boxes_[0].progress_position, 3);  // at the maximum while the box is open
    QCOMPARE(boxes_[0].progress_max, 3);
    QCOMPARE(form_->ProgressBar1.Position(), 0);
    QCOMPARE(Find<QProgressBar>("ProgressBar1")->value(), 0);
    QCOMPARE(form_->ListBox2Items.Count(), std::size_t{4});
    QCOMPARE(Find<QListView>("ListBox2")->model()->rowCount(), 4);
    QCOMPARE(FirstShownLine(), Qs(form_->ListBox2Items.Line(0)));
    QCOMPARE(Find<QListView>("ListBox1")->model()->rowCount(), 0);  // the input is never gathered

    // Removing the plaintext means the decryption writes it fresh from 2.txt.
    std::filesystem::remove("1.txt");
    Click("BRPlim");
    QCOMPARE(boxes_.size(), std::size_t{2});
    QCOMPARE(boxes_[1].text, Qs(messages::DecryptDone()));
    // Decrypted text is written as the system's text, UTF-8 with LF here.
    QCOMPARE(ReadFile("1.txt"), std::string("Шифр\tи текст\n\n  пробелы  \nlast\n"));
    QCOMPARE(FirstShownLine(), QString("Шифр\tи текст"));
  }

  void overLongLineStopsWithTheErrorBox() {
    TempFolder folder;
    // The third line has 151 characters, one over the limit. The run stops there: two lines are
    // shown, the bar stays at 2, and no 2.txt is written.
    WriteFile("1.txt", "a\r\nb\r\n" + std::string(151, 'c') + "\r\nd\r\n");
    boxes_.clear();
    Click("BPlim");
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].text, QString("Неправильно! Длина строки не более 150 знаков!"));
    QCOMPARE(boxes_[0].caption, QString("Ошибка"));
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].progress_position, 2);
    QCOMPARE(form_->ProgressBar1.Position(), 2);
    QCOMPARE(form_->ListBox2Items.Count(), std::size_t{2});
    QVERIFY(!std::filesystem::exists("2.txt"));
  }

  void missingInputShowsTheStandardErrorBox() {
    TempFolder folder;
    boxes_.clear();
    Click("BRPlim");
    QCOMPARE(boxes_.size(), std::size_t{1});
    // In a fresh folder 2.txt does not exist; the toolkit's own error box reports it, using the
    // application title as its caption.
    const QString path = Qs(platform::NativeFileAccess::FullPath("2.txt"));
    QCOMPARE(boxes_[0].text, "Cannot open file \"" + path + "\". No such file or directory.");
    QCOMPARE(boxes_[0].caption, QString("linecipher_gui_tests"));
    QCOMPARE(boxes_[0].caption, QString::fromStdString(application_->Title()));
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QVERIFY(window_->isVisible());  // and usable again:
    WriteFile("1.txt", "again");
    Click("BPlim");
    QCOMPARE(boxes_.size(), std::size_t{2});
    QCOMPARE(boxes_[1].text, Qs(messages::EncryptDone()));
  }

  void secondShowKeepsTheTable() {
    const std::string entry5(form_->LB1Items.Entry(5));
    boxes_.clear();
    // A second show brings the notice back but does not rebuild the table: the count and entry 5
    // are the same as before.
    form_->FormShow();
    QCOMPARE(form_->LB1Items.Count(), 162);
    QCOMPARE(std::string(form_->LB1Items.Entry(5)), entry5);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].text, Qs(messages::StartupNotice()));
    QCOMPARE(Find<QListView>("LB1")->model()->rowCount(), 162);
  }

  void hiddenKeyTools() {
    TempFolder folder;
    WriteFile("1.txt", "x\r\ny\r\n");
    boxes_.clear();
    Click("BPlim");
    const std::string cipher = ReadFile("2.txt");
    // Bkluch shows the fingerprint of kept base alphabets 1 to 3 as the only result line. It
    // leaves 2.txt as it was and opens no box.
    form_->Bkluch.Click();
    QCOMPARE(form_->ListBox2Items.Count(), std::size_t{1});
    const std::string fingerprint =
        KeyFingerprint(form_->LB1Items.KeptBaseAlphabet(1), form_->LB1Items.KeptBaseAlphabet(2),
                       form_->LB1Items.KeptBaseAlphabet(3));
    QCOMPARE(std::string(form_->ListBox2Items.Line(0)), fingerprint);
    QCOMPARE(FirstShownLine(), Qs(fingerprint));
    QCOMPARE(ReadFile("2.txt"), cipher);
    QCOMPARE(boxes_.size(), std::size_t{1});  // no message of its own

    // Each click puts a new 160-character key into E1, which stays hidden, as BMKey does.
    form_->BMKey.Click();
    const std::string first = form_->E1.Text();
    form_->BMKey.Click();
    const std::string second = form_->E1.Text();
    QCOMPARE(second.size(), std::size_t{160});
    QVERIFY(first != second);
    QCOMPARE(Find<QLineEdit>("E1")->text(), Qs(second));
    QVERIFY(!Find<QWidget>("E1")->isVisible());
    QVERIFY(!Find<QWidget>("BMKey")->isVisible());
  }

  // Dropped through the real window: on the encrypt button the command runs at once with the
  // file as its input, the output beside it, and the box names the output by its full path.
  void fileDroppedOnAButtonRunsThatCommand() {
    TempFolder folder;
    std::filesystem::create_directory("docs");
    WriteFile("docs/notes.txt", "one\r\ntwo\r\n");
    const std::string docs = std::filesystem::absolute("docs").string();
    boxes_.clear();
    auto* button = Find<QWidget>("BPlim");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(docs + "/notes.txt"))});
    // The point is given in window coordinates because both events go to the window, which finds
    // the button under that point.
    const QPointF at = button->mapTo(window_, button->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &drop);
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].text, Qs(messages::DoneInFile(true, cp1251::FromUtf8(docs + "/2.txt"))));
    QCOMPARE(form_->ListBox2Items.Count(), std::size_t{2});
    // The dropped file itself is the input, so no 1.txt is ever made beside it.
    QVERIFY(!std::filesystem::exists(std::filesystem::path(docs) / "1.txt"));
    QCOMPARE(std::filesystem::current_path().string(), docs);  // the window works there now
  }

  // Linked to its desktop entry: the Wayland application id and the X11 class.
  void knownByItsDesktopEntry() {
    QCOMPARE(QGuiApplication::desktopFileName(), QString("linecipher"));
    QCOMPARE(QCoreApplication::applicationName(), QString("linecipher"));
  }

  // Closing the window ends the event loop, because the window has WA_QuitOnClose set; the timer
  // stops only after that.
  void closeBoxEndsTheProgram() {
    window_->close();
    QCOMPARE(QApplication::exec(), 0);
    closer_.stop();
    for (QWidget* w : QApplication::topLevelWidgets())
      QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
  }
};

// The macro makes no QApplication of its own; initTestCase creates the application through the
// platform layer.
QTEST_APPLESS_MAIN(MainWindowTest)
#include "main_window_test.moc"
