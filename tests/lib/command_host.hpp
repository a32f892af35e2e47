#pragma once

#include "cipher/built_table.hpp"
#include "commands/file_commands.hpp"
#include "commands/line_list.hpp"
#include "platform/system/file_access.hpp"

namespace linecipher::testing_support {

/// Runs the file commands as the window does (`window`: every result line kept in `result`, the
/// progress counting lines) or as the command line does (nothing kept, bytes counted), on the
/// built table and the file access given.
class TestHost : public CommandHost {
 public:
  explicit TestHost(bool window, platform::FileAccess& files = platform::SystemFiles())
      : window_(window), files_(files) {}
  const AlphabetTable& Table() const override { return BuiltTable(); }
  platform::FileAccess& Files() override { return files_; }
  LineList* ResultList() override { return window_ ? &result : nullptr; }
  bool CountsLines() const override { return window_; }

  LineList result;

 private:
  bool window_;
  platform::FileAccess& files_;
};

}  // namespace linecipher::testing_support
