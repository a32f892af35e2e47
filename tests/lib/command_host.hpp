#pragma once

#include "cipher/built_table.hpp"
#include "commands/file_commands.hpp"
#include "commands/line_list.hpp"
#include "platform/system/file_access.hpp"

namespace linecipher::testing_support {

/// Runs the file commands as the window does (`window`: every result line kept in `result`, the
/// progress counting lines) or as the command line does (nothing kept, bytes counted), on the
/// built table and the file access given.
class TestHost : public CommandHost, private ResultView {
 public:
  explicit TestHost(bool window, platform::FileAccess& files = platform::SystemFiles())
      : window_(window), files_(files) {}
  const AlphabetTable& Table() const override { return BuiltTable(); }
  platform::FileAccess& Files() override { return files_; }
  ResultView* View() override { return window_ ? this : nullptr; }

  LineList result;

 private:
  LineList& Results() override { return result; }
  void SetProgressMax(std::int32_t /*max*/) override {}
  void SetProgressPosition(std::int32_t /*position*/) override {}

  bool window_;
  platform::FileAccess& files_;
};

}  // namespace linecipher::testing_support
