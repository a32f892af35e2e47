#pragma once

#include "platform/toolkit/toolkit.hpp"

namespace linecipher::platform::testing_support {

/// A component of 10 by 10 pixels named `name`, for the tests of the shared form code.
inline ComponentLayout Named(const char* name, int tab_order = 0, bool visible = true) {
  ComponentLayout layout;
  layout.name = name;
  layout.bounds = {0, 0, 10, 10};
  layout.tab_order = tab_order;
  layout.visible = visible;
  return layout;
}

}  // namespace linecipher::platform::testing_support
