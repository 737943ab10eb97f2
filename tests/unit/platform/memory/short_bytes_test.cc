#include "platform/memory/short_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::memory {
namespace {

// Every size up to past the widest move, each byte copied, a change at any place noticed.
TEST(ShortBytesTest, CopiesAndComparesEveryByteOfEverySize) {
  for (std::size_t size = 0; size <= 70; ++size) {
    std::string from(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      from[i] = static_cast<char>('a' + (i * 7) % 26);
    std::string to(size + 2, '#');
    copyBytes(to.data() + 1, from.data(), size);
    EXPECT_EQ(to, "#" + from + "#") << size;
    EXPECT_TRUE(sameBytes(to.data() + 1, from.data(), size)) << size;
    for (std::size_t i = 0; i < size; ++i) {
      std::string changed = from;
      changed[i] = static_cast<char>(changed[i] ^ 0x80);
      EXPECT_FALSE(sameBytes(changed.data(), from.data(), size)) << size << " at " << i;
    }
  }
}

}  // namespace
}  // namespace platform::memory
