// The log configuration push: one POST of /log-config with the level, the enabled modules (a
// 32-bit mask or a list of names) and how long the device keeps the configuration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "service/runtime.h"

namespace norvane {

// The device a configuration goes to, its level and its lifetime; the modules come apart.
struct LogConfig {
  std::string applicationId;
  std::string deviceSerial;
  std::string logLevel;
  std::int64_t configTimeoutSeconds = 0;
};

// {"application_id":..,"device_serial":..,"log_level":..,"module_flags":N,"timeout_seconds":N}
std::string maskBody(const LogConfig& config, std::uint32_t moduleFlags);

// The same object with "log_modules":[..] in place of module_flags; [] when `names` is empty.
std::string namesBody(const LogConfig& config, const std::vector<std::string>& names);

// "  application_id=.. device_serial=.. log_level=.. module_flags=N timeout=Ns\n"
std::string maskParameterLine(const LogConfig& config, std::uint32_t moduleFlags);

// "  application_id=.. device_serial=.. log_level=.. modules=A,B timeout=Ns\n"
std::string namesParameterLine(const LogConfig& config, const std::vector<std::string>& names);

// Pushes the configuration with the module mask: "POST <base>/log-config" and the mask
// parameter line on standard error, then the mask body (200 only, failure label "send log
// config"), then the answer to standard output as prettyPrint does. Fails with the failure that
// ends the run.
Expected<Ok, Failure> doSendLogConfig(Runtime& runtime, const CallSettings& settings,
                                      const LogConfig& config, std::uint32_t moduleFlags);

// The same with the modules named in `modulesText` (cleaned by cleanModuleNames) in place of
// the mask. Names beyond ASCII that cannot be cleaned for want of the Unicode table end the run
// before anything is written or sent: "ERROR: load <module>: <why>".
Expected<Ok, Failure> doSendLogConfigWithModules(Runtime& runtime, const CallSettings& settings,
                                                 const LogConfig& config,
                                                 std::string_view modulesText);

}  // namespace norvane
