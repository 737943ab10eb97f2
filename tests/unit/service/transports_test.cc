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
  Runtime runtime{console, kEnvironment, transports};
  auto client = makeDownloadClient(runtime);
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
  EXPECT_EQ(config.progress, nullptr);  // standard error is no terminal

  transports.makeFails = "initialise libcurl: out of memory";
  EXPECT_EQ(makeDownloadClient(runtime).error(), "initialise libcurl: out of memory");
}

TEST(TransportsTest, OnlyTheValueOneTurnsTracingOnAndItGoesThroughTheConsole) {
  EXPECT_EQ(kTraceVariable, "NORVANE_DEBUG");
  RecordingConsole console;
  for (const char* value : {"", "0", "true", "yes", " 1", "1 ", "01", "11"}) {
    const base::MapEnvironment environment({{std::string(kTraceVariable), value}});
    EXPECT_EQ(traceFromEnvironment(environment, console), nullptr) << '"' << value << '"';
  }
  EXPECT_EQ(traceFromEnvironment(base::MapEnvironment(), console), nullptr);
  auto trace =
      traceFromEnvironment(base::MapEnvironment({{std::string(kTraceVariable), "1"}}), console);
  ASSERT_NE(trace, nullptr);
  trace->event("proxy: none");
  EXPECT_EQ(console.errText(), "* proxy: none\n");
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

// The trace's first line names the program with the version its user agent carries.
TEST(TransportsTest, TheTraceBeginsWithTheProgramAndItsVersion) {
  EXPECT_EQ(versionTraceText("libcurl/8.5.0 OpenSSL/3.0.13"),
            "norvane " NORVANE_VERSION ", user agent norvane-cli/" NORVANE_VERSION
            ", libcurl/8.5.0 OpenSSL/3.0.13");
  EXPECT_EQ(versionTraceText(""),
            "norvane " NORVANE_VERSION ", user agent norvane-cli/" NORVANE_VERSION);

  FakeTransports transports;
  RecordingConsole console;
  const base::MapEnvironment untraced;
  Runtime quiet{console, untraced, transports};
  traceVersion(quiet);
  EXPECT_EQ(console.errText(), "");
  Runtime traced{console, kEnvironment, transports};
  traceVersion(traced);
  EXPECT_EQ(console.errText(), "* " + versionTraceText("") + "\n");
}

// The progress line needs a terminal that can redraw a line; pipes and files see nothing new.
TEST(TransportsTest, ProgressShowsOnlyOnATerminalThatCanRedraw) {
  FakeTransports transports;
  struct Case {
    bool terminal;
    std::optional<std::string> term;
    bool shown;
  };
  for (const Case& c :
       {Case{true, "xterm-256color", true}, Case{true, "dumb", false}, Case{true, "", false},
        Case{true, std::nullopt, false}, Case{false, "xterm", false}}) {
    RecordingConsole console;
    console.terminal = c.terminal;
    base::MapEnvironment environment;
    if (c.term)
      environment = base::MapEnvironment({{"TERM", *c.term}});
    Runtime runtime{console, environment, transports};
    http::TransportConfig config;
    reportToRun(config, runtime, ProgressStart::atOnce);
    EXPECT_EQ(config.progress != nullptr, c.shown) << c.terminal << " " << c.term.value_or("-");
    EXPECT_EQ(config.trace, nullptr);
  }
}

}  // namespace
}  // namespace norvane
