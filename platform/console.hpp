#pragma once

namespace linecipher::platform {

/// Makes the console show what the program prints as UTF-8 (a no-op where that is the rule).
void UseUtf8Console();

}  // namespace linecipher::platform
