// The libcurl transport against an in-process HTTPS server on loopback, with certificates made
// at test time, in the set-ups the client gives it (service/transports.h).
#include "platform/http/curl_transport.h"

#include <gtest/gtest.h>

#include "platform/http/tls_key_pair.h"
#include "service/transports.h"
#include "support/deflate.h"
#include "support/test_pki.h"
#include "support/tls_test_server.h"

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using norvane::testing::gzip;
using norvane::testing::ServerReply;
using norvane::testing::TestIdentity;
using norvane::testing::TlsTestServer;

struct Pki {
  norvane::testing::TempDir dir;
  TestIdentity ca = TestIdentity::certificateAuthority("Test Root");
  TestIdentity server = ca.issue("server", {"api.norvane.test"});
  std::string caFile = dir.write("ca.pem", ca.certificatePem());
  base::MapEnvironment env{{{"SSL_CERT_FILE", caFile}, {"SSL_CERT_DIR", dir.path().string()}}};
};

Pki& pki() {
  static Pki instance;
  return instance;
}

struct Collected : ResponseReceiver {
  ResponseHead received;
  std::string text;
  Flow head(const ResponseHead& head) override {
    received = head;
    return Flow::more;
  }
  Flow body(std::string_view piece) override {
    text.append(piece);
    return Flow::more;
  }
};

std::unique_ptr<Transport> makeTransport(const TransportConfig& config,
                                         TransportFactory& transports = curlTransports()) {
  auto transport = transports.make(config);
  EXPECT_TRUE(transport);
  return std::move(*transport);
}

Expected<Ok, TransportError> perform(Transport& transport, const std::string& url,
                                     Collected& collected, std::string method = "GET",
                                     Headers headers = {},
                                     std::optional<std::string_view> body = std::nullopt,
                                     std::int64_t limit = 0) {
  return transport.perform({method, *parseUrl(url), std::move(headers), body},
                           Deadline(Deadline::Clock::now(), limit), collected);
}

TEST(CurlTransportTest, HandsLibcurlTheRemainingTimeRoundedUpWithoutOverflow) {
  using std::chrono::nanoseconds;
  struct Case {
    std::optional<nanoseconds> remaining;
    long milliseconds;
  } cases[] = {
      {std::nullopt, 0},                        // no deadline
      {nanoseconds(0), 1},                      // expired: at least 1, so libcurl gives up
      {nanoseconds(1), 1},                      // rounded up
      {nanoseconds(1'000'000), 1},              // exact
      {nanoseconds(1'000'001), 2},              // rounded up
      {nanoseconds(30'000'000'000), 30'000},    // the default 30 seconds
      {nanoseconds(INT_MAX * 1'000'000LL), 0},  // beyond libcurl's int: watched by the transport
      {nanoseconds(INT64_MAX), 0},              // the saturated limit of a huge --timeout
  };
  for (const auto& c : cases)
    EXPECT_EQ(curlTimeoutMilliseconds(c.remaining), c.milliseconds)
        << (c.remaining ? c.remaining->count() : -1);
}

TEST(CurlTransportTest, SendsOnlyTheChosenHeadersAndOffersHttp2InTokenMode) {
  TlsTestServer server(pki().server);
  server.reply({norvane::testing::httpReply(201, R"({"ok":true})", {"X-Trace: 7"})});
  auto transport = makeTransport(norvane::sharedDefaultConfig(pki().env));
  const std::string body(3000, 'b');  // big enough that libcurl would otherwise add Expect
  Collected collected;
  ASSERT_TRUE(perform(*transport, server.url("/log-config"), collected, "POST",
                      {{"Content-Type", "application/json"}, {"Authorization", "Bearer nvk_t"}},
                      body));
  EXPECT_EQ(collected.received.status, 201);
  EXPECT_EQ(*findHeader(collected.received.headers, "x-trace"), "7");
  EXPECT_EQ(collected.text, R"({"ok":true})");

  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].head,
            "POST /log-config HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "User-Agent: norvane-cli/" NORVANE_VERSION
                "\r\n"
                "Accept-Encoding: gzip\r\n"
                "Content-Type: application/json\r\n"
                "Authorization: Bearer nvk_t\r\n"
                "Content-Length: 3000\r\n\r\n");
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(seen[0].alpnOffer, "h2,http/1.1");
  EXPECT_TRUE(seen[0].clientChain.empty());
}

