// The display text of one member of an answer object, as the summary lines show it.
#pragma once

#include <string>
#include <string_view>

#include "norvane.h"
#include "platform/json/value.h"

namespace norvane {

// The display text of `object`'s member `key`; a missing member, or any `object` that is not an
// object, reads like null ("<nil>"). Never fails.
std::string memberText(const json::Value& object, std::string_view key);

}  // namespace norvane
