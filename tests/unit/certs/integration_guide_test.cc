/*
 * Compares the text of the integration guide with copies written out here. The first two tests
 * call integrationGuideText, which builds the guide from a project type, an output directory, a
 * customer ID, the extracted file names and a pair of hosts. The last calls printIntegrationGuide,
 * which takes the API address from the environment and writes to a console, so the test reads back
 * what was recorded.
 */
#include "certs/integration_guide.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "norvane.h"
#include "platform/base/environment.h"

namespace norvane {
namespace {

// The first host is a full URL and the second a bare name. The guide prints the URL whole in the
// request example and without its scheme in the step 3 heading.
const GuideHosts kHosts{"https://data.norvane.cloud", "mqtt.norvane.cloud"};

// The double slash in out//certificate.pem.crt is expected: the rows pass "out/" as the directory,
// and the guide adds its own slash without tidying the result.
const std::string kPython =
    "── Python Integration ──────────────────────────────────────\n"
    "\n"
    "1. Install the norvane-cloud package:\n"
    "     pip install norvane-cloud\n"
    "\n"
    "   Or add to requirements.txt:\n"
    "     norvane-cloud\n"
    "\n"
    "2. Use in your Python application:\n"
    "\n"
    "     from pathlib import Path\n"
    "     from norvane_cloud import MqttConfig, DeviceInfo, get_session_token\n"
    "\n"
    "     mqtt_cfg = MqttConfig(\n"
    "         cert_file=Path(\"out//certificate.pem.crt\"),\n"
    "         key_file=Path(\"out//private.pem.key\"),\n"
    "         customer_id=42,\n"
    "     )\n"
    "     device = DeviceInfo(application_id=YOUR_APP_ID, device_serial=\"1\")\n"
    "     token = get_session_token(mqtt_cfg, device)\n"
    "\n"
    "3. For mTLS API access (data.norvane.cloud):\n"
    "\n"
    "     import requests\n"
    "     resp = requests.get(\n"
    "         \"https://data.norvane.cloud/logs\",\n"
    "         cert=(\"out//certificate.pem.crt\", \"out//private.pem.key\"),\n"
    "         params={\"start\": \"1h\"},\n"
    "     )\n"
    "\n";

const std::string kEmbedded =
    "── Embedded / C/C++ Integration ────────────────────────────\n"
    "\n"
    "1. Copy out//norvane_certs_keys.h into your project's source tree.\n"
    "\n"
    "2. Include the header in your TLS setup code:\n"
    "\n"
    "     #include \"norvane_certs_keys.h\"\n"
    "\n"
    "   Available symbols:\n"
    "     norvane_user_certificate   — device certificate (PEM, null-terminated)\n"
    "     norvane_user_private_key   — device private key (PEM, null-terminated)\n"
    "     norvane_CA_certificate     — CA certificate (PEM, null-terminated)\n"
    "\n"
    "3. Connect to the MQTT broker at mqtt.norvane.cloud:8883 using mutual TLS.\n"
    "\n";

// A section appears when the project type allows it and its file was extracted under that exact
// name. With pythonOnly the embedded section is gone because norvane_certs_keys.h is not in the
// list, and the nested names match neither section.
TEST(IntegrationGuideTest, SectionsFollowProjectTypeAndExtractedNames) {
  const std::vector<std::string> both = {"readme.txt", "norvane_certs_keys.h",
                                         "certificate.pem.crt"};
  const std::vector<std::string> pythonOnly = {"certificate.pem.crt", "private.pem.key"};
  const std::vector<std::string> nested = {"bundle/certificate.pem.crt",
                                           "bundle/norvane_certs_keys.h"};
  const std::vector<std::string> none;
  struct Case {
    std::string projectType;
    // A reference, so the vectors above must outlive the cases.
    const std::vector<std::string>& names;
    std::string guide;
  } cases[] = {
      {"", both, "\n" + kPython + kEmbedded},
      {"all", both, "\n" + kPython + kEmbedded},
      {"python", both, "\n" + kPython},
      {"embedded", both, "\n" + kEmbedded},
      {"all", pythonOnly, "\n" + kPython},
      {"embedded", pythonOnly, "\n"},
      {"Python", both, "\n"},
      {"C", both, "\n"},
      {"", nested, "\n"},
      {"all", none, "\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(integrationGuideText({c.projectType, "out/", "42", c.names}, kHosts), c.guide)
        << c.projectType;
}

// The directory "." gives ./certificate.pem.crt, an empty customer ID becomes YOUR_CUSTOMER_ID,
// and the port stays in the heading when the scheme is cut.
TEST(IntegrationGuideTest, FillsDirectoryCustomerIdAndHostsUnchanged) {
  const std::vector<std::string> names = {"certificate.pem.crt"};
  const std::string guide =
      integrationGuideText({"python", ".", "", names}, {"https://127.0.0.1:8443", "broker.test"});
  for (const char* line :
       {"         cert_file=Path(\"./certificate.pem.crt\"),\n",
        "         customer_id=YOUR_CUSTOMER_ID,\n", "3. For mTLS API access (127.0.0.1:8443):\n",
        "         \"https://127.0.0.1:8443/logs\",\n"})
    EXPECT_NE(guide.find(line), std::string::npos) << line;
  // One opening blank line plus the 30 lines of the Python section.
  EXPECT_EQ(std::count(guide.begin(), guide.end(), '\n'), 1 + 30);
}

TEST(IntegrationGuideTest, WriterUsesTheDataApiBaseUrlInEffect) {
  RecordingConsole console;
  base::MapEnvironment environment;
  environment.set("NORVANE_DATA_API_BASE_URL", "https://data.test:9443");
  const std::vector<std::string> names = {"certificate.pem.crt", "norvane_certs_keys.h"};
  printIntegrationGuide(console, environment, {"", "out", "7", names});
  // The guide goes to the error stream, which leaves standard output empty.
  EXPECT_EQ(console.outText(), "");
  EXPECT_NE(console.errText().find("3. For mTLS API access (data.test:9443):\n"),
            std::string::npos);
  // The variable changes the API host alone; the broker keeps its usual name.
  EXPECT_NE(console.errText().find("mqtt.norvane.cloud:8883"), std::string::npos);
  EXPECT_EQ(std::count(console.errText().begin(), console.errText().end(), '\n'), 1 + 30 + 15);
}

}  // namespace
}  // namespace norvane
