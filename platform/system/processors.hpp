#pragma once

namespace linecipher::platform {

/// How many processors this process may run on: those of its affinity where the system limits
/// it to some (taskset, a container's share on Linux), else all that the system has; at least 1.
unsigned UsableProcessors();

}  // namespace linecipher::platform
