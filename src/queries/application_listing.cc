// The application listing and its summary lines.
#include "queries/application_listing.h"

#include "norvane.h"
#include "output/member_text.h"
#include "output/pretty_print.h"
#include "service/call_service.h"

namespace norvane {

// Fetches the application list and shows it twice: the answer itself, then a short summary built
// from the same parsed object. Building the client and making the call can each end the run early,
// so the summary is reached only with a decoded answer in hand.
std::string applicationLines(const json::JsonObject& answer) {
  const json::Value* applications = answer.find("applications");
  if (!applications || applications->kind() != json::Kind::array)
    return {};
  const auto elements = applications->elements();
  std::string text = "\n\u2192 " + std::to_string(elements.size()) + " application(s) found:\n";
  for (const json::Value& element : elements) {
    // Skipped here but already counted in the heading: an array holding the number 1 and one
    // object announces 2 applications and lists one.
    if (element.kind() != json::Kind::object)
      continue;
    text.append("  [").append(memberText(element, "id")).append("] ");
    text.append(memberText(element, "name")).push_back('\n');
  }
  return text;
}

Expected<Ok, Failure> doListApplications(Runtime& runtime, const CallSettings& settings) {
  auto client = buildClient(runtime, settings.credentials, settings.timeoutSeconds);
  if (!client)
    return unexpected(std::move(client.error()));
  const std::string url = client->baseUrl + "/applications";
  runtime.console.err(requestLine("GET", url));
  auto answer = callService(*client, settings.credentials.token,
                            {.method = "GET",
                             .url = url,
                             .failureLabel = "list applications",
                             .acceptedStatuses = kStatusOk});
  if (!answer)
    return unexpected(std::move(answer.error()));
  if (auto printed = prettyPrint(runtime.console, *answer, settings.pretty); !printed)
    return printed;
  const std::string lines = applicationLines(*answer);
  if (!lines.empty())
    runtime.console.err(lines);
  return Ok{};
}

}  // namespace norvane
