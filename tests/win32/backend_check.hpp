#pragma once

// What the tests that drive the real Win32 backend share: one line per check, and the text of a
// window.

#include <windows.h>

#include <cstdio>
#include <string>

namespace linecipher::testing_support {

/// The number of checks failed so far.
inline int failures = 0;

/// Prints `what` as passed ("ok") or failed ("FAIL"), counting the failures.
inline void Check(const char* what, bool ok) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

/// The window's text (caption), up to 255 characters.
inline std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return text;
}

}  // namespace linecipher::testing_support
