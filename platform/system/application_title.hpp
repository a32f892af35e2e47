#pragma once

#include <string>
#include <string_view>

namespace linecipher::platform {

/// The application title for the program file `path`: its name without folder, up to the first
/// dot, with every letter after the first in lower case.
std::string TitleFromProgramPath(std::string_view path);

}  // namespace linecipher::platform
