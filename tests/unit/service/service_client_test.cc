#include "service/service_client.h"

#include <gtest/gtest.h>

#include <limits>

#include "norvane.h"
#include "platform/http/tls_key_pair.h"
#include "support/fake_transport.h"
#include "support/test_pki.h"

namespace norvane {
namespace {

using testing::FakeTransports;
using testing::TestIdentity;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ServiceClientTest, BothPathsAloneSelectCertificateMode) {
  struct Case {
    Credentials credentials;
    AuthMode mode;
  } cases[] = {
      {{"", "", ""}, AuthMode::token},
      {{"nvk_t", "", ""}, AuthMode::token},
      {{"", "cert.pem", ""}, AuthMode::token},
      {{"", "", "key.pem"}, AuthMode::token},
      {{"", "cert.pem", "key.pem"}, AuthMode::certificate},
      {{"nvk_t", "cert.pem", "key.pem"}, AuthMode::certificate},
  };
  for (const auto& c : cases)
    EXPECT_EQ(authModeFor(c.credentials), c.mode)
        << c.credentials.certPath << c.credentials.keyPath;
}

TEST(ServiceClientTest, TheLimitIsSecondsTimesABillionSaturated) {
  struct Case {
    std::int64_t seconds, nanoseconds;
  } cases[] = {
      {0, 0},
      {1, 1'000'000'000},
      {-1, -1'000'000'000},
      {30, 30'000'000'000},
      {9'223'372'036, 9'223'372'036'000'000'000},
      {9'223'372'037, kMax},
      {kMax, kMax},
      {-9'223'372'036, -9'223'372'036'000'000'000},
      {-9'223'372'037, kMin},
      {kMin, kMin},
  };
  for (const auto& c : cases)
    EXPECT_EQ(overallLimitNanoseconds(c.seconds), c.nanoseconds) << c.seconds;
}

struct Fixture {
  RecordingConsole console;
  base::MapEnvironment environment{{{"HTTPS_PROXY", "http://proxy.corp:3128"}}};
  FakeTransports transports;
  Runtime runtime{console, environment, transports};
};

TEST(ServiceClientTest, TokenModeUsesTheSharedTransportAndTheTokenApi) {
  Fixture f;
  auto client = buildClient(f.runtime, {"nvk_t", "cert.pem", ""}, 7);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->mode, AuthMode::token);
  EXPECT_EQ(client->baseUrl, "https://api.norvane.cloud");
  EXPECT_EQ(client->http.limitNanoseconds(), 7'000'000'000);
  ASSERT_EQ(f.transports.configs().size(), 1u);
  const http::TransportConfig& config = f.transports.configs()[0];
  EXPECT_EQ(config.version, http::HttpVersion::http2WhenOffered);
  ASSERT_TRUE(config.proxy);
  EXPECT_EQ(config.proxy->httpsProxy, "http://proxy.corp:3128");
  EXPECT_EQ(config.connectLimit, std::chrono::seconds(30));
  EXPECT_EQ(config.tlsHandshakeLimit, std::chrono::seconds(10));
  EXPECT_EQ(config.clientCertificate, nullptr);

  f.environment.set("NORVANE_API_BASE_URL", "https://127.0.0.1:8443");
  EXPECT_EQ(buildClient(f.runtime, {}, 0)->baseUrl, "https://127.0.0.1:8443");
}

TEST(ServiceClientTest, CertificateModeLoadsThePairFirst) {
  Fixture f;
  testing::TempDir dir;
  const TestIdentity device = TestIdentity::certificateAuthority("Root").issue("device-1");
  const std::string cert = dir.write("cert.pem", device.certificatePem());
  const std::string key = dir.write("key.pem", device.keyPem());

  auto client = buildClient(f.runtime, {"", cert, key}, 0);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->mode, AuthMode::certificate);
  EXPECT_EQ(client->baseUrl, "https://data.norvane.cloud");
  EXPECT_EQ(client->http.limitNanoseconds(), 0);
  const http::TransportConfig& config = f.transports.configs().at(0);
  EXPECT_EQ(config.version, http::HttpVersion::http1Only);
  EXPECT_FALSE(config.proxy);
  EXPECT_EQ(config.connectLimit.count(), 0);
  EXPECT_EQ(config.tlsHandshakeLimit.count(), 0);
  ASSERT_NE(config.clientCertificate, nullptr);
  EXPECT_EQ(testing::presentedChain(*config.clientCertificate),
            std::vector<std::string>{"device-1"});

  struct Case {
    std::string cert, key, message;
  } failures[] = {
      {},
      {cert, dir.path() / "missing.pem",
       "ERROR: load cert/key pair: open " + (dir.path() / "missing.pem").string() +
           ": No such file or directory"},
      {key, cert, "ERROR: load cert/key pair: no CERTIFICATE block in " + key},
  };
  {
    std::string large = device.certificatePem();
    large.resize(kKeyPairFileLimit + 1, '\n');  // trailing lines: a valid PEM file, only too long
    const std::string path = dir.write("large.pem", large);
    failures[0] = {path, key,
                   "ERROR: load cert/key pair: read " + path + ": larger than 1048576 bytes"};
  }
  for (const auto& c : failures) {
    auto failed = buildClient(f.runtime, {"", c.cert, c.key}, 0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().form, FailureForm::fatal);
    EXPECT_EQ(failed.error().message, c.message);
  }
  EXPECT_EQ(f.transports.configs().size(), 1u);  // nothing made for a failed pair
  EXPECT_EQ(f.console.bothText(), "");
}

// Tokens and answers never cross the network in the clear: a base URL from the environment must
// be https unless it names this machine.
TEST(ServiceClientTest, APlainHttpBaseUrlIsOnlyForLoopback) {
  struct Case {
    std::string url;
    bool accepted;
    std::string shown = "";
  } cases[] = {
      {"https://api.example.com", true},
      {"http://localhost:8080", true},
      {"http://api.localhost", true},
      {"http://127.0.0.1:9", true},
      {"http://127.9.9.9", true},
      {"http://[::1]:80", true},
      {"HTTP://LOCALHOST", true},
      {"http://api.example.com", false, "http://api.example.com/"},
      {"http://user:secret@api.example.com", false, "http://user:***@api.example.com/"},
      {"http://128.0.0.1", false, "http://128.0.0.1/"},
      {"http://localhost.example.com", false, "http://localhost.example.com/"},
      {"ftp://files.example.com", false, "ftp://files.example.com/"},
      {"not a url", true},  // fails later, as the request is created
  };
  for (const auto& c : cases) {
    auto checked = checkBaseUrl("NORVANE_API_BASE_URL", c.url);
    EXPECT_EQ(static_cast<bool>(checked), c.accepted) << c.url;
    if (!checked) {
      EXPECT_EQ(checked.error().message,
                "ERROR: NORVANE_API_BASE_URL: \"" + c.shown +
                    "\" is not https (plain http is allowed only to a loopback host)");
    }
  }
  Fixture f;
  f.environment.set("NORVANE_API_BASE_URL", "http://api.example.com");
  auto token = buildClient(f.runtime, {"nvk_t", "", ""}, 0);
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().message.substr(0, 35), "ERROR: NORVANE_API_BASE_URL: \"http:");
  EXPECT_EQ(checkBaseUrl("NORVANE_DATA_API_BASE_URL", "http://data.example.com").error().message,
            "ERROR: NORVANE_DATA_API_BASE_URL: \"http://data.example.com/\" is not https (plain "
            "http is allowed only to a loopback host)");
  EXPECT_TRUE(f.transports.configs().empty());
}

}  // namespace
}  // namespace norvane
