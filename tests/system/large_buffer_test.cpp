#include "platform/system/large_buffer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace linecipher::platform {
namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

TEST(LargeBufferTest, GrowingKeepsTheBytesAcrossSmallAndMappedSizes) {
  const std::string bytes = Pattern(5 << 20);
  LargeBuffer buffer;
  for (std::size_t at = 0; at < bytes.size(); at += 300'007) {
    buffer.Append(std::string_view(bytes).substr(at, 300'007));
  }
  EXPECT_EQ(buffer.view(), bytes);
}

TEST(LargeBufferTest, PrefaultingChangesNoByteWrittenOrStillToBeWritten) {
  // Large enough to be mapped pages of its own, where the system can prefault.
  const std::size_t size = 6 << 20;
  const std::string bytes = Pattern(size);
  LargeBuffer buffer;
  buffer.Reserve(size);
  buffer.Append(std::string_view(bytes).substr(0, size / 2));
  [[maybe_unused]] const bool supported = buffer.Prefault(0, size);  // checked on Linux only
  buffer.Prefault(size / 3, size * 4);                               // past the room: clipped to it
  buffer.Append(std::string_view(bytes).substr(size / 2));
  EXPECT_EQ(buffer.view(), bytes);
#ifdef __linux__
  EXPECT_TRUE(supported);  // this kernel can
#endif
  LargeBuffer small;
  small.Append("abc");
  EXPECT_FALSE(small.Prefault(0, 3));  // heap memory is left to the allocator
  EXPECT_EQ(small.view(), "abc");
}

}  // namespace
}  // namespace linecipher::platform
