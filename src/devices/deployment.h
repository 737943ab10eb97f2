// Deployment creation: one POST of /deployments/create rolling a firmware version out to the
// devices of one type, and the confirmation written after the answer.
#pragma once

#include <cstdint>
#include <string>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/json/value.h"
#include "service/runtime.h"

namespace norvane {

// What a deployment rolls out, where, and how.
struct Deployment {
  std::string applicationId;
  std::string deviceType;
  std::string version;
  std::int64_t phase = 0;
  std::int64_t timeoutHours = 0;
  bool autoAdvance = false;
  std::string notes;  // sent only when non-empty
};

// {"application_id":..,"auto_advance":..,"device_type":..,["notes":..,]"phase":N,
// "timeout_hours":N,"version":..}
std::string deploymentBody(const Deployment& deployment);

// "  application_id=.. device_type=.. version=.. phase=N timeout=Nh auto_advance=true|false\n"
std::string deploymentParameterLine(const Deployment& deployment);

// The seven confirmation lines: the answer's deployment_id and timeout_at (display text,
// <nil> when missing) and the device type, version, phase and auto-advance that were sent.
std::string deploymentConfirmation(const Deployment& deployment, const json::JsonObject& answer);

// Writes "POST <base>/deployments/create" and the parameter line to standard error, sends the
// body (200 and 201 accepted, failure label "create deployment"), writes the answer to standard
// output as prettyPrint does and then the confirmation to standard error. Fails with the
// failure that ends the run.
Expected<Ok, Failure> doCreateDeployment(Runtime& runtime, const CallSettings& settings,
                                         const Deployment& deployment);

}  // namespace norvane
