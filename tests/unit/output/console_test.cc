/*
 * Checks the text that redraws a status line in place.
 */
#include "output/console.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

// The line has 17 characters: 18 columns show it whole, 17 cut it to 16. The closing escape clears
// what a longer earlier line left behind.
TEST(ConsoleTest, AStatusRedrawStaysShortOfTheLastColumn) {
  struct Case {
    const char* line;
    unsigned columns;
    const char* redraw;
  };
  const Case cases[] = {
      {"Receiving 1.5 MiB", 0, "\rReceiving 1.5 MiB\x1b[K"},  // width unknown: whole
      {"Receiving 1.5 MiB", 80, "\rReceiving 1.5 MiB\x1b[K"},
      {"Receiving 1.5 MiB", 18, "\rReceiving 1.5 MiB\x1b[K"},
      {"Receiving 1.5 MiB", 17, "\rReceiving 1.5 Mi\x1b[K"},  // the last column would wrap
      {"Receiving 1.5 MiB", 1, "\r\x1b[K"},
      {"", 80, "\r\x1b[K"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(statusRedraw(c.line, c.columns), c.redraw) << c.line << " " << c.columns;
  // The same as redrawing an empty line.
  EXPECT_EQ(kStatusErase, "\r\x1b[K");
}

}  // namespace
}  // namespace norvane
