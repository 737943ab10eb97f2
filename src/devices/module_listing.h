// The module listing: one GET of /device-modules for a device, the answer, then its modules
// with their bit numbers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json.h"

namespace norvane {

// The module block written after the answer: nothing when "modules" is missing or not an
// array; "\n→ No log modules found for this device.\n" when it is empty; else a heading that
// counts every element, "  %-16s (bit %d)\n" or "  %s\n" per object element, and the hint.
std::string moduleBlock(const json::JsonObject& answer);

// A bit number: the JSON number truncated toward zero; beyond the signed 64-bit range it
// saturates at the nearer end.
std::int64_t bitNumber(double bit);

}  // namespace norvane
