#pragma once

#include <functional>
#include <string>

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

/// File access whose device takes half of the first write and nothing after it.
class ShortWriteFiles : public platform::NativeFileAccess {
 protected:
  std::ptrdiff_t WriteSome(NativeFile file, const char* data, std::size_t size) override {
    if (written_ > 0) return 0;
    written_ = NativeFileAccess::WriteSome(file, data, size / 2);
    return written_;
  }

 private:
  std::ptrdiff_t written_ = 0;
};

}  // namespace linecipher::testing_support
