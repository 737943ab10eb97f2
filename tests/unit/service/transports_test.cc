#include "service/transports.h"

#include <gtest/gtest.h>

#include "support/fake_transport.h"

namespace norvane {
namespace {

using testing::FakeTransports;

const base::MapEnvironment kEnvironment({{"https_proxy", "http://proxy:3128"},
                                         {"NO_PROXY", "internal"},
                                         {"SSL_CERT_FILE", "/certs/ca.pem"},
                                         {"SSL_CERT_DIR", "/certs"},
                                         {std::string(kTraceVariable), "1"}});

// What every set-up shares: the trust store and the user agent.
void expectCommonParts(const http::TransportConfig& config) {
  EXPECT_EQ(config.trust.caFile, "/certs/ca.pem");
  EXPECT_EQ(config.trust.caDirectory, "/certs");
  EXPECT_EQ(config.userAgent, "norvane-cli/" NORVANE_VERSION);
}

TEST(TransportsTest, TheSharedTransportOffersHttp2ThroughTheProxyWithLimits) {
  const http::TransportConfig config = sharedDefaultConfig(kEnvironment);
  EXPECT_EQ(config.version, http::HttpVersion::http2WhenOffered);
  ASSERT_TRUE(config.proxy);
  EXPECT_EQ(config.proxy->httpsProxy, "http://proxy:3128");
  EXPECT_EQ(config.proxy->noProxy, "internal");
  EXPECT_EQ(config.connectLimit, std::chrono::seconds(30));
  EXPECT_EQ(config.tlsHandshakeLimit, std::chrono::seconds(10));
  EXPECT_EQ(config.clientCertificate, nullptr);
  expectCommonParts(config);
}

TEST(TransportsTest, CertificateModeGoesDirectOverHttp11WithoutLimits) {
  const http::TransportConfig config = clientCertificateConfig(kEnvironment, nullptr);
  EXPECT_EQ(config.version, http::HttpVersion::http1Only);
  EXPECT_FALSE(config.proxy);
  EXPECT_EQ(config.connectLimit.count(), 0);
  EXPECT_EQ(config.tlsHandshakeLimit.count(), 0);
  expectCommonParts(config);
}

TEST(TransportsTest, TheDownloadClientHasNoLimitAndTheSharedConnectionSetUp) {
  FakeTransports transports;
  RecordingConsole console;
  auto client = makeDownloadClient(transports, kEnvironment, console);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->limitNanoseconds(), 0);
  const http::TransportConfig& config = transports.configs().at(0);
  EXPECT_EQ(config.version, http::HttpVersion::http1Only);
  ASSERT_TRUE(config.proxy);
  EXPECT_EQ(config.proxy->httpsProxy, "http://proxy:3128");
  EXPECT_EQ(config.proxy->noProxy, "internal");
  EXPECT_EQ(config.clientCertificate, nullptr);
  EXPECT_EQ(config.connectLimit, kConnectLimit);
  EXPECT_EQ(config.tlsHandshakeLimit, kTlsHandshakeLimit);
  expectCommonParts(config);
  EXPECT_NE(config.trace, nullptr);

  transports.makeFails = "initialise libcurl: out of memory";
  EXPECT_EQ(makeDownloadClient(transports, kEnvironment, console).error(),
            "initialise libcurl: out of memory");
}

TEST(TransportsTest, OnlyTheValueOneTurnsTracingOn) {
  EXPECT_EQ(kTraceVariable, "NORVANE_DEBUG");
  RecordingConsole console;
  for (const char* value : {"", "0", "true", "yes", " 1", "1 ", "01", "11"}) {
    const base::MapEnvironment environment({{std::string(kTraceVariable), value}});
    EXPECT_EQ(traceFromEnvironment(environment, console), nullptr) << '"' << value << '"';
  }
  EXPECT_EQ(traceFromEnvironment(base::MapEnvironment(), console), nullptr);
  EXPECT_NE(
      traceFromEnvironment(base::MapEnvironment({{std::string(kTraceVariable), "1"}}), console),
      nullptr);
}

TEST(TransportsTest, TheTraceGoesToStandardErrorWithTheTokenHidden) {
  RecordingConsole console;
  const auto trace = traceFromEnvironment(
      base::MapEnvironment({{std::string(kTraceVariable), "1"}}), console, "nvk_secret_token");
  ASSERT_NE(trace, nullptr);
  trace->headers(http::HttpTrace::Direction::received,
                 "x-echo: nvk_secret_token\r\nlocation: https://u:pw@h/\r\n");
  EXPECT_EQ(console.errText(), "* < x-echo: ***\n* < location: https://u:***@h/\n");
  EXPECT_EQ(console.outText(), "");
}

}  // namespace
}  // namespace norvane
