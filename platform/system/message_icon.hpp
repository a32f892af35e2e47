#pragma once

namespace linecipher::platform {

/// The icon of a message box.
enum class MessageIcon { kError, kInformation };

}  // namespace linecipher::platform
