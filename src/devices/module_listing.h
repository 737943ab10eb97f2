// The module listing: one GET of /device-modules for a device, the answer, then its modules
// with their bit numbers.
#pragma once

#include <cstdint>
#include <string>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/json/value.h"
#include "service/runtime.h"

namespace norvane {

// The module block written after the answer: nothing when "modules" is missing or not an
// array; "\n→ No log modules found for this device.\n" when it is empty; else a heading that
// counts every element, "  %-16s (bit %d)\n" or "  %s\n" per object element, and the hint.
std::string moduleBlock(const json::JsonObject& answer);

// A bit number: the JSON number truncated toward zero; beyond the signed 64-bit range it
// saturates at the nearer end.
std::int64_t bitNumber(double bit);

// The device whose modules are listed.
struct Device {
  std::string applicationId;
  std::string deviceSerial;
};

// The URL of a device's module list: <base>/device-modules?application_id=..&device_serial=..
// with form escaping; fails with "ERROR: parse URL: %v" when the base does not make a URL.
Expected<std::string, Failure> deviceModulesUrl(std::string_view baseUrl, const Device& device);

// Writes "GET <url>" to standard error, fetches the device's modules (200 only, failure label
// "list modules"), writes the answer to standard output as prettyPrint does and then the
// module block to standard error. Fails with the failure that ends the run.
Expected<Ok, Failure> doListModules(Runtime& runtime, const CallSettings& settings,
                                    const Device& device);

}  // namespace norvane
