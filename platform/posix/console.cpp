/*
 * Leaves the console as it is: UseUtf8Console does nothing here.
 */
#include "platform/console.hpp"

namespace linecipher::platform {

void UseUtf8Console() {}

}  // namespace linecipher::platform
