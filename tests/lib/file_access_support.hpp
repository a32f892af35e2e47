#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/system/native_file_access.hpp"

namespace linecipher::testing_support {

/// The message of the platform error that `action` throws, or "(nothing thrown)".
inline std::string ThrownMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

template <class Seam>
struct SeamMember {
  Seam held;
};

/// The system's file access, making its system calls through a `Seam` of its own (a
/// platform::SystemCalls that a test makes fail), constructed from `args`.
template <class Seam>
class FilesWith : private SeamMember<Seam>, public platform::NativeFileAccess {
 public:
  template <class... Args>
  explicit FilesWith(Args&&... args)
      : SeamMember<Seam>{Seam(std::forward<Args>(args)...)},
        platform::NativeFileAccess(SeamMember<Seam>::held) {}
  Seam& calls() { return SeamMember<Seam>::held; }
};

/// A device that takes half of the first write and nothing after it.
class ShortWrites : public platform::SystemCalls {
 public:
  std::ptrdiff_t WriteSome(NativeFile file, const char* data, std::size_t size) override {
    if (written_ > 0) return 0;
    written_ = SystemCalls::WriteSome(file, data, size / 2);
    return written_;
  }

 private:
  std::ptrdiff_t written_ = 0;
};

using ShortWriteFiles = FilesWith<ShortWrites>;

/// A file system that ends the input early, as a network or FUSE one can: its `nth` read and
/// every one after it give 0.
class EndsEarlyCalls : public platform::SystemCalls {
 public:
  explicit EndsEarlyCalls(int nth) : nth_(nth) {}
  std::ptrdiff_t ReadSome(NativeFile file, char* data, std::size_t size) override {
    if (++reads_ >= nth_) return 0;
    return SystemCalls::ReadSome(file, data, size);
  }

 private:
  int nth_;
  int reads_ = 0;
};

using EndsEarly = FilesWith<EndsEarlyCalls>;

}  // namespace linecipher::testing_support
