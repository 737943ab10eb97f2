// Deployment creation: body, parameter line, confirmation and the exchange.
#include "devices/deployment.h"

#include <vector>

#include "norvane.h"
#include "output/member_text.h"
#include "output/pretty_print.h"
#include "platform/json/writer.h"
#include "service/call_service.h"

namespace norvane {
namespace {

// Creates one deployment with a single POST and builds the texts around it: the JSON body, the
// parameter line announced before the request and the confirmation shown after it.
// doCreateDeployment needs a client first, because the URL starts with the client's base URL; it
// then serialises, announces, sends and prints. The text builders depend only on their arguments,
// and the confirmation takes just deployment_id and timeout_at from the answer. boolText spells
// the flag the same way in both lines.
const char* boolText(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string deploymentBody(const Deployment& deployment) {
  json::Document document;
  std::vector<json::Field> members{
      {"application_id", document.string(deployment.applicationId)},
      {"auto_advance", json::Value::boolean(deployment.autoAdvance)},
      {"device_type", document.string(deployment.deviceType)},
      {"phase", json::Value::integer(deployment.phase)},
      {"timeout_hours", json::Value::integer(deployment.timeoutHours)},
      {"version", document.string(deployment.version)},
  };
  // Appending at the end is enough although the key belongs between device_type and phase: the
  // writer orders the keys. Empty notes leave the key out instead of sending an empty string.
  if (!deployment.notes.empty())
    members.push_back({"notes", document.string(deployment.notes)});
  return json::toText(document.object(members), json::Layout::compact);
}

std::string deploymentParameterLine(const Deployment& deployment) {
  // Phase 2, 24 hours and auto-advance on end the line with "phase=2 timeout=24h
  // auto_advance=true". Notes are sent but not shown here.
  return "  application_id=" + deployment.applicationId + " device_type=" + deployment.deviceType +
         " version=" + deployment.version + " phase=" + std::to_string(deployment.phase) +
         " timeout=" + std::to_string(deployment.timeoutHours) +
         "h auto_advance=" + boolText(deployment.autoAdvance) + "\n";
}

std::string deploymentConfirmation(const Deployment& deployment, const json::JsonObject& answer) {
  // Each label below is padded to 17 characters, counting the two leading blanks, so that the
  // values line up; a longer label means widening them all.
  std::string block = "\n\u2713 Deployment created successfully!\n";
  block.append("  deployment_id: ")
      .append(memberText(answer.value(), "deployment_id"))
      .append("\n");
  block.append("  device_type:   ").append(deployment.deviceType).append("\n");
  block.append("  version:       ").append(deployment.version).append("\n");
  block.append("  phase:         ").append(std::to_string(deployment.phase)).append("\n");
  block.append("  timeout_at:    ").append(memberText(answer.value(), "timeout_at")).append("\n");
  block.append("  auto_advance:  ").append(boolText(deployment.autoAdvance)).append("\n");
  return block;
}

Expected<Ok, Failure> doCreateDeployment(Runtime& runtime, const CallSettings& settings,
                                         const Deployment& deployment) {
  auto client = buildClient(runtime, settings.credentials, settings.timeoutSeconds);
  if (!client)
    return unexpected(std::move(client.error()));
  const std::string body = deploymentBody(deployment);
  const std::string url = client->baseUrl + "/deployments/create";
  runtime.console.err(requestLine("POST", url));
  runtime.console.err(deploymentParameterLine(deployment));
  auto answer = callService(*client, settings.credentials.token,
                            {.method = "POST",
                             .url = url,
                             .body = body,
                             .failureLabel = "create deployment",
                             .acceptedStatuses = kStatusOkOrCreated});
  if (!answer)
    return unexpected(std::move(answer.error()));
  if (auto printed = prettyPrint(runtime.console, *answer, settings.pretty); !printed)
    return printed;
  runtime.console.err(deploymentConfirmation(deployment, *answer));
  return Ok{};
}

}  // namespace norvane
