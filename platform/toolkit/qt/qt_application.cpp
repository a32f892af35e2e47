#include <QAbstractButton>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "platform/toolkit/qt/qt_backend.hpp"
#include "resources/linecipher-16.xpm"
#include "resources/linecipher-32.xpm"
#include "text/cp1251.hpp"

namespace linecipher::platform {

std::unique_ptr<Application> CreateApplication(int& /*argc*/, char** argv) {
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "%s: no display found: the window needs a graphical session.\n"
                 "Without one, use linecipher-cli (linecipher-cli encrypt, linecipher-cli "
                 "decrypt) in the folder that holds 1.txt and 2.txt.\n",
                 argv[0]);
    return nullptr;
  }
  return std::make_unique<qt::QtApplication>(argv[0]);
}

void ReportFatalError(const char* text) noexcept {
  std::fputs("linecipher: ", stderr);
  std::fputs(text, stderr);
  std::fputs(".\n", stderr);
}

namespace qt {

QtApplication::QtApplication(char* program) {
  // The toolkit sees the program name only: the program reads no arguments.
  argv_[0] = program;
  argv_[1] = nullptr;
  // Known to the desktop as its entry linecipher.desktop: the X11 class (whose instance part
  // is the program's name) and the Wayland application id, by which docks and taskbars show
  // the entry's name and icon for the window and group it.
  QCoreApplication::setApplicationName(QStringLiteral("linecipher"));
  QGuiApplication::setDesktopFileName(QStringLiteral("linecipher"));
  app_ = std::make_unique<QApplication>(argc_, argv_);
  SetProgramPath(cp1251::FromUtf8(QCoreApplication::applicationFilePath().toStdString()));
  SetProgramFolder(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
}

// The widgets go before the QApplication that they need.
QtApplication::~QtApplication() { DestroyForms(); }

void QtApplication::Initialize() {
  QIcon icon;
  icon.addPixmap(QPixmap(linecipher_16_xpm));
  icon.addPixmap(QPixmap(linecipher_32_xpm));
  QApplication::setWindowIcon(icon);
}

std::unique_ptr<ShownForm> QtApplication::NewForm(const FormLayout& layout) {
  return std::make_unique<QtForm>(layout, *this);
}

void QtApplication::Terminate() {
  // Queued, so the loop ends after the events already waiting, and a call made before the loop
  // runs is not lost. exit() rather than quit(), which would first close every window again.
  QMetaObject::invokeMethod(
      app_.get(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

namespace {

// Every form of this application is a QtForm.
QWidget* BoxParent(ShownForm* owner) {
  return owner ? static_cast<QtForm*>(owner)->widget() : nullptr;
}

// Its buttons and the close box only, like the system's own boxes, modal to every window.
void MakeModal(QMessageBox& box) {
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);
  box.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

void QtApplication::ShowMessageBox(std::string_view text, std::string_view caption,
                                   MessageIcon icon, ShownForm* owner) {
  QMessageBox box(icon == MessageIcon::kError ? QMessageBox::Critical : QMessageBox::Information,
                  FromCp1251(caption), FromCp1251(text), QMessageBox::Ok, BoxParent(owner));
  MakeModal(box);
  box.exec();
}

bool QtApplication::ShowQuestionBox(std::string_view text, std::string_view caption,
                                    ShownForm* owner) {
  QMessageBox box(QMessageBox::Question, FromCp1251(caption), FromCp1251(text),
                  QMessageBox::Yes | QMessageBox::No, BoxParent(owner));
  MakeModal(box);
  // In the window's language, with the letters that answer from the keyboard, as the system's
  // own Russian box names them.
  box.button(QMessageBox::Yes)->setText(QStringLiteral("&Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("&Нет"));
  // Enter on the open box, Escape and the close box all answer No.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

}  // namespace qt
}  // namespace linecipher::platform
