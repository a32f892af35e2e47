// A DLL planted beside a program under the name of a system library that is not one of the
// system's known DLLs (comctl32.dll): if loaded, it leaves a file named planted-dll-ran in the
// current folder. It exports what a program takes from the real one, so that loading succeeds.
#include <windows.h>

extern "C" {

__declspec(dllexport) void WINAPI InitCommonControls() {}
__declspec(dllexport) BOOL WINAPI InitCommonControlsEx(const void*) { return TRUE; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HANDLE marker = ::CreateFileA("planted-dll-ran", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) ::CloseHandle(marker);
  }
  return TRUE;
}
}
