// Settings of the product: where the service lives, and the environment variables that move it.
#pragma once

#include <string>
#include <string_view>

#include "norvane.h"
#include "platform/base/environment.h"

namespace norvane::settings {

inline constexpr std::string_view kTokenApiBaseUrl = "https://api.norvane.cloud";
inline constexpr std::string_view kDataApiBaseUrl = "https://data.norvane.cloud";
inline constexpr std::string_view kMqttBrokerHost = "mqtt.norvane.cloud";
// Every API token the service issues starts with this prefix.
inline constexpr std::string_view kTokenPrefix = "nvk_";

// Staging and local tests point the client elsewhere through these, when set and non-empty.
inline constexpr std::string_view kTokenApiBaseUrlVariable = "NORVANE_API_BASE_URL";
inline constexpr std::string_view kDataApiBaseUrlVariable = "NORVANE_DATA_API_BASE_URL";

// The token API base URL in effect: the variable's value when set and non-empty, else built in.
inline std::string tokenApiBaseUrl(const base::Environment& env) {
  return env.nonEmpty(kTokenApiBaseUrlVariable).value_or(std::string(kTokenApiBaseUrl));
}

// The data API base URL in effect, likewise.
inline std::string dataApiBaseUrl(const base::Environment& env) {
  return env.nonEmpty(kDataApiBaseUrlVariable).value_or(std::string(kDataApiBaseUrl));
}

}  // namespace norvane::settings
