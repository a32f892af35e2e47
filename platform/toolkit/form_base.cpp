/*
 * Computes where a window stands when centred on a desktop; a window larger than the desktop on an
 * axis gives a negative offset, which clamps to zero.
 */
#include "platform/toolkit/form_base.hpp"

namespace linecipher::platform {

Bounds CentredOn(const Bounds& desktop, int width, int height) {
  return {desktop.left + std::max(0, (desktop.width - width) / 2),
          desktop.top + std::max(0, (desktop.height - height) / 2), width, height};
}

}  // namespace linecipher::platform
