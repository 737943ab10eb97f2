// The hints printed after extraction for using the bundle in a Python or an embedded project.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "norvane.h"
#include "output/console.h"
#include "platform/base/environment.h"

namespace norvane {

struct GuideInputs {
  std::string_view projectType;  // as typed
  std::string_view outputDir;    // as typed, never normalised
  std::string_view customerId;   // empty when the service gave none
  const std::vector<std::string>& extractedNames;
};

struct GuideHosts {
  std::string_view dataApiBaseUrl;  // scheme and host
  std::string_view mqttBrokerHost;
};

// The guide: an empty line, then the Python section when the project type is "python", "all"
// or empty and "certificate.pem.crt" was extracted, then the embedded section when it is
// "embedded", "all" or empty and "norvane_certs_keys.h" was extracted.
std::string integrationGuideText(const GuideInputs& inputs, const GuideHosts& hosts);

// Writes the guide to standard error, with the data API base URL in effect and the broker host.
void printIntegrationGuide(Console& console, const base::Environment& environment,
                           const GuideInputs& inputs);

}  // namespace norvane
