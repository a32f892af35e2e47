// The window program: the application object, the main window, the event loop. An argument
// names a file or a folder to work on.
#include <new>

#include "platform/system/console.hpp"
#include "window/main_form.hpp"

int main(int argc, char** argv) {
  linecipher::platform::MakeStandardStreamsValid();
  // Memory that runs out outside a handler (whose own failures the application shows) ends
  // the program with one message and exit status 1, never an abort.
  try {
    auto application = linecipher::platform::CreateApplication(argc, argv);
    if (!application) return 1;
    application->Initialize();
    linecipher::TForm1 form(*application);
    linecipher::Form1 = &form;
    // A file or folder to work on: "Open with" in a file manager, a file dropped on the program.
    if (argc > 1) form.OpenAtStart(argv[1]);
    return application->Run();
  } catch (const std::bad_alloc&) {
    linecipher::platform::ReportFatalError(linecipher::platform::kOutOfMemoryMessage);
    return 1;
  }
}
