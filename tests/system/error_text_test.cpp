// The texts that failures show: the standard error box's full stop, and the system's reason
// as the messages quote it.
#include <gtest/gtest.h>

#include "platform/system/error.hpp"
#include "platform/system/file_access.hpp"

namespace linecipher::platform {
namespace {

TEST(StandardErrorTextTest, AppendsAFullStopAfterBytesThatSortAfterIt) {
  EXPECT_EQ(StandardErrorText("No such file"), "No such file.");
  EXPECT_EQ(StandardErrorText("Stream write error"), "Stream write error.");
  EXPECT_EQ(StandardErrorText("done."), "done.");
  EXPECT_EQ(StandardErrorText("what?!"), "what?!");  // '!' sorts before '.'
  EXPECT_EQ(StandardErrorText("1/2"), "1/2.");       // '/' sorts after '.'
  EXPECT_EQ(StandardErrorText("\xC0"), "\xC0.");
  EXPECT_EQ(StandardErrorText(""), "");
}

TEST(CleanSystemTextTest, DropsTrailingSpacesControlsAndPeriods) {
  EXPECT_EQ(CleanSystemText("Access is denied. \r\n"), "Access is denied");
  EXPECT_EQ(CleanSystemText("No such file"), "No such file");
  EXPECT_EQ(CleanSystemText(". .\t"), "");
  EXPECT_EQ(CleanSystemText("v1.2 ok"), "v1.2 ok");
}

}  // namespace
}  // namespace linecipher::platform
