// The control for the planted-DLL test: a program that imports comctl32.dll as the window once
// did, which Windows' search order then takes from the program's own folder.
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

int main() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  return ::InitCommonControlsEx(&controls) ? 0 : 1;
}
