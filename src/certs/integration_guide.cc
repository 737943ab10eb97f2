// The integration guide's fixed text with the output directory, customer id and hosts filled in.
#include "certs/integration_guide.h"

#include <algorithm>

#include "service/settings.h"

namespace norvane {
namespace {

// A heading: the title between box-drawing lines, 60 characters in all.
std::string heading(std::string_view title) {
  std::string line = "\u2500\u2500 ";
  line.append(title);
  line.push_back(' ');
  // Width counts columns, not bytes, since each line character takes three bytes in UTF-8. The
  // start value covers two line characters, a space, the title and a space: "Python Integration"
  // has 18 characters, so counting starts at 22 and 38 more are drawn. A title of 56 or more gets
  // none. Titles must be ASCII for size() to equal their width.
  for (std::size_t width = 3 + title.size() + 1; width < 60; ++width)
    line.append("\u2500");
  line.append("\n\n");
  return line;
}

// Compares whole stored names, so a file kept under a folder in the archive does not count.
bool extracted(const GuideInputs& inputs, std::string_view name) {
  const auto& names = inputs.extractedNames;
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An unknown project type matches no section, although the entry filter extracts everything for
// it.
bool sectionWanted(std::string_view projectType, std::string_view own) {
  return projectType == own || projectType == "all" || projectType.empty();
}

// The host of a base URL: the URL without its scheme.
std::string_view hostOf(std::string_view baseUrl) {
  const std::size_t scheme = baseUrl.find("://");
  // With an https scheme the match is at 5 and the text from 8 on is kept. A port or path after
  // the host would stay in the result, which is a view into baseUrl.
  return scheme == std::string_view::npos ? baseUrl : baseUrl.substr(scheme + 3);
}

std::string pythonSection(const GuideInputs& in, const GuideHosts& hosts) {
  const std::string dir(in.outputDir);
  // The id is empty when the lookup's answer has no string "customer_id"; the guide then shows a
  // placeholder for the reader to replace.
  const std::string customer =
      in.customerId.empty() ? std::string("YOUR_CUSTOMER_ID") : std::string(in.customerId);
  std::string text = heading("Python Integration");
  text += "1. Install the norvane-cloud package:\n";
  text += "     pip install norvane-cloud\n\n";
  text += "   Or add to requirements.txt:\n";
  text += "     norvane-cloud\n\n";
  text += "2. Use in your Python application:\n\n";
  text += "     from pathlib import Path\n";
  text += "     from norvane_cloud import MqttConfig, DeviceInfo, get_session_token\n\n";
  text += "     mqtt_cfg = MqttConfig(\n";
  // The directory is printed as the user gave it, so "out" yields "out/certificate.pem.crt", a
  // path that holds only relative to the directory the extraction ran in.
  text += "         cert_file=Path(\"" + dir + "/certificate.pem.crt\"),\n";
  text += "         key_file=Path(\"" + dir + "/private.pem.key\"),\n";
  text += "         customer_id=" + customer + ",\n";
  text += "     )\n";
  text += "     device = DeviceInfo(application_id=YOUR_APP_ID, device_serial=\"1\")\n";
  text += "     token = get_session_token(mqtt_cfg, device)\n\n";
  text += "3. For mTLS API access (" + std::string(hostOf(hosts.dataApiBaseUrl)) + "):\n\n";
  text += "     import requests\n";
  text += "     resp = requests.get(\n";
  // The request needs the full base URL with its scheme, unlike the step's title, which shows the
  // host alone.
  text += "         \"" + std::string(hosts.dataApiBaseUrl) + "/logs\",\n";
  text += "         cert=(\"" + dir + "/certificate.pem.crt\", \"" + dir + "/private.pem.key\"),\n";
  text += "         params={\"start\": \"1h\"},\n";
  text += "     )\n\n";
  return text;
}

std::string embeddedSection(const GuideInputs& in, const GuideHosts& hosts) {
  std::string text = heading("Embedded / C/C++ Integration");
  text += "1. Copy " + std::string(in.outputDir) +
          "/norvane_certs_keys.h into your project's source tree.\n\n";
  text += "2. Include the header in your TLS setup code:\n\n";
  text += "     #include \"norvane_certs_keys.h\"\n\n";
  text += "   Available symbols:\n";
  // These symbol names are fixed text, not read from the extracted header, so a change of names
  // there must be repeated here.
  text += "     norvane_user_certificate   \u2014 device certificate (PEM, null-terminated)\n";
  text += "     norvane_user_private_key   \u2014 device private key (PEM, null-terminated)\n";
  text += "     norvane_CA_certificate     \u2014 CA certificate (PEM, null-terminated)\n\n";
  text += "3. Connect to the MQTT broker at " + std::string(hosts.mqttBrokerHost) +
          ":8883 using mutual TLS.\n\n";
  return text;
}

}  // namespace

std::string integrationGuideText(const GuideInputs& inputs, const GuideHosts& hosts) {
  std::string text = "\n";
  // A section needs both a matching project type and its key file among the names written in this
  // run. With "all" or an empty type both can appear, Python first; when neither does, the result
  // is a single line feed.
  if (sectionWanted(inputs.projectType, "python") && extracted(inputs, "certificate.pem.crt"))
    text += pythonSection(inputs, hosts);
  if (sectionWanted(inputs.projectType, "embedded") && extracted(inputs, "norvane_certs_keys.h"))
    text += embeddedSection(inputs, hosts);
  return text;
}

void printIntegrationGuide(Console& console, const base::Environment& environment,
                           const GuideInputs& inputs) {
  const std::string dataApiBaseUrl = settings::dataApiBaseUrl(environment);
  // Goes to standard error like the progress lines, which keeps standard output free of it.
  console.err(integrationGuideText(inputs, {dataApiBaseUrl, settings::kMqttBrokerHost}));
}

}  // namespace norvane
