// Times the window's encrypt or decrypt command as a user sees it: from the click on the
// button to the completion box, through the real window and its Qt backend (run it with
// QT_QPA_PLATFORM=offscreen). Works on 1.txt and 2.txt in the current folder.
// Usage: window_bench encrypt|decrypt
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "window/main_form.hpp"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const bool decrypt = argc > 1 && std::strcmp(argv[1], "decrypt") == 0;
  int qt_argc = 1;
  auto application = linecipher::platform::CreateApplication(qt_argc, argv);
  if (!application) return 1;
  application->Initialize();
  linecipher::TForm1 form(*application);
  linecipher::Form1 = &form;

  int boxes = 0;
  Clock::time_point clicked;
  double seconds = -1;
  QString last_box;
  // Every millisecond: notes the time a box opened and closes it. The first box is the
  // start-up notice; after it the button is clicked; the next one ends the command.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    const auto now = Clock::now();
    last_box = box->text();
    box->button(QMessageBox::Ok)->click();
    if (++boxes == 1) {
      QTimer::singleShot(0, [&] {
        QPushButton* button = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if (auto* found = top->findChild<QPushButton*>(decrypt ? "BRPlim" : "BPlim")) {
            button = found;
          }
        }
        clicked = Clock::now();
        button->click();
        application->Terminate();
      });
    } else if (boxes == 2) {
      seconds = std::chrono::duration<double>(now - clicked).count();
    }
  });
  closer.start(1);
  const int status = application->Run();
  if (seconds < 0) {
    std::fprintf(stderr, "no completion box seen\n");
    return 1;
  }
  std::printf("%.3f\n", seconds);
  std::fprintf(stderr, "%s\n", last_box.toUtf8().constData());
  return status;
}
