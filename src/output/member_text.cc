// Member display text for the lines written after an answer.
#include "output/member_text.h"

#include "platform/json/display_text.h"

namespace norvane {

std::string memberText(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return json::displayText(member ? *member : json::Value());
}

}  // namespace norvane
