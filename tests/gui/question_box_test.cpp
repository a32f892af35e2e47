// The Qt backend's question box, shown for real on Qt's offscreen platform: its icon, caption,
// text and buttons, No the default, each way of answering it, and its owner.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/toolkit.hpp"
#include "text/cp1251.hpp"

using namespace linecipher;

namespace {

// Converts code page 1251 bytes to a QString through UTF-8, for comparison with the box's texts.
QString Qs(std::string_view cp1251_text) {
  return QString::fromStdString(cp1251::ToUtf8(cp1251_text));
}

// What a box showed while it was open.
struct SeenQuestion {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // their texts, in the order of the box
  // The text of the box's default button, left empty when the box has none; escape_button works
  // the same way.
  QString default_button;
  QString escape_button;
  bool application_modal = false;
  // Null when the box has no owner.
  QWidget* parent = nullptr;
};

}  // namespace

// Ask stores an answer and then blocks inside AskYesNo while the box runs its modal loop. The 5 ms
// timer fires in that loop, and Poll records the box and answers it, which lets AskYesNo return.
class QuestionBoxTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<platform::Application> application_;
  QTimer poll_;
  std::function<void(QMessageBox&)> answer_;
  std::vector<SeenQuestion> seen_;

  // Every 5 ms: the open box, once, recorded and then answered by `answer_`.
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // With no answer pending, the box is left alone, so each Ask records and answers exactly one
    // box.
    if (!box || !answer_) return;
    SeenQuestion seen{box->text(),
                      box->windowTitle(),
                      box->icon(),
                      {},
                      {},
                      {},
                      box->windowModality() == Qt::ApplicationModal,
                      box->parentWidget()};
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    if (QPushButton* button = box->defaultButton()) seen.default_button = button->text();
    if (QAbstractButton* button = box->escapeButton()) seen.escape_button = button->text();
    seen_.push_back(seen);
    // std::exchange clears the answer before it runs, so the same box is not recorded again if the
    // timer fires while the answer is still closing it.
    std::exchange(answer_, nullptr)(*box);
  }

  // Asks, answering the box with `answer` once it is open.
  bool Ask(std::function<void(QMessageBox&)> answer) {
    answer_ = std::move(answer);
    return application_->AskYesNo(cp1251::FromUtf8("Заменить файл «1.txt»?"),
                                  cp1251::FromUtf8("Вопрос"));
  }

  // Sends a press and a release straight to the box. `text` carries the typed character, which
  // letter shortcuts need.
  static void Key(QMessageBox& box, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&box, &release);
  }

 private slots:
  // argc and argv are static because the Qt application keeps using them after this function
  // returns.
  void initTestCase() {
    static int argc = 1;
    static char name[] = "question_box_test";
    static char* argv[] = {name, nullptr};
    application_ = platform::CreateApplication(argc, argv);
    QVERIFY(application_);
    application_->Initialize();
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    poll_.start(5);
  }

  void aQuestionWithYesAndNoTheDefault() {
    seen_.clear();
    QVERIFY(!Ask([](QMessageBox& box) { box.button(QMessageBox::No)->click(); }));
    QCOMPARE(seen_.size(), std::size_t{1});
    const SeenQuestion& seen = seen_[0];
    QCOMPARE(seen.text, Qs(cp1251::FromUtf8("Заменить файл «1.txt»?")));
    QCOMPARE(seen.caption, QString("Вопрос"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QStringList({"&Да", "&Нет"}));
    QCOMPARE(seen.default_button, QString("&Нет"));
    QCOMPARE(seen.escape_button, QString("&Нет"));
    QVERIFY(seen.application_modal);
    // No form exists yet, so the box has no owner.
    QCOMPARE(seen.parent, nullptr);  // no main window yet
  }

  // Each way must open exactly one box and give the expected answer. Enter, Escape and the close
  // box all mean No, because No is both the default and the escape button. The letters Д and Н
  // pick their buttons through the & shortcuts.
  void eachWayOfAnswering() {
    struct Way {
      const char* name;
      std::function<void(QMessageBox&)> answer;
      bool yes;
    };
    const auto yes = [](QMessageBox& box) { return box.button(QMessageBox::Yes); };
    const auto no = [](QMessageBox& box) { return box.button(QMessageBox::No); };
    const Way ways[] = {
        {"the Yes button", [&](QMessageBox& box) { yes(box)->click(); }, true},
        {"the No button", [&](QMessageBox& box) { no(box)->click(); }, false},
        {"Enter", [](QMessageBox& box) { Key(box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox& box) { Key(box, Qt::Key_Escape); }, false},
        {"the close box", [](QMessageBox& box) { box.close(); }, false},
        {"Yes's letter", [](QMessageBox& box) { Key(box, QChar(u'Д').unicode(), "д"); }, true},
        {"No's letter", [](QMessageBox& box) { Key(box, QChar(u'Н').unicode(), "н"); }, false},
        {"Enter once Tab has taken the focus to Yes",
         [&](QMessageBox& box) {
           // The box is made the active window so that focus and key clicks reach it.
           QApplication::setActiveWindow(&box);
           QCOMPARE(QApplication::focusWidget(), no(box));  // the focus starts on No
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
           QCOMPARE(QApplication::focusWidget(), yes(box));
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         true},
    };
    for (const Way& way : ways) {
      seen_.clear();
      const bool answer = Ask(way.answer);
      QVERIFY2(seen_.size() == 1, way.name);
      QVERIFY2(answer == way.yes, way.name);
    }
  }

  // Over the visible main window, the box is its child, as the message boxes are.
  void ownedByTheMainWindowOnceItShows() {
    // The form is shown by Run. singleShot with 0 asks only once the event loop is running and the
    // form is visible, and Terminate then lets Run return.
    platform::FormLayout layout;
    layout.class_name = "TMain";
    layout.client_width = 200;
    layout.client_height = 50;
    platform::Form& form = application_->CreateForm(layout);
    bool answer = false;
    QTimer::singleShot(0, this, [&] {
      answer = Ask([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
      application_->Terminate();
    });
    seen_.clear();
    QCOMPARE(application_->Run(), 0);
    QVERIFY(answer);
    QVERIFY(form.Visible());
    QCOMPARE(seen_.size(), std::size_t{1});
    QVERIFY(seen_[0].parent);
    // The owner's window is the form, named after the layout's class_name.
    QCOMPARE(seen_[0].parent->window()->objectName(), QString("TMain"));
  }
};

QTEST_APPLESS_MAIN(QuestionBoxTest)
#include "question_box_test.moc"
