#pragma once

#include <fcntl.h>

#include <cerrno>

#include "platform/system/native_file_access.hpp"

namespace linecipher::testing_support {

/// The system calls of `Base` on a file system that has unnamed files (O_TMPFILE) only while
/// `unnamed_files` is true: without, it refuses them with EOPNOTSUPP, as FUSE file systems and
/// some network ones do, so that a save names its temporary from the start.
template <class Base = platform::SystemCalls>
class UnnamedFilesSwitch : public Base {
 public:
  using Base::Base;
  bool unnamed_files = true;

  int openat(int folder, const char* path, int flags, unsigned mode) override {
    if (!unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return Base::openat(folder, path, flags, mode);
  }
};

}  // namespace linecipher::testing_support