TEST(CurlTransportTest, PresentsExactlyTheFilesChainOverHttp11InCertificateModeOnly) {
  const TestIdentity intermediate =
      pki().ca.issue("Devices CA", {}, norvane::testing::KeyKind::ec, true);
  const TestIdentity device = intermediate.issue("device-7");
  // Signed by the root the client trusts: OpenSSL would complete the chain from the trust store.
  const TestIdentity direct = pki().ca.issue("device-8");
  struct Case {
    const TestIdentity& leaf;
    std::string file;
    std::vector<std::string> sent;
  } cases[] = {
      {direct, direct.certificatePem(), {"device-8"}},
      {device, device.certificatePem() + intermediate.certificatePem(), {"device-7", "Devices CA"}},
  };
  for (const auto& c : cases) {
    TlsTestServer server(pki().server, TlsTestServer::Mode::tls, /*askForClientCertificate=*/true);
    server.reply({norvane::testing::httpReply(200, "{}")});
    auto pair = TlsKeyPair::fromPem(c.file, c.leaf.keyPem());
    ASSERT_TRUE(pair);
    auto transport = makeTransport(norvane::clientCertificateConfig(pki().env, *pair));
    Collected collected;
    ASSERT_TRUE(perform(*transport, server.url("/health"), collected));
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].alpnOffer, "http/1.1");
    EXPECT_EQ(seen[0].clientChain, c.sent);
  }
  // Token mode holds no certificate: asked for one, it presents none.
  TlsTestServer asking(pki().server, TlsTestServer::Mode::tls, /*askForClientCertificate=*/true);
  asking.reply({norvane::testing::httpReply(200, "{}")});
  auto transport = makeTransport(norvane::sharedDefaultConfig(pki().env));
  Collected collected;
  ASSERT_TRUE(perform(*transport, asking.url("/health"), collected));
  ASSERT_EQ(asking.seen().size(), 1u);
  EXPECT_TRUE(asking.seen()[0].clientChain.empty());
}

TEST(CurlTransportTest, ReusesOneConnectionForRequestsToTheSameServer) {
  TlsTestServer server(pki().server);
  server.reply({norvane::testing::httpReply(302, "", {"Location: /b"})});
  server.reply({norvane::testing::httpReply(200, "done")});
  auto transport = makeTransport(norvane::sharedDefaultConfig(pki().env));
  Collected first, second;
  ASSERT_TRUE(perform(*transport, server.url("/a"), first));
  ASSERT_TRUE(perform(*transport, server.url("/b"), second));
  EXPECT_EQ(first.received.status, 302);
  EXPECT_EQ(second.text, "done");
  EXPECT_EQ(server.connections(), 1);
}

TEST(CurlTransportTest, DecompressesGzipBodies) {
  TlsTestServer server(pki().server);
  const std::string text(100000, 'x');
  server.reply({norvane::testing::httpReply(500, gzip(text), {"Content-Encoding: gzip"})});
  server.reply({norvane::testing::httpReply(200, "not gzip at all", {"Content-Encoding: gzip"})});
  auto transport = makeTransport(norvane::sharedDefaultConfig(pki().env));
  Collected good, bad;
  ASSERT_TRUE(perform(*transport, server.url("/"), good));
  EXPECT_EQ(good.received.status, 500);
  EXPECT_EQ(good.text, text);
  auto broken = perform(*transport, server.url("/"), bad);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().stage, FailureStage::body);
  EXPECT_EQ(bad.received.status, 200);
}

TEST(CurlTransportTest, VerifiesTheServerAlways) {
  TlsTestServer server(pki().server);
  // No trust in the test CA: the system store alone does not know it.
  auto transport = makeTransport(norvane::sharedDefaultConfig(base::MapEnvironment()));
  Collected collected;
  auto result = perform(*transport, server.url("/"), collected);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, FailureStage::beforeHead);
  EXPECT_NE(result.error().cause.find("certificate"), std::string::npos) << result.error().cause;
}

TEST(CurlTransportTest, ReportsConnectionFailuresBeforeTheHead) {
  int port;
  {
    TlsTestServer closed(pki().server);
    port = closed.port();
  }
  auto transport = makeTransport(norvane::sharedDefaultConfig(pki().env));
  Collected collected;
  auto result = perform(*transport, "https://127.0.0.1:" + std::to_string(port) + "/", collected);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, FailureStage::beforeHead);
  EXPECT_NE(result.error().cause.find("onnect"), std::string::npos) << result.error().cause;
  auto ftp = perform(*transport, "ftp://127.0.0.1/", collected);
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().cause, "unsupported protocol scheme \"ftp\"");
}

