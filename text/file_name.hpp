#pragma once

#include <string>
#include <string_view>

namespace linecipher {

// A name that a message shows (a file's, a folder's, a user's) comes in the system's form: on
// Windows code page 1251 (the program's ANSI code page), elsewhere the file system's bytes,
// which are UTF-8 as a rule but may be any bytes. Every message shows a name the same way.

/// `name` as UTF-8 messages (the command line, the page) show it: exactly, except that a byte
/// that is no UTF-8 and a control character (U+0000 to U+001F, U+007F to U+009F), which would
/// garble or split the message, show as "\xHH" for each of their bytes.
std::string NameInUtf8(std::string_view name);

/// `name` as a box's code-page-1251 text shows it: NameInUtf8's text with each character that
/// the code page lacks as '?'.
std::string NameIn1251(std::string_view name);

}  // namespace linecipher
