// Rounding a size up to a whole number of units: alignments, huge pages.
#pragma once

#include <cstddef>

namespace platform::memory {

// `value` rounded up to the next multiple of `multiple` (which must not be 0).
constexpr std::size_t roundUp(std::size_t value, std::size_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

}  // namespace platform::memory