TEST(CurlTransportTest, TellsACutHeadFromACutBody) {
  TlsTestServer server(pki().server);
  // Cut inside the Content-Length line: libcurl itself would take the answer as complete.
  server.reply({"HTTP/1.1 200 OK\r\nX-A: b\r\nContent-Len", ServerReply::Then::close});
  server.reply({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", ServerReply::Then::close});
  auto transport = makeTransport(norvane::clientCertificateConfig(pki().env, nullptr));
  Collected collected;
  auto head = perform(*transport, server.url("/"), collected);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().stage, FailureStage::beforeHead);
  EXPECT_EQ(head.error().cause, "connection closed before the response headers ended");
  auto body = perform(*transport, server.url("/"), collected);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().stage, FailureStage::body);
  EXPECT_EQ(collected.text, "ab");
}

TEST(CurlTransportTest, RefusesHeaderValuesThatWouldSplitTheRequest) {
  auto transport = makeTransport(norvane::sharedDefaultConfig(pki().env));
  Collected collected;
  auto result = perform(*transport, "https://127.0.0.1:1/", collected, "GET",
                        {{"Authorization", "Bearer nvk_t\r\nX-Evil: 1"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().cause, "invalid header field \"Authorization\"");
}

TEST(CurlTransportTest, TheOverallLimitCoversHeadAndBody) {
  TlsTestServer server(pki().server);
  server.reply(
      {norvane::testing::httpReply(200, ""), ServerReply::Then::keepAlive, /*stallFirst=*/true});
  auto transport = makeTransport(norvane::sharedDefaultConfig(pki().env));
  Collected collected;
  auto head = perform(*transport, server.url("/"), collected, "GET", {}, std::nullopt, 300'000'000);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().stage, FailureStage::beforeHead);
  EXPECT_EQ(head.error().cause, "overall time limit exceeded while awaiting response headers");

  TlsTestServer stalling(pki().server);
  stalling.reply({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", ServerReply::Then::stall});
  auto body =
      perform(*transport, stalling.url("/"), collected, "GET", {}, std::nullopt, 300'000'000);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().stage, FailureStage::body);
  EXPECT_EQ(body.error().cause, "overall time limit exceeded while reading the response body");
  EXPECT_EQ(collected.text, "12345");
}

TEST(CurlTransportTest, LimitsTheTlsHandshakeInTokenMode) {
  TlsTestServer silent(pki().server, TlsTestServer::Mode::silent);
  TransportConfig config = norvane::sharedDefaultConfig(pki().env);
  config.tlsHandshakeLimit = 1s;
  auto transport = makeTransport(config);
  Collected collected;
  auto result = perform(*transport, silent.url("/"), collected);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, FailureStage::beforeHead);
  EXPECT_EQ(result.error().cause, "TLS handshake timeout after 1s");
}

TEST(CurlTransportTest, UsesTheProxyInTokenModeOnly) {
  TlsTestServer proxy(pki().server, TlsTestServer::Mode::plain);
  proxy.reply({"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", ServerReply::Then::close});
  TlsTestServer server(pki().server);
  server.reply({norvane::testing::httpReply(200, "direct")});
  const std::string target = "api.norvane.test:" + std::to_string(server.port());
  base::MapEnvironment env{{{"SSL_CERT_FILE", pki().caFile},
                            {"HTTPS_PROXY", "127.0.0.1:" + std::to_string(proxy.port())}}};

  CurlTransportFactory pinned({target + ":127.0.0.1"});
  auto proxied = makeTransport(norvane::sharedDefaultConfig(env), pinned);
  Collected collected;
  auto refused = perform(*proxied, "https://" + target + "/health", collected);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, FailureStage::beforeHead);
  ASSERT_EQ(proxy.seen().size(), 1u);
  EXPECT_TRUE(proxy.seen()[0].head.starts_with("CONNECT " + target + " HTTP/1.1\r\n"))
      << proxy.seen()[0].head;

  auto direct = makeTransport(norvane::clientCertificateConfig(env, nullptr), pinned);
  ASSERT_TRUE(perform(*direct, "https://" + target + "/health", collected));
  EXPECT_EQ(collected.text, "direct");
  EXPECT_EQ(proxy.seen().size(), 1u);
}

}  // namespace
}  // namespace platform::http
