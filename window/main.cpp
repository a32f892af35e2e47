// The window program: the application object, the main window, the event loop.
#include "platform/system/console.hpp"
#include "window/main_form.hpp"

int main(int argc, char** argv) {
  linecipher::platform::MakeStandardStreamsValid();
  auto application = linecipher::platform::CreateApplication(argc, argv);
  if (!application) return 1;
  application->Initialize();
  linecipher::TForm1 form(*application);
  linecipher::Form1 = &form;
  return application->Run();
}
