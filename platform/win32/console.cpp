/*
 * Sets the console's output code page to UTF-8.
 */
#include "platform/console.hpp"

#include <windows.h>

namespace linecipher::platform {

void UseUtf8Console() { ::SetConsoleOutputCP(CP_UTF8); }

}  // namespace linecipher::platform
