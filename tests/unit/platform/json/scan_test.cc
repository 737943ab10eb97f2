#include "platform/json/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::json::scan {
namespace {

// Every byte value, at every place of a text longer than two vector widths, is stopped at
// exactly when its table says so, in both forms.
TEST(JsonScanTest, StopsAtTheFirstByteItsTableNames) {
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string text(40, 'a');
      text[at] = static_cast<char>(b);
      const char* begin = text.data();
      const char* end = begin + text.size();
      const auto plainStop = skipPlain<Html::plain>(begin, end) - begin;
      const auto escapedStop = skipPlain<Html::escaped>(begin, end) - begin;
      const auto stopAt = [&](const StopTable& table) {
        return table[static_cast<std::size_t>(b)] ? static_cast<std::ptrdiff_t>(at) : 40;
      };
      ASSERT_EQ(plainStop, stopAt(kReadStops)) << b << " at " << at;
      ASSERT_EQ(escapedStop, stopAt(kWriteStops)) << b << " at " << at;
    }
  }
}

}  // namespace
}  // namespace platform::json::scan
